// The warnings on what a fit found: shifts longer than the survey and sources above the sensors.
#include "NonlinearSteps.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "CMagDataCollection.h"
#include "CMagDipole.h"
#include "CMagGradProfile.h"
#include "CMagObjectList.h"

namespace {

// Two east-west lines 40 m long at depths 1 and 2 m, the second with a free shift of (sx, sy),
// and a dipole at depth z; the warnings as text.
std::string Warnings(double sx, double sy, double z)
{
    CMagDataCollection collection;
    CMagObjectList list;
    for (int k = 0; k < 2; ++k) {
        auto* line = new CMagGradProfile();
        line->Reset(k == 0 ? "A" : "B");
        for (int i = 0; i <= 40; ++i)
            line->AddPoint(i, 10.0 * k, 0.0, 1.0, 1.0 + k, 0.0, 0.0, 1.0);
        collection.Add(line);
        list.Add(line);
        if (k == 1) {
            line->SetNonlinearParam(0, 0, sx);
            line->SetNonlinearParam(1, 0, sy);
        }
    }
    auto* dipole = new CMagDipole(0);
    const double position[3] = {20.0, 5.0, z};
    dipole->SetNonlinearParams(position, 3, ParamValue);
    list.Add(dipole);
    char* buf = nullptr;
    std::size_t size = 0;
    FILE* f = open_memstream(&buf, &size);
    WarnImplausibleFit(&collection, &list, f);
    std::fclose(f);
    std::string text(buf, size);
    std::free(buf);
    return text;
}

}  // namespace

TEST(NonlinearSteps, WarnsOfImplausibleResults)
{
    EXPECT_EQ(Warnings(0.3, -0.2, 4.0), "");
    EXPECT_EQ(Warnings(30.0, 30.0, 4.0),
              "Warning: line B is shifted by 42.43 m, more than the survey's extent of 40.00 m\n");
    EXPECT_EQ(Warnings(-40.0, 0.0, 4.0), "");  // as long as the survey, not longer
    EXPECT_EQ(Warnings(0.0, 0.0, 0.5),
              "Warning: the fitted dipole at Z 0.50 m lies above the sensors (the shallowest at Z "
              "1.00 m)\n");
    EXPECT_EQ(Warnings(0.0, 0.0, 1.0), "");
}
