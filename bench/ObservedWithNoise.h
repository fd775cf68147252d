// Benchmark surveys: the model of a fit problem, with seeded Gaussian noise, stored as the
// observed values of its collection.
#ifndef BENCH_OBSERVEDWITHNOISE_H
#define BENCH_OBSERVEDWITHNOISE_H

#include <random>
#include <vector>

#include "CMagDataCollection.h"
#include "CMagFitProblem.h"

inline void StoreModelWithNoise(CMagFitProblem& problem, CMagDataCollection& collection,
                                double sigma, unsigned seed = 42)
{
    std::vector<double> values(collection.GetPointCount());
    problem.ComputeModel(values.data(), static_cast<int>(values.size()), 0);
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, sigma);
    for (double& v : values) v += noise(rng);
    collection.SetComputedValues(values.data(), 1);
}

#endif
