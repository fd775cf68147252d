// The whole program with -SyntGrid: the grid against the survey's own computed values and against
// the generating dipole, and what the grid leaves unchanged.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "NumberText.h"
#include "ProgramRun.h"
#include "SurveyModel.h"
#include "TestFiles.h"

namespace {

// The program's grid: 1098 x 541 nodes from (167.55, 6218.475) every 0.05 m at z -0.85.
const int kNx = 1098, kNy = 541;
const double kX0 = 167.55, kY0 = 6218.475, kNodeZ = -0.85, kStep = 0.05;

const TestDipole kSource = {{207.3, 6231.4, 3.0}, {2500.0, -1200.0, 7000.0}};

// Eight lines 2 m apart, points every 0.25 m, each on a node, in the grid's eastern part: the
// survey's centre lies some 12 m east of the grid's. Values: the dipole over a plane; a gradient
// survey's over a level (in nT/m).
std::string SurveyOnNodes(Measured what, double gradientLevel = 0.0)
{
    std::string text = "X Y Z FID T STATUS LINE\n";
    int fid = 0;
    for (int iy = 100; iy <= 380; iy += 40)
        for (int ix = 600; ix <= 1000; ix += 5) {
            const double p[3] = {kX0 + ix * kStep, kY0 + iy * kStep, kNodeZ};
            double v = MeasuredValue(what, kSource, EarthField(), p);
            if (what == Measured::TotalField)
                v += 40.0 + 0.3 * (p[0] - 200.0) - 0.2 * (p[1] - 6230.0);
            else
                v += gradientLevel;
            AppendText(text, "%.17g %.17g %.17g %d %.12g 0 L%d\n", p[0], p[1], p[2], fid++, v, iy);
        }
    return text;
}

ProgramResult RunWith(const std::vector<std::string>& args, const std::string& table)
{
    ProgramResult r = RunSourcefit(args, table);
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exitStatus, 0);
    return r;
}

// The grid's values by row; empty rows when the file is not a grid of the program's size.
std::vector<std::vector<double>> GridRows(const std::string& path)
{
    std::istringstream in(ReadWholeFile(path));
    std::string line;
    for (int i = 0; i < 5 && std::getline(in, line); ++i) {
    }
    std::vector<std::vector<double>> rows;
    while (std::getline(in, line)) {
        std::vector<double> row;
        const char* p = line.c_str();
        double v = 0.0;
        while (ReadNumber(p, &v, &p)) row.push_back(v);
        rows.push_back(row);
    }
    return rows;
}

// One row of a survey table: X, Y, Z, T, LINE, Tsynt and the direction.
struct TableRow {
    double x, y, tsynt;
};

std::vector<TableRow> TableRows(const std::string& out)
{
    std::vector<TableRow> rows;
    for (const std::string& line : TextLines(out)) {
        std::istringstream words(line);
        std::vector<std::string> w;
        std::string s;
        while (words >> s) w.push_back(s);
        if (w.size() != 9 || w[0] == "X") continue;  // rows only, not the header
        rows.push_back({TextToDouble(w[0].c_str()), TextToDouble(w[1].c_str()),
                        TextToDouble(w[5].c_str())});
    }
    return rows;
}

int NodeIndex(double x, double y)
{
    const int ix = static_cast<int>(std::lround((x - kX0) / kStep));
    const int iy = static_cast<int>(std::lround((y - kY0) / kStep));
    return iy * kNx + ix;
}

}  // namespace

// A node on a survey point carries the point's Tsynt (to the six digits the grid prints), the
// fitted plane or quadratic being the same at the nodes as on the survey.
void ExpectNodesCarryComputedValues(const std::string& order, const ProgramResult& r,
                                    const std::string& path)
{
    const std::vector<std::vector<double>> grid = GridRows(path);
    ASSERT_EQ(grid.size(), static_cast<std::size_t>(kNy));
    const std::vector<TableRow> rows = TableRows(r.out);
    ASSERT_EQ(rows.size(), 8u * 81u);
    for (const TableRow& row : rows) {
        const int k = NodeIndex(row.x, row.y);
        ASSERT_EQ(grid[k / kNx].size(), static_cast<std::size_t>(kNx));
        EXPECT_NEAR(grid[k / kNx][k % kNx], row.tsynt, 6e-6 * std::fabs(row.tsynt))
            << "-Bg " << order << " at " << row.x << " " << row.y;
    }
}

TEST(SourceFitSyntheticGrid, PlaneIsTheSameAtNodesAndSurveyPoints)
{
    const std::string path = TestFolder() + "grid.grd";
    const ProgramResult r =
        RunWith({"-Bg", "1", "-SyntGrid", path}, SurveyOnNodes(Measured::TotalField));
    ExpectNodesCarryComputedValues("1", r, path);
}

// Also the file's header, and standard output and the reports on standard error are those of a
// run without the grid.
TEST(SourceFitSyntheticGrid, QuadraticIsTheSameAtNodesAndSurveyPoints)
{
    const std::string table = SurveyOnNodes(Measured::TotalField);
    const std::string path = TestFolder() + "grid.grd";
    const ProgramResult r = RunWith({"-Bg", "2", "-SyntGrid", path}, table);
    ExpectNodesCarryComputedValues("2", r, path);
    const std::string text = ReadWholeFile(path);
    const std::string header = "DSAA\n1098 541\n167.550000 222.400000\n6218.475000 6245.475000\n";
    EXPECT_EQ(text.substr(0, header.size()), header);
    const ProgramResult plain = RunWith({"-Bg", "2"}, table);
    EXPECT_EQ(r.out, plain.out);
    EXPECT_EQ(r.err, plain.err);
}

// A gradient survey still gives the total field on the grid: every node against the generating
// dipole, which the fit recovers.
TEST(SourceFitSyntheticGrid, GradientRunWritesTheTotalField)
{
    const std::string path = TestFolder() + "total.grd";
    RunWith({"-G", "0", "0", "1", "-Z", "2.5", "-SyntGrid", path},
            SurveyOnNodes(Measured::VerticalGradient));
    const std::vector<std::vector<double>> grid = GridRows(path);
    ASSERT_EQ(grid.size(), static_cast<std::size_t>(kNy));
    double worst = 0.0;
    for (int iy = 0; iy < kNy; ++iy) {
        ASSERT_EQ(grid[iy].size(), static_cast<std::size_t>(kNx));
        for (int ix = 0; ix < kNx; ix += 3) {
            const double p[3] = {kX0 + ix * kStep, kY0 + iy * kStep, kNodeZ};
            const double expected = TotalField(kSource, EarthField(), p);
            const double error = std::fabs(grid[iy][ix] - expected) / (std::fabs(expected) + 0.01);
            worst = std::fmax(worst, error);
        }
    }
    EXPECT_LT(worst, 1e-4);
}

// The background of a gradient run is fitted in the data's unit (nT/m): the total-field grid
// leaves it out, shows the source alone, and standard error says so.
TEST(SourceFitSyntheticGrid, GradientRunLeavesTheBackgroundOut)
{
    const std::string path = TestFolder() + "total.grd";
    const ProgramResult r =
        RunWith({"-G", "0", "0", "1", "-Z", "2.5", "-Bg", "0", "-SyntGrid", path},
                SurveyOnNodes(Measured::VerticalGradient, 5.0));
    EXPECT_NE(r.err.find("Synthetic grid " + path +
                         ": the total field of the sources alone; the background, fitted in the "
                         "data's unit (nT/m), is left out\n"),
              std::string::npos)
        << r.err.substr(0, 3000);
    EXPECT_NE(r.err.find(" D=5 +/- "), std::string::npos);  // the level, fitted
    const std::vector<std::vector<double>> grid = GridRows(path);
    ASSERT_EQ(grid.size(), static_cast<std::size_t>(kNy));
    double worst = 0.0;
    for (int iy = 0; iy < kNy; iy += 5) {
        ASSERT_EQ(grid[iy].size(), static_cast<std::size_t>(kNx));
        for (int ix = 0; ix < kNx; ix += 5) {
            const double p[3] = {kX0 + ix * kStep, kY0 + iy * kStep, kNodeZ};
            worst = std::fmax(worst, std::fabs(grid[iy][ix] - TotalField(kSource, EarthField(), p)));
        }
    }
    EXPECT_LT(worst, 0.01);
}

// A grid file that cannot be created is reported; the run goes on to its object reports.
TEST(SourceFitSyntheticGrid, UncreatableFileIsReported)
{
    const std::string table = SurveyOnNodes(Measured::TotalField);
    const std::string path = TestFolder() + "missing/grid.grd";
    const ProgramResult r = RunWith({"-Bg", "1", "-SyntGrid", path}, table);
    const ProgramResult plain = RunWith({"-Bg", "1"}, table);
    EXPECT_EQ(r.out, plain.out);
    const std::string message = "Can not create synthetic grid file " + path + "\n";
    const std::size_t at = r.err.find(message);
    ASSERT_NE(at, std::string::npos) << r.err.substr(0, 300);
    EXPECT_NE(r.err.find("\n\nObject #1\n", at), std::string::npos);
    std::string withoutMessage = r.err;
    withoutMessage.erase(at, message.size());
    EXPECT_EQ(withoutMessage, plain.err);
}
