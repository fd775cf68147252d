#include "CLinearFitSettings.h"

CLinearFitSettings::CLinearFitSettings()
    : cutOff(0.0), vThreshold(0.0), varianceLimit(1e20), damping(1e-20)
{
}
