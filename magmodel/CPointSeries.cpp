/*
 * Defaults of a series without points: every accessor gives 0.0, and ApplyDrift changes nothing
 * and returns 0.
 */
#include "CPointSeries.h"

CPointSeries::~CPointSeries() = default;

int CPointSeries::GetCount() const { return 0; }
double CPointSeries::GetX(int) const { return 0.0; }
double CPointSeries::GetY(int) const { return 0.0; }
double CPointSeries::GetTimeOffset(int) const { return 0.0; }
double CPointSeries::GetTime(int) const { return 0.0; }
double CPointSeries::GetValue(int) const { return 0.0; }
int CPointSeries::ApplyDrift() { return 0; }
