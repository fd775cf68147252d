// A numerical routine reaching up into the fit problem: the layer check must refuse it.
#include "FitHigh.h"
#include <vector>
