// The synthetic grid: the model at the nodes against an independent dipole model and against the
// survey's own computed values, the DSAA file, and the cases that write no grid.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "CMagDataCollection.h"
#include "CMagDipole.h"
#include "CMagFitProblem.h"
#include "CMagGradProfile.h"
#include "CMagObjectList.h"
#include "NumberText.h"
#include "SourceModel.h"
#include "SurveyModel.h"
#include "SyntheticGrid.h"
#include "StreamText_helpers.h"
#include "TestFiles.h"

namespace {

// Under the program's grid, 3 m below its zero level.
const TestDipole kSource = {{196.3, 6229.8, 3.0}, {2500.0, -1200.0, 7000.0}};

// A dipole, an optional background and one survey line whose points lie on nodes of geometry,
// away from its centre, as a fit leaves them.
struct Model {
    CMagDataCollection collection;
    CMagObjectList list;
    CMagFitProblem problem;
    CMagGradProfile* line = nullptr;
    std::vector<int> nodes;  // the node under each point of the line

    Model(const GridGeometry& g, int backgroundOrder)
    {
        line = new CMagGradProfile();
        line->Reset("L1");
        // Every 7th node of rows 2 and 5 in the eastern half: the survey's centre is not the
        // grid's.
        for (int iy : {2, 5})
            for (int ix = g.nx / 2; ix < g.nx; ix += 7) {
                line->AddPoint(g.x0 + ix * g.dx, g.y0 + iy * g.dy, 0.0, 0.0, g.z, 0.0, 0.0, 1.0);
                nodes.push_back(iy * g.nx + ix);
            }
        collection.Add(line);
        list.Add(line);
        CMagDipole* dipole = CreateStartDipole(0, 1, kSource.position[0], kSource.position[1],
                                               kSource.position[2]);
        // Linear 0 is the y component; the internal unit is cgs x 0.1.
        const double moment[3] = {0.1 * kSource.moment[1], 0.1 * kSource.moment[0],
                                  0.1 * kSource.moment[2]};
        dipole->SetLinearParams(moment, 3, ParamValue);
        list.Add(dipole);
        if (CMagObject* background = CreateBackground(backgroundOrder)) {
            // The free coefficients in order: D; A, B, D; A, B, D, A2, B2, AB.
            const double coefficients[6] = {0.35, -0.25, 41.0, 0.002, -0.003, 0.004};
            const double level[1] = {41.0};
            background->SetLinearParams(backgroundOrder == 0 ? level : coefficients, 6,
                                        ParamValue);
            list.Add(background);
        }
        problem.dataCollection = &collection;
        problem.objectList = &list;
        problem.SetEarthField(65.6, -12.27, 90.0);
        problem.StoreModel(0, 0);
    }
};

const GridGeometry kSmall = {40, 8, 180.0, 6220.0, -0.85, 0.5, 1.5};

struct Dsaa {
    std::vector<std::string> header;  // the first five lines
    std::vector<std::vector<double>> rows;
    bool blankAfterEachValue = true;
};

Dsaa ReadDsaa(const std::string& text)
{
    Dsaa d;
    std::istringstream in(text);
    std::string line;
    while (d.header.size() < 5 && std::getline(in, line)) d.header.push_back(line);
    while (std::getline(in, line)) {
        if (line.empty() || line.back() != ' ') d.blankAfterEachValue = false;
        std::vector<double> row;
        const char* p = line.c_str();
        double v = 0.0;
        while (ReadNumber(p, &v, &p)) row.push_back(v);
        d.rows.push_back(row);
    }
    return d;
}

}  // namespace

// A node on a survey point gets exactly that point's model value, with each background: the
// nodes are evaluated about the survey's centre. The background's report is the same after the
// grid as before.
TEST(SyntheticGrid, NodeOnSurveyPointHasItsComputedValue)
{
    for (int order : {-1, 0, 1, 2}) {
        SCOPED_TRACE(order);
        Model model(kSmall, order);
        const std::string reportBefore =
            CaptureText([&](FILE* f) { model.problem.PrintObjects(f); });
        GridHandle grid = EvaluateModelOnGrid(&model.problem, kSmall, 1);
        ASSERT_TRUE(grid);
        ASSERT_NE(grid->GetComputedValues(), nullptr);
        for (std::size_t i = 0; i < model.nodes.size(); ++i)
            EXPECT_EQ(grid->GetComputedValues()[model.nodes[i]],
                      model.line->GetComputedValue(static_cast<int>(i)))
                << i;
        EXPECT_EQ(CaptureText([&](FILE* f) { model.problem.PrintObjects(f); }), reportBefore);
        EXPECT_EQ(model.problem.dataCollection, &model.collection);
        EXPECT_EQ(model.collection.GetPointCount(), static_cast<int>(model.nodes.size()));
    }
}

// The grid file: its header byte for byte, one text line per row from the southern one, each
// value followed by a blank, and every node against an independent dipole model.
TEST(SyntheticGrid, FileHoldsTheDipoleAtEveryNode)
{
    Model model(kSmall, -1);
    // 300 x 120 nodes every 0.1 m around the source.
    const GridGeometry g = {300, 120, 181.3, 6223.85, -0.85, 0.1, 0.1};
    const std::string path = TestFolder() + "model.grd";
    int written = 0;
    const std::string messages = CaptureText(
        [&](FILE* err) { written = WriteSyntheticGrid(path.c_str(), &model.problem, 1, err, g); });
    EXPECT_EQ(written, 1);
    EXPECT_EQ(messages, "");
    const Dsaa d = ReadDsaa(ReadWholeFile(path));
    ASSERT_EQ(d.header.size(), 5u);
    EXPECT_EQ(d.header[0], "DSAA");
    EXPECT_EQ(d.header[1], "300 120");
    EXPECT_EQ(d.header[2], "181.300000 211.200000");
    EXPECT_EQ(d.header[3], "6223.850000 6235.750000");
    ASSERT_EQ(d.rows.size(), 120u);
    EXPECT_TRUE(d.blankAfterEachValue);

    double lo = 1e300, hi = -1e300, worst = 0.0;
    for (int iy = 0; iy < g.ny; ++iy) {
        ASSERT_EQ(d.rows[iy].size(), 300u) << iy;
        for (int ix = 0; ix < g.nx; ++ix) {
            const double p[3] = {g.x0 + ix * g.dx, g.y0 + iy * g.dy, g.z};
            const double expected = TotalField(kSource, EarthField(), p);
            const double got = d.rows[iy][ix];
            // Six significant digits in the text.
            worst = std::fmax(worst, std::fabs(got - expected) / (std::fabs(expected) + 1e-6));
            lo = std::fmin(lo, got);
            hi = std::fmax(hi, got);
        }
    }
    EXPECT_LT(worst, 6e-6);
    EXPECT_EQ(d.header[4], FormatText("%lg %lg", lo, hi));
    EXPECT_LT(lo, 0.0);  // the grid spans the anomaly
    EXPECT_GT(hi, 20.0);
}

// Nothing is written for a grid without nodes or a file that cannot be created; the messages say
// so and the problem is left as it was.
TEST(SyntheticGrid, NoGridWritten)
{
    Model model(kSmall, 1);
    const std::string folder = TestFolder();
    struct Case {
        const char* what;
        std::string path;
        GridGeometry geometry;
        std::string message;
    };
    const Case cases[] = {
        {"no columns", folder + "a.grd", {0, 5, 0.0, 0.0, 0.0, 1.0, 1.0},
         "Synthetic grid " + folder + "a.grd has no nodes: not written\n"},
        {"no rows", folder + "b.grd", {5, -2, 0.0, 0.0, 0.0, 1.0, 1.0},
         "Synthetic grid " + folder + "b.grd has no nodes: not written\n"},
        {"no such folder", folder + "missing/c.grd", kSmall,
         "Can not create synthetic grid file " + folder + "missing/c.grd\n"},
        {"a folder", folder, kSmall, "Can not create synthetic grid file " + folder + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int written = -1;
        const std::string messages = CaptureText([&](FILE* err) {
            written = WriteSyntheticGrid(c.path.c_str(), &model.problem, 1, err, c.geometry);
        });
        EXPECT_EQ(written, 0);
        EXPECT_EQ(messages, c.message);
        EXPECT_EQ(model.problem.dataCollection, &model.collection);
    }
    EXPECT_EQ(ReadWholeFile(folder + "a.grd"), "");

    // A device that takes no byte: the write fails.
    if (FILE* full = std::fopen("/dev/full", "w")) {
        std::fclose(full);
        int written = -1;
        const std::string messages = CaptureText([&](FILE* err) {
            written = WriteSyntheticGrid("/dev/full", &model.problem, 1, err, kSmall);
        });
        EXPECT_EQ(written, 0);
        EXPECT_EQ(messages, "Can not write synthetic grid file /dev/full\n");
    }
    EXPECT_EQ(EvaluateModelOnGrid(&model.problem, {0, 5, 0.0, 0.0, 0.0, 1.0, 1.0}, 1), nullptr);
    CMagFitProblem empty;
    EXPECT_EQ(EvaluateModelOnGrid(&empty, kSmall, 1), nullptr);
}

// The grid is measured in the mode it is given, whatever the survey lines measure.
TEST(SyntheticGrid, FieldModeOfTheGrid)
{
    Model model(kSmall, -1);
    GridHandle total = EvaluateModelOnGrid(&model.problem, kSmall, 1);
    GridHandle gradient = EvaluateModelOnGrid(&model.problem, kSmall, 4);
    ASSERT_TRUE(total && gradient);
    const int k = 3 * kSmall.nx + 11;
    const double p[3] = {kSmall.x0 + 11 * kSmall.dx, kSmall.y0 + 3 * kSmall.dy, kSmall.z};
    EXPECT_NEAR(total->GetComputedValues()[k], TotalField(kSource, EarthField(), p), 1e-9);
    EXPECT_NEAR(gradient->GetComputedValues()[k],
                MeasuredValue(Measured::AbsoluteGradient, kSource, EarthField(), p), 1e-6);
}
