// The segmented pipe against single pipes: one segment is the pipe, equal collinear segments are
// one long pipe, the reversed chain is the same chain; its angles, vertices, moment derivatives
// (against central differences), kept segment frames and report.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "CMagObjectList.h"
#include "CMagPipe.h"
#include "CMagSegments.h"
#include "PipeSegment.h"
#include "StreamText_helpers.h"

namespace {


struct V3 {
    double x, y, z;
};

// A survey point with its shift, gradient direction and the Earth field (y component first).
struct Point {
    // The first three context slots hold a shift and slots 3..5 hold the gradient direction, as
    // the axis test below sets them. The fields are passed to ComputeField in declaration order.
    double context[10];
    double x, y, z, cx, cy, cz, fx, fy, fz;
};

// Three points with different shifts, gradient directions and field directions.
const Point kPoints[] = {
    {{0.5, -0.25, 0.0, 0.0, 0.0, 1.0, 0.0, 0, 0, 0},
     3.0,
     4.0,
     -0.5,
     100.0,
     200.0,
     0.0,
     0.35,
     0.15,
     0.92},
    {{0.0, 0.0, 0.0, 0.6, 0.0, 0.8, 0.0, 0, 0, 0},
     -12.0,
     25.0,
     0.0,
     100.0,
     200.0,
     0.0,
     0.35,
     0.15,
     0.92},
    {{0.0, 0.0, 0.1, 1.0, 2.0, 2.0, 0.0, 0, 0, 0},
     40.0,
     -8.0,
     -1.0,
     100.0,
     200.0,
     0.0,
     -0.2,
     0.4,
     0.894427191},
};

double Field(CMagObject& o, int mode, const Point& p)
{
    // Point index -1 says the point belongs to no line.
    return o.ComputeField(mode, p.context, p.x, p.y, p.z, p.cx, p.cy, p.cz, p.fx, p.fy, p.fz, -1);
}

// The sentinel values show any output that a call leaves unwritten.
struct Derivs {
    int result = -7;
    int count = -1;
    int offset = -2;
    std::vector<double> out = std::vector<double>(100, -9.0);
};

// grad3 is scratch space here; size defaults to the full 100 entries of the output.
Derivs Linear(CMagObject& o, int mode, const Point& p, int size = 100)
{
    Derivs r;
    double grad3[3];
    r.result = o.GetLinearDerivatives(mode, p.context, r.out.data(), size, grad3, p.x, p.y, p.z,
                                      p.cx, p.cy, p.cz, p.fx, p.fy, p.fz, -1, &r.count, &r.offset);
    return r;
}

// Vertex k takes nonlinear parameters 3k..3k+2, so a chain of n segments uses 3(n+1): 93 for 30
// segments.
void SetVertices(CMagSegments& s, const std::vector<V3>& v)
{
    for (std::size_t k = 0; k < v.size(); ++k) {
        s.SetNonlinearParam(3 * k, 0, v[k].x);
        s.SetNonlinearParam(3 * k + 1, 0, v[k].y);
        s.SetNonlinearParam(3 * k + 2, 0, v[k].z);
    }
}

// Segment i gets moment m[i] (vector) or Jt m[i].x (induced).
void SetMoments(CMagSegments& s, const std::vector<V3>& m)
{
    for (std::size_t i = 0; i < m.size(); ++i) {
        if (s.IsInducedOnly()) {
            s.SetLinearParam(i, 0, m[i].x);
        } else {
            s.SetLinearParam(3 * i, 0, m[i].x);
            s.SetLinearParam(3 * i + 1, 0, m[i].y);
            s.SetLinearParam(3 * i + 2, 0, m[i].z);
        }
    }
}

// A single pipe from a to b (absolute, z down) with moment m per unit length.
void PlacePipe(CMagPipe& p, V3 a, V3 b, V3 m)
{
    const double dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    const double nl[6] = {(a.x + b.x) / 2,    (a.y + b.y) / 2,
                          (a.z + b.z) / 2,    std::sqrt(dx * dx + dy * dy + dz * dz) / 2,
                          std::atan2(dx, dy), std::atan2(dz, std::sqrt(dx * dx + dy * dy))};
    for (int k = 0; k < 6; ++k) p.SetNonlinearParam(k, 0, nl[k]);
    p.SetLinearParam(0, 0, m.x);
    p.SetLinearParam(1, 0, m.y);
    p.SetLinearParam(2, 0, m.z);
}

// Evenly spaced vertices from a to b.
std::vector<V3> Chain(V3 a, V3 b, int n)
{
    std::vector<V3> v;
    for (int k = 0; k <= n; ++k) {
        const double t = static_cast<double>(k) / n;
        v.push_back({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)});
    }
    return v;
}

// A bent chain near the survey points.
const std::vector<V3> kBent = {
    {95.0, 190.0, 1.0}, {100.0, 198.0, 1.5}, {104.0, 205.0, 2.5}, {112.0, 207.0, 2.0}};
// One moment per segment of kBent's three segments.
const std::vector<V3> kBentMoments = {{3.0, -1.0, 2.0}, {-2.0, 4.0, 1.0}, {0.5, 0.5, -3.0}};

}  // namespace

TEST(CMagSegments, ConstructionAndCounts)
{
    // The default chain has 30 segments: 3 * 30 = 90 linear parameters and 3 * 31 = 93 nonlinear
    // ones, or 30 linear ones when induced. Three segments give 9 and 12.
    CMagSegments s(0), ind(1), three(0, 3);
    char name[80];
    ASSERT_EQ(s.GetClassName(name, 80), 1);
    EXPECT_STREQ(name, "seg_pipe");
    ASSERT_EQ(s.GetObjectName(name, 80), 1);
    EXPECT_STREQ(name, "CMagSegments");
    EXPECT_EQ(s.GetSegmentCount(), 30);
    EXPECT_EQ(s.GetTotalLinearCount(), 90);
    EXPECT_EQ(s.GetTotalNonlinearCount(), 93);
    EXPECT_EQ(s.GetLinearCount(), 90);
    EXPECT_EQ(ind.GetLinearCount(), 30);
    EXPECT_EQ(three.GetLinearCount(), 9);
    EXPECT_EQ(three.GetTotalNonlinearCount(), 12);
    EXPECT_EQ(s.GetLinearDerivativeKind(), DerivAnalytic);
    EXPECT_EQ(s.GetNonlinearDerivativeKind(), DerivAnalytic);
    EXPECT_EQ(s.ContributesToModel(), 1);
    for (int k = 0; k < 93; ++k) EXPECT_EQ(s.IsNonlinearFixed(k), 0);
    EXPECT_TRUE(s.IsComplete());
    EXPECT_TRUE(ind.IsComplete());
    // A chain with zero segments is not complete.
    EXPECT_FALSE(CMagSegments(0, 0).IsComplete());  // no segment to compute with
}

// A single segment must match CMagPipe to 1e-14 relative, both in the field (modes 1, 2 and 4) and
// in the moment derivatives (modes 1 and 2).
TEST(CMagSegments, OneSegmentIsThePipe)
{
    const V3 a = {96.0, 195.0, 1.0}, b = {108.0, 203.0, 3.5}, m = {3.0, -1.0, 2.0};
    for (int induced = 0; induced <= 1; ++induced) {
        CMagSegments s(induced, 1);
        SetVertices(s, {a, b});
        SetMoments(s, {m});
        CMagPipe p(induced);
        PlacePipe(p, a, b, m);
        for (const Point& pt : kPoints) {
            for (int mode : {1, 2, 4}) {
                const double v = Field(p, mode, pt);
                EXPECT_NEAR(Field(s, mode, pt), v, 1e-14 * std::fabs(v)) << mode;
            }
            for (int mode : {1, 2}) {
                const Derivs ds = Linear(s, mode, pt), dp = Linear(p, mode, pt);
                ASSERT_EQ(ds.result, 1);
                ASSERT_EQ(ds.count, dp.count);
                for (int k = 0; k < dp.count; ++k)
                    EXPECT_NEAR(ds.out[k], dp.out[k], 1e-14 * std::fabs(dp.out[k])) << mode;
            }
        }
    }
}

// Six equal collinear segments with the same moment must sum to the single long pipe, to 1e-12
// relative.
TEST(CMagSegments, EqualCollinearSegmentsAreOneLongPipe)
{
    const V3 m = {-2.0, 1.5, 4.0};
    // Horizontal (all D equal, I = 0) and sloping.
    const V3 ends[2][2] = {{{90.0, 200.0, 2.0}, {130.0, 180.0, 2.0}},
                           {{92.0, 188.0, 0.5}, {110.0, 214.0, 6.0}}};
    for (const auto& e : ends) {
        CMagSegments s(0, 6);
        SetVertices(s, Chain(e[0], e[1], 6));
        SetMoments(s, std::vector<V3>(6, m));
        CMagPipe p(0);
        PlacePipe(p, e[0], e[1], m);
        for (const Point& pt : kPoints)
            for (int mode : {1, 2, 4}) {
                const double v = Field(p, mode, pt);
                EXPECT_NEAR(Field(s, mode, pt), v, 1e-12 * std::fabs(v)) << mode;
            }
    }
}

// The vertices and the moments are reversed together, so each segment keeps its own moment.
TEST(CMagSegments, ReversedVertexOrderChangesNothing)
{
    for (int induced = 0; induced <= 1; ++induced) {
        CMagSegments s(induced, 3), r(induced, 3);
        SetVertices(s, kBent);
        SetMoments(s, kBentMoments);
        SetVertices(r, std::vector<V3>(kBent.rbegin(), kBent.rend()));
        SetMoments(r, std::vector<V3>(kBentMoments.rbegin(), kBentMoments.rend()));
        for (const Point& pt : kPoints)
            for (int mode : {1, 2, 4}) {
                const double v = Field(s, mode, pt);
                EXPECT_NEAR(Field(r, mode, pt), v, 1e-12 * std::fabs(v)) << mode;
            }
    }
}

// From (0,0,0) to (10,0,10) the declination is atan2(10, 0) = 90 and the inclination atan2(10, 10)
// = 45. Toward (0,-4,-4) they are 180 and -45.
TEST(CMagSegments, DirectionAnglesOfTheSegments)
{
    struct AngleCase {
        V3 a, b;
        const char* declination;
        const char* inclination;
    };
    const AngleCase cases[] = {
        {{0, 0, 5},
         {0, 10, 5},
         " Direction declination: 0 +/- 0\n",
         " Direction inclination: 0 +/- 0\n"},
        {{0, 0, 0},
         {10, 0, 10},
         " Direction declination: 90 +/- 0\n",
         " Direction inclination: 45 +/- 0\n"},
        {{0, 0, 0},
         {0, -4, -4},
         " Direction declination: 180 +/- 0\n",
         " Direction inclination: -45 +/- 0\n"},
    };
    for (const AngleCase& c : cases) {
        CMagSegments s(0, 2);
        SetVertices(s, Chain(c.a, c.b, 2));
        const std::string text = CaptureText([&](FILE* f) { s.Print(f); });
        // Both segments report the same direction.
        for (const char* line : {c.declination, c.inclination}) {
            // The second search starts past the first match, so both segments must print the line.
            const std::size_t first = text.find(line);
            ASSERT_NE(first, std::string::npos) << line << text;
            EXPECT_NE(text.find(line, first + 1), std::string::npos) << line;
        }
    }
}

// Only free moment parameters reach the fit: the count follows the fixed flags as the
// derivatives do, for the Jt values of an induced chain and the components of a vector chain.
TEST(CMagSegments, CountOfFreeMomentsHonoursTheFixedFlags)
{
    // Fixing vector parameter 4 leaves 8 free, fixing induced Jt 2 leaves 2 free, and the list
    // reports their sum of 10.
    CMagSegments vector(0, 3), induced(1, 3);
    SetVertices(vector, kBent);
    SetVertices(induced, kBent);
    SetMoments(vector, kBentMoments);
    SetMoments(induced, kBentMoments);
    vector.SetLinearParam(4, 1, 1.0);
    induced.SetLinearParam(2, 1, 1.0);
    // AddReference is called on each stack object before it joins the list, and ReleaseAll runs
    // while the objects are still in scope.
    vector.AddReference();
    induced.AddReference();
    CMagObjectList list;
    list.Add(&vector);
    list.Add(&induced);
    EXPECT_EQ(vector.GetLinearCount(), 8);
    EXPECT_EQ(induced.GetLinearCount(), 2);
    EXPECT_EQ(list.GetLinearCount(), 10);
    for (int mode : {1, 2}) {
        EXPECT_EQ(Linear(vector, mode, kPoints[0]).count, 8) << mode;
        EXPECT_EQ(Linear(induced, mode, kPoints[0]).count, 2) << mode;
    }
    list.ReleaseAll();
}

// The segment errors against differences: each propagated error is the root of the summed
// squares of (change of the segment value per vertex coordinate) x (that coordinate's error).
TEST(CMagSegments, SegmentErrorsPropagateTheVertexErrors)
{
    const double A[3] = {96.0, 195.0, 1.0}, B[3] = {104.0, 203.5, 3.5};
    const double errA[3] = {0.3, 0.2, 0.1}, errB[3] = {0.05, 0.4, 0.25};
    double errors[6];
    PipeSegmentErrors(A, B, errA, errB, errors);
    auto values = [](const double a[3], const double b[3], double v[6]) {
        // PipeSegmentBetween gives the six segment values, with the same meaning as the pipe's
        // nonlinear parameters.
        const PipeSegment s = PipeSegmentBetween(a, b, false);
        const double all[6] = {s.centre[0], s.centre[1], s.centre[2], s.halfLength,
                               s.declination, s.inclination};
        for (int k = 0; k < 6; ++k) v[k] = all[k];
    };
    double sum[6] = {0, 0, 0, 0, 0, 0};
    // Indices 0..2 step a coordinate of vertex A and 3..5 one of vertex B. The step is undone from
    // the +h side, so each pass starts again from the unchanged vertices.
    for (int c = 0; c < 6; ++c) {
        double a[3] = {A[0], A[1], A[2]}, b[3] = {B[0], B[1], B[2]};
        double* at = c < 3 ? &a[c] : &b[c - 3];
        const double err = c < 3 ? errA[c] : errB[c - 3], h = 1e-6;
        double up[6], down[6];
        *at += h;
        values(a, b, up);
        *at -= 2 * h;
        values(a, b, down);
        for (int k = 0; k < 6; ++k) {
            const double d = (up[k] - down[k]) / (2 * h) * err;
            sum[k] += d * d;
        }
    }
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(errors[k], std::sqrt(sum[k]), 1e-8) << k;
}

// After a fit the segments' reports carry their errors: the moment's as fitted, centre, length
// and direction propagated from the vertices; a value is FIXED when all it depends on is.
TEST(CMagSegments, SegmentReportsCarryTheFittedErrors)
{
    // The centre Y error is 0.5 * sqrt(0.4^2 + 0.3^2) = 0.25, the centre Z error 0.5 * sqrt(0.6^2
    // + 0.8^2) = 0.5, and the half-length error also 0.25.
    CMagSegments s(0, 1);
    SetVertices(s, {{0, 0, 2}, {0, 10, 2}});
    SetMoments(s, {{1.5, -2, 3}});
    // Along y: the declination error is sqrt(0.5^2) x 10 / 100 rad, the inclination's
    // sqrt(0.6^2 + 0.8^2) / 10 rad.
    const double vertexErrors[6] = {0.3, 0.4, 0.6, 0.4, 0.3, 0.8};
    s.SetNonlinearParams(vertexErrors, 6, ParamError);
    const double momentErrors[3] = {0.5, 0.25, 0.125};
    s.SetLinearParams(momentErrors, 3, ParamError);
    // Fixing the X of both vertices makes the centre X print as FIXED.
    s.SetNonlinearParam(0, 1, 0.0);
    s.SetNonlinearParam(3, 1, 0.0);  // both X fixed
    // Vertex rows alternate with segment reports. The last vertex row carries zero moments because
    // no segment starts there.
    const std::string expected =
        "seg_pipe Name: CMagSegments\n"
        "Segmented pipe object:\n"
        "#   X  Y  Z   Jx  Jy  Jz\n"
        "0 0 2 1.5 -2 3\n"
        "CMagPipe Name: pipe_segment\n"
        "Position:\n"
        " X: 0 FIXED\n"
        " Y: 5 +/- 0.25\n"
        " Z: 2 +/- 0.5\n"
        " Half length: 5 +/- 0.25\n"
        " Direction declination: 0 +/- 2.86479\n"
        " Direction inclination: 0 +/- 5.72958\n"
        "Mag. Moment:\n"
        " Jx: 1.5 +/- 0.5\n"
        " Jy: -2 +/- 0.25\n"
        " Jz: 3 +/- 0.125\n"
        "0 10 2 0 0 0\n";
    EXPECT_EQ(CaptureText([&](FILE* f) { s.Print(f); }), expected);

    CMagSegments induced(1, 1);
    SetVertices(induced, {{0, 0, 2}, {0, 10, 2}});
    SetMoments(induced, {{0.25, 0, 0}});
    const double jtError[1] = {0.0625};
    induced.SetLinearParams(jtError, 1, ParamError);
    // An induced chain reports a single Jtotal with its error.
    EXPECT_NE(CaptureText([&](FILE* f) { induced.Print(f); }).find(" Jtotal: 0.25 +/- 0.0625\n"),
              std::string::npos);
}

TEST(CMagSegments, VertexListing)
{
    CMagSegments s(0);
    std::vector<double> v(93, -1.0);
    // Parameter 7 is fixed, but GetVertices still returns it.
    for (int k = 0; k < 93; ++k) s.SetNonlinearParam(k, k == 7, 0.5 * k);
    // A buffer shorter than 93, or a null one, is refused with -1 and nothing is written.
    EXPECT_EQ(s.GetVertices(v.data(), 92), -1);
    EXPECT_EQ(v[0], -1.0);
    EXPECT_EQ(s.GetVertices(v.data(), 93), 1);
    for (int k = 0; k < 93; ++k) EXPECT_EQ(v[k], 0.5 * k);  // the fixed one too
    EXPECT_EQ(s.GetVertices(nullptr, 93), -1);
}

TEST(CMagSegments, LinearDerivativesMatchCentralDifferences)
{
    for (int induced = 0; induced <= 1; ++induced) {
        CMagSegments s(induced, 3);
        SetVertices(s, kBent);
        SetMoments(s, kBentMoments);
        // Linear parameter j as set: Jt of segment j, or component j % 3 of segment j / 3.
        auto valueOf = [&](int j) {
            if (induced) return kBentMoments[j].x;
            const V3& m = kBentMoments[j / 3];
            return j % 3 == 0 ? m.x : j % 3 == 1 ? m.y : m.z;
        };
        // Linear parameter 1 is fixed, so it is skipped in the output and in the difference loop
        // below.
        s.SetLinearParam(1, 1, valueOf(1));  // one fixed
        // The second offset, 40, is the one the linear derivatives report.
        s.SetGlobalOffsets(12, 40);
        const int n = induced ? 3 : 9;
        for (const Point& pt : kPoints)
            for (int mode : {1, 2}) {
                const Derivs r = Linear(s, mode, pt);
                ASSERT_EQ(r.result, 1);
                ASSERT_EQ(r.count, n - 1);
                EXPECT_EQ(r.offset, 40);
                double scale = 0.0;
                // The tolerance scales with the sum of the magnitudes of the derivatives at this
                // point.
                for (int k = 0; k < r.count; ++k) scale += std::fabs(r.out[k]);
                int k = 0;
                for (int j = 0; j < n; ++j) {
                    if (j == 1) continue;
                    // The step scales with the parameter's size so that large and zero values are
                    // stepped alike.
                    const double x0 = valueOf(j), h = 1e-3 * (std::fabs(x0) + 1.0);
                    s.SetLinearParam(j, 0, x0 + h);
                    const double up = Field(s, mode, pt);
                    s.SetLinearParam(j, 0, x0 - h);
                    const double down = Field(s, mode, pt);
                    s.SetLinearParam(j, 0, x0);
                    EXPECT_NEAR(r.out[k], (up - down) / (2 * h), 1e-9 * scale)
                        << "induced " << induced << " mode " << mode << " j " << j;
                    ++k;
                }
            }
    }
}

namespace {

// A 30-segment chain that bends across and down under the survey points.
std::vector<V3> WavyChain()
{
    // 31 vertices with sine and cosine offsets, so no two neighbouring segments are collinear.
    std::vector<V3> v = Chain({80.0, 190.0, 1.5}, {125.0, 215.0, 1.5}, 30);
    for (std::size_t k = 0; k < v.size(); ++k) {
        v[k].x += 0.8 * std::sin(0.7 * k);
        v[k].y -= 0.6 * std::cos(0.5 * k);
        v[k].z += 0.4 * std::sin(0.9 * k);
    }
    return v;
}

double Coordinate(const V3& v, int c) { return c == 0 ? v.x : c == 1 ? v.y : v.z; }

}  // namespace

TEST(CMagSegments, VertexDerivativesMatchCentralDifferences)
{
    // Every vertex coordinate, the end vertices 0 and 30 (one segment each) included, in the
    // three modes with values, for moment vectors and induced moments; one coordinate fixed.
    const std::vector<V3> v = WavyChain();
    for (int induced = 0; induced <= 1; ++induced) {
        CMagSegments s(induced, 30);
        SetVertices(s, v);
        std::vector<V3> moments;
        for (int i = 0; i < 30; ++i)
            moments.push_back({2.0 + std::sin(i), -1.0 + 0.1 * i, 1.5 * std::cos(0.3 * i)});
        SetMoments(s, moments);
        // The y of vertex 7 is fixed, leaving 92 free vertex coordinates.
        s.SetNonlinearParam(3 * 7 + 1, 1, v[7].y);
        s.SetGlobalOffsets(5, 200);
        for (const Point& pt : kPoints)
            for (int mode : {1, 2, 4}) {
                Derivs r;
                double grad3[3] = {0.0, 0.0, 0.0};
                r.result = s.GetNonlinearDerivatives(mode, pt.context, r.out.data(), 100, grad3,
                                                     pt.x, pt.y, pt.z, pt.cx, pt.cy, pt.cz, pt.fx,
                                                     pt.fy, pt.fz, -1, &r.count, &r.offset);
                ASSERT_EQ(r.result, 1);
                ASSERT_EQ(r.count, 92);
                EXPECT_EQ(r.offset, 5);
                double scale = 0.0;
                // The tolerance scales with the largest derivative magnitude.
                for (int k = 0; k < r.count; ++k) scale = std::fmax(scale, std::fabs(r.out[k]));
                ASSERT_GT(scale, 0.0);
                int k = 0;
                for (int j = 0; j < 93; ++j) {
                    if (j == 3 * 7 + 1) continue;
                    // j / 3 picks the vertex and j % 3 the coordinate, as in SetVertices.
                    const double x0 = Coordinate(v[j / 3], j % 3), h = 1e-4;
                    s.SetNonlinearParam(j, 0, x0 + h);
                    const double up = Field(s, mode, pt);
                    s.SetNonlinearParam(j, 0, x0 - h);
                    const double down = Field(s, mode, pt);
                    s.SetNonlinearParam(j, 0, x0);
                    EXPECT_NEAR(r.out[k], (up - down) / (2 * h), 1e-6 * scale)
                        << "induced " << induced << " mode " << mode << " parameter " << j;
                    ++k;
                }
                // A move of the whole chain is the opposite move of the point.
                for (int c = 0; c < 3; ++c) {
                    const double h = 1e-4;
                    Point up = pt, down = pt;
                    (c == 0 ? up.x : c == 1 ? up.y : up.z) += h;
                    (c == 0 ? down.x : c == 1 ? down.y : down.z) -= h;
                    // grad3 must equal minus the derivative of the field with respect to the
                    // observation point.
                    EXPECT_NEAR(grad3[c], -(Field(s, mode, up) - Field(s, mode, down)) / (2 * h),
                                1e-6 * scale)
                        << "induced " << induced << " mode " << mode << " axis " << c;
                }
            }
    }
}

TEST(CMagSegments, RowDerivativesGiveBothKindsInEveryMode)
{
    // The row call gives the vertex derivatives of the single call and moment derivatives that
    // match central differences, those of the absolute gradient included.
    const std::vector<V3> v = WavyChain();
    for (int induced = 0; induced <= 1; ++induced) {
        CMagSegments s(induced, 30);
        SetVertices(s, v);
        const int n = induced ? 30 : 90;
        std::vector<double> values(n);
        for (int j = 0; j < n; ++j) {
            // Subtracting 2 from every third value mixes signs among the moments.
            values[j] = 1.0 + 0.05 * j - (j % 3 == 1 ? 2.0 : 0.0);
            s.SetLinearParam(j, 0, values[j]);
        }
        // Moment 4 is fixed, so the linear count is n - 1. No vertex is fixed, so all 93 vertex
        // derivatives come out.
        s.SetLinearParam(4, 1, values[4]);
        s.SetGlobalOffsets(3, 96);
        for (const Point& pt : kPoints)
            for (int mode : {1, 2, 4}) {
                std::vector<double> lin(100, -9.0), non(100, -9.0);
                double g3[3] = {0.0, 0.0, 0.0}, single3[3] = {0.0, 0.0, 0.0};
                // Both outputs share g3, and the vertex part must equal the single nonlinear call
                // exactly.
                CMagObject::DerivativeOutput linear = {lin.data(), 100, g3, 0, 0, 0};
                CMagObject::DerivativeOutput nonlinear = {non.data(), 100, g3, 0, 0, 0};
                s.GetRowDerivatives(mode, pt.context, pt.x, pt.y, pt.z, pt.cx, pt.cy, pt.cz,
                                    pt.fx, pt.fy, pt.fz, -1, &linear, &nonlinear);
                ASSERT_EQ(linear.result, 1);
                ASSERT_EQ(nonlinear.result, 1);
                EXPECT_EQ(linear.offset, 96);
                EXPECT_EQ(nonlinear.offset, 3);
                ASSERT_EQ(linear.count, n - 1);
                ASSERT_EQ(nonlinear.count, 93);
                Derivs single;
                s.GetNonlinearDerivatives(mode, pt.context, single.out.data(), 100, single3, pt.x,
                                          pt.y, pt.z, pt.cx, pt.cy, pt.cz, pt.fx, pt.fy, pt.fz,
                                          -1, &single.count, &single.offset);
                for (int k = 0; k < 93; ++k) EXPECT_EQ(non[k], single.out[k]);
                for (int c = 0; c < 3; ++c) EXPECT_EQ(g3[c], single3[c]);
                double scale = 0.0;
                for (int k = 0; k < linear.count; ++k) scale = std::fmax(scale, std::fabs(lin[k]));
                int k = 0;
                for (int j = 0; j < n; ++j) {
                    if (j == 4) continue;
                    const double h = 1e-4 * (std::fabs(values[j]) + 1.0);
                    s.SetLinearParam(j, 0, values[j] + h);
                    const double up = Field(s, mode, pt);
                    s.SetLinearParam(j, 0, values[j] - h);
                    const double down = Field(s, mode, pt);
                    s.SetLinearParam(j, 0, values[j]);
                    EXPECT_NEAR(lin[k], (up - down) / (2 * h), 1e-7 * scale)
                        << "induced " << induced << " mode " << mode << " moment " << j;
                    ++k;
                }
            }
    }
}

TEST(CMagSegments, AbsoluteGradientIsTheLengthOfTheChainsGradient)
{
    // Mode 4 against the three axis gradients of mode 2 of the whole chain.
    CMagSegments s(0, 3);
    SetVertices(s, kBent);
    SetMoments(s, kBentMoments);
    for (const Point& pt : kPoints) {
        double sum = 0.0;
        for (int axis = 0; axis < 3; ++axis) {
            Point p = pt;
            // With a unit axis as the gradient direction, mode 2 gives that axis's gradient, and
            // mode 4 must be the length of the three.
            p.context[3] = axis == 0;
            p.context[4] = axis == 1;
            p.context[5] = axis == 2;
            const double g = Field(s, 2, p);
            sum += g * g;
        }
        EXPECT_NEAR(Field(s, 4, pt), std::sqrt(sum), 1e-13 * std::sqrt(sum));
    }
}

TEST(CMagSegments, InducedThirtySegmentsGiveThirtyDerivatives)
{
    // The default segment count of 30 applies to induced chains as well.
    CMagSegments s(1);
    SetVertices(s, Chain({80.0, 190.0, 1.5}, {125.0, 215.0, 1.5}, 30));
    for (int i = 0; i < 30; ++i) s.SetLinearParam(i, 0, 1.0 + 0.1 * i);
    for (int mode : {1, 2}) {
        const Derivs r = Linear(s, mode, kPoints[0]);
        ASSERT_EQ(r.result, 1);
        ASSERT_EQ(r.count, 30);
        // The field is linear in the Jt values: their sum with the derivatives is the value.
        double sum = 0.0;
        // Because the field is linear in Jt, sum(Jt_i * dF/dJt_i) equals the field itself.
        for (int i = 0; i < 30; ++i) sum += (1.0 + 0.1 * i) * r.out[i];
        const double v = Field(s, mode, kPoints[0]);
        EXPECT_NEAR(sum, v, 1e-12 * std::fabs(v));
    }
}

TEST(CMagSegments, ModesWithoutPipeDerivativesGiveZeros)
{
    CMagSegments s(0, 3);
    SetVertices(s, kBent);
    SetMoments(s, kBentMoments);
    // In modes 3, 4 and 5 the call succeeds with all 9 moment derivatives zero. Mode 4 still has a
    // non-zero field, while modes 3 and 5 give a field of 0.
    for (int mode : {3, 4, 5}) {
        const Derivs r = Linear(s, mode, kPoints[1]);
        EXPECT_EQ(r.result, 1) << mode;
        ASSERT_EQ(r.count, 9) << mode;
        for (int k = 0; k < 9; ++k) EXPECT_EQ(r.out[k], 0.0) << mode;
    }
    EXPECT_EQ(Field(s, 3, kPoints[1]), 0.0);
    EXPECT_EQ(Field(s, 5, kPoints[1]), 0.0);
    EXPECT_NE(Field(s, 4, kPoints[1]), 0.0);
}

TEST(CMagSegments, TooSmallABufferIsRefused)
{
    CMagSegments s(0, 3);
    SetVertices(s, kBent);
    SetMoments(s, kBentMoments);
    // Nine free parameters do not fit in 8 slots, so the call returns 0, a count of 0 and writes
    // nothing.
    Derivs r = Linear(s, 1, kPoints[0], 8);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.count, 0);
    EXPECT_EQ(r.out[0], -9.0);    // nothing written
    // With one parameter fixed, exactly eight are written and out[8] keeps its sentinel.
    s.SetLinearParam(4, 1, 0.0);  // one fixed: eight fit
    r = Linear(s, 1, kPoints[0], 8);
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.count, 8);
    EXPECT_EQ(r.out[8], -9.0);
}

TEST(CMagSegments, ZeroLengthSegmentAddsNothing)
{
    const V3 a = {96.0, 195.0, 1.0}, b = {108.0, 203.0, 3.5}, m = {3.0, -1.0, 2.0};
    CMagSegments s(0, 2), one(0, 1);
    // The first segment runs from a to a and has zero length. It must add nothing and write
    // nothing to stderr.
    SetVertices(s, {a, a, b});
    SetMoments(s, {m, m});
    SetVertices(one, {a, b});
    SetMoments(one, {m});
    testing::internal::CaptureStderr();
    for (const Point& pt : kPoints)
        for (int mode : {1, 2, 4}) EXPECT_EQ(Field(s, mode, pt), Field(one, mode, pt)) << mode;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(CMagSegments, KeptFramesFollowMovedVertices)
{
    // Values after a vertex moved equal those of a chain built afresh at the new vertices.
    CMagSegments s(0, 3);
    SetVertices(s, kBent);
    SetMoments(s, kBentMoments);
    // Evaluating first builds whatever per-segment state the chain keeps. The exact comparisons
    // below then require that state to follow each vertex move.
    for (const Point& pt : kPoints) Field(s, 2, pt);
    std::vector<V3> moved = kBent;
    for (int round = 0; round < 3; ++round) {
        moved[2].y += 0.75;
        moved[1].z -= 0.25 * round;
        SetVertices(s, moved);
        CMagSegments fresh(0, 3);
        SetVertices(fresh, moved);
        SetMoments(fresh, kBentMoments);
        for (const Point& pt : kPoints) {
            for (int mode : {1, 2, 4}) EXPECT_EQ(Field(s, mode, pt), Field(fresh, mode, pt));
            const Derivs a = Linear(s, 2, pt), b = Linear(fresh, 2, pt);
            for (int k = 0; k < 9; ++k) EXPECT_EQ(a.out[k], b.out[k]);
        }
    }
}

TEST(CMagSegments, NonFiniteVertexIsReportedOnce)
{
    CMagSegments s(0, 3);
    std::vector<V3> v = kBent;
    // Vertex 1 is shared by segments 0 and 1.
    v[1].x = std::nan("");
    SetVertices(s, v);
    SetMoments(s, kBentMoments);
    testing::internal::CaptureStderr();
    double last = 0.0;
    for (int k = 0; k < 4; ++k)
        for (const Point& pt : kPoints) last = Field(s, 1, pt);
    // Twelve evaluations print the message only once.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Abnormal get_rotated call\n");
    // The two segments at the bad vertex give nothing; the third still counts.
    CMagSegments third(0, 1);
    SetVertices(third, {kBent[2], kBent[3]});
    SetMoments(third, {kBentMoments[2]});
    // At the last point the field equals that of segment 2 alone.
    EXPECT_EQ(last, Field(third, 1, kPoints[2]));
}

TEST(CMagSegments, InducedChainExchangesOnlyItsJtValues)
{
    CMagSegments s(1, 3);
    SetMoments(s, {{1.0, 0, 0}, {2.0, 0, 0}, {3.0, 0, 0}});
    s.SetLinearParam(1, 1, 2.0);  // segment 1's Jt fixed
    std::vector<double> buf(9, -1.0);
    // Only free Jt values are exchanged: segments 0 and 2 give 1 and 3, and buf[2] is left
    // unwritten.
    EXPECT_EQ(s.GetLinearParams(buf.data(), 9, ParamValue), 1);
    EXPECT_EQ(buf[0], 1.0);
    EXPECT_EQ(buf[1], 3.0);
    EXPECT_EQ(buf[2], -1.0);
    const double in[9] = {7, 8, 9, 10, 11, 12, 13, 14, 15};
    // Only two entries, 7 and 8, are taken, for segments 0 and 2; the remaining seven are ignored.
    EXPECT_EQ(s.SetLinearParams(in, 9, ParamValue), 1);
    s.SetInducedOnly(0);
    std::vector<double> all(9, -1.0);
    s.GetLinearParams(all.data(), 9, ParamValue);  // the eight free raw entries
    // In vector mode raw slot 1 is still fixed, so the eight free entries are raw 0, 2, 3, ... 8.
    // They hold 7, 8 (segment 2's Jt at raw slot 2) and zeros, which shows nothing else was
    // stored.
    const double expected[8] = {7, 8, 0, 0, 0, 0, 0, 0};
    for (int k = 0; k < 8; ++k) EXPECT_EQ(all[k], expected[k]) << k;
}

TEST(CMagSegments, ReportOfAMomentVectorChain)
{
    CMagSegments s(0, 2);
    SetVertices(s, {{0, 0, 2}, {0, 10, 2}, {10, 10, 2}});
    SetMoments(s, {{1.5, -2, 3}, {4, 5, 6}});
    const std::string pipe0 =
        "CMagPipe Name: pipe_segment\n"
        "Position:\n"
        " X: 0 +/- 0\n"
        " Y: 5 +/- 0\n"
        " Z: 2 +/- 0\n"
        " Half length: 5 +/- 0\n"
        " Direction declination: 0 +/- 0\n"
        " Direction inclination: 0 +/- 0\n"
        "Mag. Moment:\n"
        " Jx: 1.5 +/- 0\n"
        " Jy: -2 +/- 0\n"
        " Jz: 3 +/- 0\n";
    // The second segment runs along +x from (0,10) to (10,10), so its centre is (5,10) and its
    // declination is 90.
    const std::string pipe1 =
        "CMagPipe Name: pipe_segment\n"
        "Position:\n"
        " X: 5 +/- 0\n"
        " Y: 10 +/- 0\n"
        " Z: 2 +/- 0\n"
        " Half length: 5 +/- 0\n"
        " Direction declination: 90 +/- 0\n"
        " Direction inclination: 0 +/- 0\n"
        "Mag. Moment:\n"
        " Jx: 4 +/- 0\n"
        " Jy: 5 +/- 0\n"
        " Jz: 6 +/- 0\n";
    const std::string expected =
        "seg_pipe Name: CMagSegments\n"
        "Segmented pipe object:\n"
        "#   X  Y  Z   Jx  Jy  Jz\n"
        "0 0 2 1.5 -2 3\n" +
        pipe0 + "0 10 2 4 5 6\n" + pipe1 + "10 10 2 0 0 0\n";
    EXPECT_EQ(CaptureText([&](FILE* f) { s.Print(f); }), expected);
}

TEST(CMagSegments, ReportOfAnInducedChain)
{
    CMagSegments s(1, 1);
    // dx = -1e-5 and dy = 0, so the declination is atan2(-1e-5, 0) = -90 and the inclination
    // atan2(4, 1e-5) = 89.9999. The centre x is 5e-6.
    SetVertices(s, {{1e-5, 0, 0}, {0, 0, 4}});
    SetMoments(s, {{0.25, 0, 0}});
    const std::string expected =
        "seg_pipe Name: CMagSegments\n"
        "Segmented pipe object:\n"
        "#   X  Y  Z   Jtotal\n"
        "1e-005 0 0 0.25\n"
        "CMagPipe Name: pipe_segment\n"
        "Position:\n"
        " X: 5e-006 +/- 0\n"
        " Y: 0 +/- 0\n"
        " Z: 2 +/- 0\n"
        " Half length: 2 +/- 0\n"
        " Direction declination: -90 +/- 0\n"
        " Direction inclination: 89.9999 +/- 0\n"
        "Mag. Moment - induced only:\n"
        " Jtotal: 0.25 +/- 0\n"
        "0 0 4 0\n";
    EXPECT_EQ(CaptureText([&](FILE* f) { s.Print(f); }), expected);
}
