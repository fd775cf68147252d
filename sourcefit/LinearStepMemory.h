// The memory of the linear step: SVD least squares over all points at once holds the design and
// the SVD's copy of it (points x parameters doubles each) and the SVD's parameters x parameters
// matrix, which for a long dipole list (three moment components each) outgrows any machine.
#ifndef SOURCEFIT_LINEARSTEPMEMORY_H
#define SOURCEFIT_LINEARSTEPMEMORY_H

#include <cstdint>
#include <string>

struct LinearStepNeed {
    int points = 0;
    int parameters = 0;       // free linear parameters
    std::uint64_t bytes = 0;  // the largest value when the count overflows
};

// What the step needs for m points and n free linear parameters, with overflow checks.
LinearStepNeed MeasureLinearStep(int m, int n);

// The most memory the process can have: the smaller of its address-space limit and the physical
// memory; the largest value when neither is known.
std::uint64_t MemoryLimitBytes();

// "The linear step needs %.1lf MB of memory (%d free parameters at %d points), more than there
// is. Stop.\n"
std::string LinearStepMemoryText(const LinearStepNeed& need);

#endif
