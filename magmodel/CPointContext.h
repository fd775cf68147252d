// CPointContext: the 10 doubles a data set fills for every point it hands out, read by the model
// objects evaluated at that point.
#ifndef MAGMODEL_CPOINTCONTEXT_H
#define MAGMODEL_CPOINTCONTEXT_H

constexpr int kPointContextSize = 10;

// Slots of a point context.
enum PointContextSlot {
    kContextShiftX = 0,      // [0..2]: the data set's shift in global axes (added to the point)
    kContextShiftY = 1,
    kContextShiftZ = 2,
    kContextDirectionX = 3,  // [3..5]: the point's gradient direction, x, y, z (gradient lines)
    kContextDirectionY = 4,
    kContextDirectionZ = 5,
    kContextSeparation = 6   // finite-gradient separation (gradient lines); [7..9] are 0
};

using CPointContext = double[kPointContextSize];

#endif
