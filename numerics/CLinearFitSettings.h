// Settings of the damped SVD linear solver. The owner keeps one record for the whole run; the
// solver works on copies, so a solve never changes it.
#ifndef NUMERICS_CLINEARFITSETTINGS_H
#define NUMERICS_CLINEARFITSETTINGS_H

class CLinearFitSettings
{
public:
    CLinearFitSettings();

    double cutOff;         // singular values not above cutOff times the largest leave the rank
    double vThreshold;     // entries of V below it are cleared
    double varianceLimit;  // the damping grows until every variance factor stays under it
    double damping;        // start value of the damping c
};

#endif
