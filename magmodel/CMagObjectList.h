// CMagObjectList: the model objects of one fit (sources, backgrounds and the data sets whose shifts
// and backgrounds are parameters), held by reference count.
//
// The list lays the members' free parameters out in one global parameter vector: first all free
// nonlinear parameters, member after member, then all free linear parameters in the same order.
// The counts behind that layout are those of the last Add or UpdateOffsets.
#ifndef MAGMODEL_CMAGOBJECTLIST_H
#define MAGMODEL_CMAGOBJECTLIST_H

#include <cstdio>
#include <vector>

#include "CMagObject.h"

class CMagObjectList {
public:
    CMagObjectList();
    ~CMagObjectList();

    CMagObjectList(const CMagObjectList&) = delete;
    CMagObjectList& operator=(const CMagObjectList&) = delete;

    // Releases every member (deleting those no other holder keeps) and empties the list.
    void ReleaseAll();

    // Appends obj and takes a reference on it; 0 for a null obj, else 1.
    int Add(CMagObject* obj);
    int Rewind();
    // The member at the cursor with its two global offsets, also written into the member; the
    // cursor advances. Null at the end.
    CMagObject* Next(int* nonlinearOffset, int* linearOffset);
    CMagObject* GetItem(int i);
    int GetItemCount() const { return static_cast<int>(m_members.size()); }

    int GetLinearCount() const;
    int GetNonlinearCount() const;

    // Recounts every member's free parameters, rebuilds the layout and rewinds.
    int UpdateOffsets(int* linearTotal, int* nonlinearTotal);

    // Moves one ParamKind array of the free parameters between the members and buf, laid out as
    // the global parameter vector (set 0: members to buf; otherwise buf to members). which 0 is the
    // linear vector, 1 the nonlinear one; with linearOnly and which 0 the linear block starts at
    // buf[0]. Only the first size entries of buf are touched. Returns the number of free
    // parameters of the chosen vector, 0 for another which.
    int ExchangeParameters(int set, double* buf, int size, int which, int linearOnly, int kind);

    // Every member's report, each after "\n\nObject #n\n", numbered from 1.
    void Print(FILE* f);

    // Smallest DerivativeKind of each vector over the members that contribute to the model; 0 and
    // 0 when none does.
    int GetDerivativeKinds(int* linearKind, int* nonlinearKind);

private:
    int m_totalLinear = 0;
    int m_totalNonlinear = 0;
    std::vector<int> m_runningLinear;
    std::vector<int> m_runningNonlinear;
    std::vector<CMagObject*> m_members;
    std::size_t m_cursor = 0;  // the three cursors of the layout move together

    void AppendTotals(CMagObject* obj);
};

#endif
