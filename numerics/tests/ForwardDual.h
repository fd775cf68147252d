// Forward-mode automatic differentiation for the solver tests: a value with its gradient in up to
// kDualSize parameters. Models written once as templates give exact Jacobians to compare with, so
// the analytic-derivative options of the solver are tested without hand-derived formulas.
#ifndef NUMERICS_TESTS_FORWARDDUAL_H
#define NUMERICS_TESTS_FORWARDDUAL_H

#include <array>
#include <cmath>

constexpr int kDualSize = 10;

struct Dual {
    double v = 0.0;
    std::array<double, kDualSize> d{};

    Dual() = default;
    Dual(double value) : v(value) {} // constants: no gradient
    static Dual Variable(double value, int index)
    {
        Dual x(value);
        x.d[index] = 1.0;
        return x;
    }
};

// Value and chain rule: f(a) with f'(a) = slope.
inline Dual Chain(const Dual& a, double value, double slope)
{
    Dual r(value);
    for (int k = 0; k < kDualSize; ++k)
        r.d[k] = slope * a.d[k];
    return r;
}

inline Dual operator+(const Dual& a, const Dual& b)
{
    Dual r(a.v + b.v);
    for (int k = 0; k < kDualSize; ++k)
        r.d[k] = a.d[k] + b.d[k];
    return r;
}
inline Dual operator-(const Dual& a, const Dual& b)
{
    Dual r(a.v - b.v);
    for (int k = 0; k < kDualSize; ++k)
        r.d[k] = a.d[k] - b.d[k];
    return r;
}
inline Dual operator-(const Dual& a) { return Chain(a, -a.v, -1.0); }
inline Dual operator*(const Dual& a, const Dual& b)
{
    Dual r(a.v * b.v);
    for (int k = 0; k < kDualSize; ++k)
        r.d[k] = a.d[k] * b.v + a.v * b.d[k];
    return r;
}
inline Dual operator/(const Dual& a, const Dual& b)
{
    Dual r(a.v / b.v);
    for (int k = 0; k < kDualSize; ++k)
        r.d[k] = (a.d[k] - r.v * b.d[k]) / b.v;
    return r;
}
inline Dual exp(const Dual& a)
{
    const double e = std::exp(a.v);
    return Chain(a, e, e);
}
inline Dual log(const Dual& a) { return Chain(a, std::log(a.v), 1.0 / a.v); }
inline Dual sin(const Dual& a) { return Chain(a, std::sin(a.v), std::cos(a.v)); }
inline Dual cos(const Dual& a) { return Chain(a, std::cos(a.v), -std::sin(a.v)); }
inline Dual atan(const Dual& a) { return Chain(a, std::atan(a.v), 1.0 / (1.0 + a.v * a.v)); }
inline Dual sqrt(const Dual& a)
{
    const double s = std::sqrt(a.v);
    return Chain(a, s, 0.5 / s);
}
inline Dual pow(const Dual& a, double p)
{
    return Chain(a, std::pow(a.v, p), p * std::pow(a.v, p - 1.0));
}
inline Dual pow(const Dual& a, const Dual& p) { return exp(p * log(a)); }

// The same names for plain doubles, so that one template serves both.
using std::atan;
using std::cos;
using std::exp;
using std::log;
using std::pow;
using std::sin;
using std::sqrt;

inline double Value(double a) { return a; }
inline double Value(const Dual& a) { return a.v; }

#endif
