// The model both peer programs fit, written once: the total-field anomaly of a point dipole
// with its analytic derivatives, a polynomial background of the point's offsets from the centre,
// and the residual blocks that hand them to the solver, many points per block.
#ifndef BENCH_PEER_PEER_MODEL_H
#define BENCH_PEER_PEER_MODEL_H

#include <ceres/ceres.h>

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace peer {

const double kPi = 3.14159265358979323846;

// Earth-field unit vector (x east, y north, z down) for inclination and declination in degrees.
inline void FieldUnit(double inclination, double declination, double f[3])
{
    const double inc = inclination * kPi / 180.0, dec = declination * kPi / 180.0;
    f[0] = std::cos(inc) * std::sin(dec);
    f[1] = std::cos(inc) * std::cos(dec);
    f[2] = std::sin(inc);
}

// Total-field anomaly f . (3 (m.r) r / d^5 - m / d^3), r = point - source, and its derivatives
// with respect to the source position (dpos) and the moment (dm).
inline double Dipole(const double f[3], const double r[3], const double m[3], double dpos[3],
                     double dm[3])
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

// The measured points and the centre the background is written about.
struct Points {
    std::vector<double> x, y, z, value;
    double cx = 0.0, cy = 0.0, cz = 0.0;
    // Background terms: 3 (level, x, y) or 4 (and z).
    int terms = 3;

    std::size_t size() const { return x.size(); }
    // The background's derivatives at point i: 1, dx, dy (, dz).
    void Terms(std::size_t i, double* t) const
    {
        t[0] = 1.0;
        t[1] = x[i] - cx;
        t[2] = y[i] - cy;
        if (terms > 3) t[3] = z[i] - cz;
    }
};

// Points first .. first + count - 1 as one residual block over the source position, the moment
// and the background.
class BlockResidual : public ceres::CostFunction {
public:
    BlockResidual(const double* f, const Points& s, std::size_t first, std::size_t count)
        : m_f(f), m_s(s), m_first(first)
    {
        set_num_residuals(static_cast<int>(count));
        mutable_parameter_block_sizes()->assign({3, 3, s.terms});
    }
    bool Evaluate(double const* const* p, double* residual, double** jacobians) const override
    {
        const double* pos = p[0];
        const double* m = p[1];
        const double* plane = p[2];
        const int count = num_residuals(), terms = m_s.terms;
        const bool want = jacobians != nullptr;
        for (int k = 0; k < count; ++k) {
            const std::size_t i = m_first + k;
            const double r[3] = {m_s.x[i] - pos[0], m_s.y[i] - pos[1], m_s.z[i] - pos[2]};
            double dpos[3], dm[3], t[4];
            m_s.Terms(i, t);
            double value = Dipole(m_f, r, m, want ? dpos : nullptr, want ? dm : nullptr);
            for (int j = 0; j < terms; ++j) value += plane[j] * t[j];
            residual[k] = value - m_s.value[i];
            if (!want) continue;
            if (jacobians[0]) std::memcpy(jacobians[0] + 3 * k, dpos, sizeof dpos);
            if (jacobians[1]) std::memcpy(jacobians[1] + 3 * k, dm, sizeof dm);
            if (jacobians[2]) std::memcpy(jacobians[2] + terms * k, t, sizeof(double) * terms);
        }
        return true;
    }

private:
    const double* m_f;
    const Points& m_s;
    std::size_t m_first;
};

// Moment and background by linear least squares with the source at pos.
inline void LinearStart(const double* f, const Points& s, const double pos[3], double moment[3],
                        double* plane)
{
    const std::size_t n = s.size();
    const int terms = s.terms;
    Eigen::MatrixXd A(n, 3 + terms);
    Eigen::VectorXd b(n);
    const double zero[3] = {0.0, 0.0, 0.0};
    for (std::size_t i = 0; i < n; ++i) {
        const double r[3] = {s.x[i] - pos[0], s.y[i] - pos[1], s.z[i] - pos[2]};
        double dm[3], t[4];
        Dipole(f, r, zero, nullptr, dm);
        s.Terms(i, t);
        for (int k = 0; k < 3; ++k) A(i, k) = dm[k];
        for (int k = 0; k < terms; ++k) A(i, 3 + k) = t[k];
        b(i) = s.value[i];
    }
    const Eigen::VectorXd c = A.colPivHouseholderQr().solve(b);
    for (int k = 0; k < 3; ++k) moment[k] = c(k);
    for (int k = 0; k < terms; ++k) plane[k] = c(3 + k);
}

// Levenberg-Marquardt with dense QR on one thread, as the library's users run small dense
// problems.
inline ceres::Solver::Options SolverOptions()
{
    ceres::Solver::Options options;
    options.linear_solver_type = ceres::DENSE_QR;
    options.trust_region_strategy_type = ceres::LEVENBERG_MARQUARDT;
    options.num_threads = 1;
    options.max_num_iterations = 200;
    options.logging_type = ceres::SILENT;
    return options;
}

// The -block option of both programs: points per residual block (0: one block per point).
inline bool BlockOption(int argc, char** argv, std::size_t* block)
{
    *block = 0;
    for (int a = 1; a < argc; ++a) {
        if (std::strcmp(argv[a], "-block") == 0 && a + 1 < argc)
            *block = static_cast<std::size_t>(std::atol(argv[++a]));
        else
            return false;
    }
    return true;
}

// All points in blocks of block points each.
inline void AddBlocks(ceres::Problem* problem, const double* f, const Points& s,
                      std::size_t block, double* pos, double* moment, double* plane)
{
    const std::size_t n = s.size();
    for (std::size_t first = 0; first < n; first += block)
        problem->AddResidualBlock(new BlockResidual(f, s, first, std::min(block, n - first)),
                                  nullptr, pos, moment, plane);
}

}  // namespace peer

#endif
