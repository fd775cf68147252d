// The peer of the whole-process benchmark: the same survey table, the same model (one point
// dipole and a regional plane) and the same start (dipole at the centroid of the points at 2 m
// depth, moment and plane from a linear least-squares step there), fitted by a general-purpose
// Levenberg-Marquardt solver with an analytic Jacobian, dense QR and one thread.
//
// Usage: dipole_peer < survey.txt   (columns X Y Z FID T ... LINE, one header row)
// Prints "#POS X Y Z Jt" and the RMS misfit.
#include <ceres/ceres.h>

#include <Eigen/Dense>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

const double kPi = 3.14159265358979323846;

struct Survey {
    std::vector<double> x, y, z, value;
    double cx = 0.0, cy = 0.0;
};

bool ReadSurvey(FILE* in, Survey* s)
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
    double sx = 0.0, sy = 0.0;
    for (std::size_t i = 0; i < s->x.size(); ++i) {
        sx += s->x[i];
        sy += s->y[i];
    }
    if (s->x.empty()) return false;
    s->cx = sx / s->x.size();
    s->cy = sy / s->x.size();
    return true;
}

// Total-field anomaly f . (3 (m.r) r / d^5 - m / d^3), r = point - source, and its derivatives
// with respect to the source position (dpos) and the moment (dm).
double Dipole(const double f[3], const double r[3], const double m[3], double dpos[3], double dm[3])
{
    const double d2 = r[0] * r[0] + r[1] * r[1] + r[2] * r[2];
    const double d = std::sqrt(d2);
    const double i3 = 1.0 / (d2 * d), i5 = i3 / d2, i7 = i5 / d2;
    const double q = m[0] * r[0] + m[1] * r[1] + m[2] * r[2];
    const double u = f[0] * r[0] + f[1] * r[1] + f[2] * r[2];
    const double fm = f[0] * m[0] + f[1] * m[1] + f[2] * m[2];
    for (int k = 0; k < 3; ++k) {
        if (dm) dm[k] = 3.0 * r[k] * u * i5 - f[k] * i3;
        if (dpos)
            dpos[k] = -(3.0 * (m[k] * u + q * f[k]) * i5 - 15.0 * q * u * r[k] * i7 +
                        3.0 * fm * r[k] * i5);
    }
    return 3.0 * q * u * i5 - fm * i3;
}

class PointResidual : public ceres::SizedCostFunction<1, 3, 3, 3> {
public:
    PointResidual(const double* f, double x, double y, double z, double value)
        : m_f(f), m_x(x), m_y(y), m_z(z), m_value(value)
    {
    }
    bool Evaluate(double const* const* p, double* residual, double** jacobians) const override
    {
        const double* pos = p[0];
        const double* m = p[1];
        const double* plane = p[2];
        const double r[3] = {m_x - pos[0], m_y - pos[1], m_z - pos[2]};
        double dpos[3], dm[3];
        const bool want = jacobians != nullptr;
        const double t = Dipole(m_f, r, m, want ? dpos : nullptr, want ? dm : nullptr);
        residual[0] = t + plane[0] + plane[1] * m_dxy[0] + plane[2] * m_dxy[1] - m_value;
        if (!want) return true;
        if (jacobians[0]) std::memcpy(jacobians[0], dpos, sizeof dpos);
        if (jacobians[1]) std::memcpy(jacobians[1], dm, sizeof dm);
        if (jacobians[2]) {
            jacobians[2][0] = 1.0;
            jacobians[2][1] = m_dxy[0];
            jacobians[2][2] = m_dxy[1];
        }
        return true;
    }
    double m_dxy[2] = {0.0, 0.0};

private:
    const double* m_f;
    double m_x, m_y, m_z, m_value;
};

}  // namespace

int main()
{
    Survey s;
    if (!ReadSurvey(stdin, &s)) {
        std::fprintf(stderr, "dipole_peer: no survey rows\n");
        return 1;
    }
    const double inc = 65.6 * kPi / 180.0, dec = -12.27 * kPi / 180.0;
    const double f[3] = {std::cos(inc) * std::sin(dec), std::cos(inc) * std::cos(dec),
                         std::sin(inc)};
    const std::size_t n = s.x.size();
    double pos[3] = {s.cx, s.cy, 2.0};
    double moment[3] = {0.0, 0.0, 0.0};
    double plane[3] = {0.0, 0.0, 0.0};

    // Linear start: moment and plane by least squares at the start position.
    {
        Eigen::MatrixXd A(n, 6);
        Eigen::VectorXd b(n);
        for (std::size_t i = 0; i < n; ++i) {
            const double r[3] = {s.x[i] - pos[0], s.y[i] - pos[1], s.z[i] - pos[2]};
            double dm[3];
            Dipole(f, r, moment, nullptr, dm);
            A.row(i) << dm[0], dm[1], dm[2], 1.0, s.x[i] - s.cx, s.y[i] - s.cy;
            b(i) = s.value[i];
        }
        const Eigen::VectorXd c = A.colPivHouseholderQr().solve(b);
        for (int k = 0; k < 3; ++k) {
            moment[k] = c(k);
            plane[k] = c(3 + k);
        }
    }

    ceres::Problem problem;
    for (std::size_t i = 0; i < n; ++i) {
        auto* cost = new PointResidual(f, s.x[i], s.y[i], s.z[i], s.value[i]);
        cost->m_dxy[0] = s.x[i] - s.cx;
        cost->m_dxy[1] = s.y[i] - s.cy;
        problem.AddResidualBlock(cost, nullptr, pos, moment, plane);
    }
    ceres::Solver::Options options;
    options.linear_solver_type = ceres::DENSE_QR;
    options.trust_region_strategy_type = ceres::LEVENBERG_MARQUARDT;
    options.num_threads = 1;
    options.max_num_iterations = 200;
    options.logging_type = ceres::SILENT;
    ceres::Solver::Summary summary;
    ceres::Solve(options, &problem, &summary);

    const double jt = 10.0 * std::sqrt(moment[0] * moment[0] + moment[1] * moment[1] +
                                       moment[2] * moment[2]);
    const double rms = std::sqrt(2.0 * summary.final_cost / (n > 9 ? n - 9 : n));
    std::printf("#POS %.4f %.4f %.4f %.2f\n", pos[0], pos[1], pos[2], jt);
    std::printf("RMS %.4f iterations %d\n", rms, static_cast<int>(summary.iterations.size()));
    return summary.IsSolutionUsable() ? 0 : 1;
}
