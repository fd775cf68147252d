// CMagGradProfile: a survey line of gradient data. Adds the gradient direction (one common unit
// vector, or a stored vector per point) and the separation of a finite gradient, which it hands
// to the models in the point context.
#ifndef MAGMODEL_CMAGGRADPROFILE_H
#define MAGMODEL_CMAGGRADPROFILE_H

#include <cstdio>
#include <vector>

#include "CMagProfile.h"

class CMagGradProfile : public CMagProfile {
public:
    CMagGradProfile();
    ~CMagGradProfile() override;

    // Separation of the finite gradient in metres, 1.0 after Clear. Written directly by the owner
    // once the line is complete.
    double separation = 1.0;

    // Also appends (dx, dy, dz), as given, in per-point mode.
    void AddPoint(double x, double y, double t, double value, double z, double dx, double dy,
                  double dz);
    // Clear of the profile, then no directions, common direction (0, 0, 1), separation 1.0 and
    // common-direction mode.
    void Clear();
    // 0 and no change for a zero vector; else the normalised vector becomes the common direction.
    int SetDirection(double dx, double dy, double dz);
    // Per-point directions from now on; call before the first point.
    int UsePointDirections();
    // The common direction, or the stored direction of point i in per-point mode (0 when the
    // point has none).
    int GetDirection(int i, double d[3]) const;

    // Points as the profile, with context[3..5] the point's direction and context[6] the
    // separation when the context holds at least 7 doubles.
    int NextPoint(double* x, double* y, double* z, double* value, int* index, double* context,
                  int contextSize, int spare) override;
    int GetPoint(int index, double* x, double* y, double* z, double* value, double* context,
                 int contextSize, int spare) override;
    // The profile's columns when all points share the common direction; false in per-point mode.
    bool GetColumns(Columns* columns, double* context, int contextSize) override;
    // "X   Y    Z   T  Line Tsynt DIR_X DIR_Y DIR_Z " and one row per point.
    void WriteTable(FILE* f) override;
    // The line report and, when the separation is not 0, the separation.
    void Print(FILE* f) override;

protected:
    std::vector<double> m_dx;
    std::vector<double> m_dy;
    std::vector<double> m_dz;
    int m_commonDirection = 1;
    double m_direction[3] = {0.0, 0.0, 1.0};

    void FillDirection(int i, double* context, int contextSize) const;
};

#endif
