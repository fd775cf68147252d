// The peer of sourcefit's whole-process benchmark: the same survey table, the same model (one
// point dipole and a regional plane) and the same start (dipole at the centroid of the points at
// 2 m depth, moment and plane from a linear least-squares step there), fitted by a
// general-purpose Levenberg-Marquardt solver with an analytic Jacobian, dense QR and one thread.
//
// Usage: dipole_peer [-block POINTS] < survey.txt   (columns X Y Z FID T ... LINE, one header row)
// Without -block every point is a residual block of its own, the library's plainest form; with
// it the points go in blocks of POINTS residuals each, as the library's users set up large
// problems (the cost per block then vanishes against the arithmetic).
// Prints "#POS X Y Z Jt" and the RMS misfit.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "peer_model.h"

namespace {

bool ReadSurvey(FILE* in, peer::Points* s)
{
    char row[1024];
    if (!std::fgets(row, sizeof row, in)) return false;  // header
    while (std::fgets(row, sizeof row, in)) {
        double c[5];
        char* p = row;
        int k = 0;
        for (; k < 5; ++k) {
            char* end = nullptr;
            c[k] = std::strtod(p, &end);
            if (end == p) break;
            p = end;
        }
        if (k < 5) continue;
        s->x.push_back(c[0]);
        s->y.push_back(c[1]);
        s->z.push_back(c[2]);
        s->value.push_back(c[4]);
    }
    if (s->x.empty()) return false;
    double sx = 0.0, sy = 0.0;
    for (std::size_t i = 0; i < s->size(); ++i) {
        sx += s->x[i];
        sy += s->y[i];
    }
    s->cx = sx / s->size();
    s->cy = sy / s->size();
    return true;
}

// One point as a residual block of its own, its sizes known to the library at compile time.
class PointResidual : public ceres::SizedCostFunction<1, 3, 3, 3> {
public:
    PointResidual(const double* f, const peer::Points& s, std::size_t i) : m_f(f), m_s(s), m_i(i)
    {
    }
    bool Evaluate(double const* const* p, double* residual, double** jacobians) const override
    {
        const double* pos = p[0];
        const double* m = p[1];
        const double* plane = p[2];
        const std::size_t i = m_i;
        const double r[3] = {m_s.x[i] - pos[0], m_s.y[i] - pos[1], m_s.z[i] - pos[2]};
        double dpos[3], dm[3], t[3];
        m_s.Terms(i, t);
        const bool want = jacobians != nullptr;
        const double v = peer::Dipole(m_f, r, m, want ? dpos : nullptr, want ? dm : nullptr);
        residual[0] = v + plane[0] * t[0] + plane[1] * t[1] + plane[2] * t[2] - m_s.value[i];
        if (!want) return true;
        if (jacobians[0]) std::memcpy(jacobians[0], dpos, sizeof dpos);
        if (jacobians[1]) std::memcpy(jacobians[1], dm, sizeof dm);
        if (jacobians[2]) std::memcpy(jacobians[2], t, sizeof t);
        return true;
    }

private:
    const double* m_f;
    const peer::Points& m_s;
    std::size_t m_i;
};

}  // namespace

int main(int argc, char** argv)
{
    std::size_t block = 0;
    if (!peer::BlockOption(argc, argv, &block)) {
        std::fprintf(stderr, "usage: dipole_peer [-block POINTS] < survey.txt\n");
        return 2;
    }
    peer::Points s;
    if (!ReadSurvey(stdin, &s)) {
        std::fprintf(stderr, "dipole_peer: no survey rows\n");
        return 1;
    }
    double f[3];
    peer::FieldUnit(65.6, -12.27, f);
    const std::size_t n = s.size();
    double pos[3] = {s.cx, s.cy, 2.0};
    double moment[3] = {0.0, 0.0, 0.0};
    double plane[3] = {0.0, 0.0, 0.0};
    peer::LinearStart(f, s, pos, moment, plane);

    ceres::Problem problem;
    if (block > 0) {
        peer::AddBlocks(&problem, f, s, block, pos, moment, plane);
    } else {
        for (std::size_t i = 0; i < n; ++i)
            problem.AddResidualBlock(new PointResidual(f, s, i), nullptr, pos, moment, plane);
    }
    ceres::Solver::Summary summary;
    ceres::Solve(peer::SolverOptions(), &problem, &summary);

    const double jt = 10.0 * std::sqrt(moment[0] * moment[0] + moment[1] * moment[1] +
                                       moment[2] * moment[2]);
    const double rms = std::sqrt(2.0 * summary.final_cost / (n > 9 ? n - 9 : n));
    std::printf("#POS %.4f %.4f %.4f %.2f\n", pos[0], pos[1], pos[2], jt);
    std::printf("RMS %.4f iterations %d\n", rms, static_cast<int>(summary.iterations.size()));
    return summary.IsSolutionUsable() ? 0 : 1;
}
