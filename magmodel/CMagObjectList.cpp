#include "CMagObjectList.h"

#include <algorithm>

#include "NumberText.h"

CMagObjectList::CMagObjectList() = default;

CMagObjectList::~CMagObjectList() { ReleaseAll(); }

void CMagObjectList::ReleaseAll()
{
    for (CMagObject* obj : m_members) CMagObject::ReleaseObject(obj);
    m_members.clear();
    m_runningLinear.clear();
    m_runningNonlinear.clear();
    m_totalLinear = 0;
    m_totalNonlinear = 0;
    m_cursor = 0;
}

void CMagObjectList::AppendTotals(CMagObject* obj)
{
    obj->CountFreeParameters();
    m_totalLinear += obj->GetLinearCount();
    m_totalNonlinear += obj->GetNonlinearCount();
    m_runningLinear.push_back(m_totalLinear);
    m_runningNonlinear.push_back(m_totalNonlinear);
}

int CMagObjectList::Add(CMagObject* obj)
{
    if (obj == nullptr) return 0;
    m_members.push_back(obj);
    obj->AddReference();
    AppendTotals(obj);
    return 1;
}

int CMagObjectList::Rewind()
{
    m_cursor = 0;
    return 1;
}

CMagObject* CMagObjectList::Next(int* nonlinearOffset, int* linearOffset)
{
    if (m_cursor >= m_members.size()) return nullptr;
    const std::size_t j = m_cursor++;
    // Offsets come from the recorded running totals, so they match the layout of the last count.
    const int nonlinear = j == 0 ? 0 : m_runningNonlinear[j - 1];
    const int linear = m_totalNonlinear + (j == 0 ? 0 : m_runningLinear[j - 1]);
    CMagObject* obj = m_members[j];
    obj->SetGlobalOffsets(nonlinear, linear);
    if (nonlinearOffset != nullptr) *nonlinearOffset = nonlinear;
    if (linearOffset != nullptr) *linearOffset = linear;
    return obj;
}

CMagObject* CMagObjectList::GetItem(int i)
{
    if (i < 0 || static_cast<std::size_t>(i) >= m_members.size()) return nullptr;
    return m_members[i];
}

int CMagObjectList::GetLinearCount() const
{
    return m_runningLinear.empty() ? 0 : m_runningLinear.back();
}

int CMagObjectList::GetNonlinearCount() const
{
    return m_runningNonlinear.empty() ? 0 : m_runningNonlinear.back();
}

int CMagObjectList::UpdateOffsets(int* linearTotal, int* nonlinearTotal)
{
    m_totalLinear = 0;
    m_totalNonlinear = 0;
    m_runningLinear.clear();
    m_runningNonlinear.clear();
    for (CMagObject* obj : m_members) AppendTotals(obj);
    Rewind();
    if (linearTotal != nullptr) *linearTotal = m_totalLinear;
    if (nonlinearTotal != nullptr) *nonlinearTotal = m_totalNonlinear;
    return 1;
}

int CMagObjectList::ExchangeParameters(int set, double* buf, int size, int which, int linearOnly,
                                       int kind)
{
    if (which != 0 && which != 1) return 0;
    const int base = (linearOnly != 0 && which == 0) ? GetNonlinearCount() : 0;
    int total = 0;
    int nonlinearOffset = 0;
    int linearOffset = 0;
    Rewind();
    while (CMagObject* obj = Next(&nonlinearOffset, &linearOffset)) {
        const int p = which == 0 ? linearOffset - base : nonlinearOffset;
        // A member whose block starts at or past the end of buf has no room at all.
        if (buf != nullptr && p >= 0 && p < size) {
            if (which == 0) {
                if (set) obj->SetLinearParams(buf + p, size - p, kind);
                else obj->GetLinearParams(buf + p, size - p, kind);
            } else {
                if (set) obj->SetNonlinearParams(buf + p, size - p, kind);
                else obj->GetNonlinearParams(buf + p, size - p, kind);
            }
        }
        total += which == 0 ? obj->GetLinearCount() : obj->GetNonlinearCount();
    }
    return total;
}

void CMagObjectList::Print(FILE* f)
{
    int n = 1;
    for (CMagObject* obj : m_members) {
        PrintText(f, "\n\nObject #%d\n", n);
        obj->Print(f);
        ++n;
    }
}

int CMagObjectList::GetDerivativeKinds(int* linearKind, int* nonlinearKind)
{
    bool any = false;
    int linear = 0;
    int nonlinear = 0;
    for (CMagObject* obj : m_members) {
        if (!obj->ContributesToModel()) continue;
        if (!any) {
            linear = obj->GetLinearDerivativeKind();
            nonlinear = obj->GetNonlinearDerivativeKind();
            any = true;
        } else {
            linear = std::min(linear, obj->GetLinearDerivativeKind());
            nonlinear = std::min(nonlinear, obj->GetNonlinearDerivativeKind());
        }
    }
    if (linearKind != nullptr) *linearKind = linear;
    if (nonlinearKind != nullptr) *nonlinearKind = nonlinear;
    return 1;
}
