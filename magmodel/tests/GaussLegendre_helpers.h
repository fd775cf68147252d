// Test helper: Gauss-Legendre rules, for the quadrature oracles of the line sources.
#ifndef MAGMODEL_TESTS_GAUSSLEGENDRE_HELPERS_H
#define MAGMODEL_TESTS_GAUSSLEGENDRE_HELPERS_H

#include <vector>

struct GaussRule {
    std::vector<double> node, weight;
};

// The n-point rule on [-1, 1]: Newton's method on the Legendre polynomial P_n from the usual
// cosine estimates of its roots.
GaussRule Legendre(int n);

#endif
