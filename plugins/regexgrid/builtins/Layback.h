// Towed-sensor layback: the positions of a magnetometer towed behind the survey vessel, from the
// vessel's GPS positions and the paid-out cable, and of further sensors mounted at fixed offsets
// on the towed body. Distances and azimuths on the ellipsoid come from Vincenty's geodesics.
//
// Two ways of following the vessel: by its track alone (the body moves straight toward the
// vessel's new position once the cable is taut) or by its track and gyro heading (the body
// follows the along-heading part of each step on the cable and takes the sideways part as it is).
// Degrees are turned into radians with pi taken as 3.14159265358979, and back with the same
// factor, so that stored results do not depend on the last digits of pi.
#ifndef REGEXGRID_STORE_LAYBACK_H
#define REGEXGRID_STORE_LAYBACK_H

#include <map>
#include <string>
#include <vector>

// A sensor on the towed body: its distance from the body's reference point and its bearing in
// radians, clockwise from the body's forward direction (toward the vessel).
struct SensorOffset {
  double range;
  double bearing;
};

// The built-in function of a function block (registered as "int_ComputeLayBack"). Inputs:
// vessel longitude and latitude (degrees), cable length (metres), then the depth of the body and
// the vessel heading (degrees) when "use_depth" or "use_heading" asks for them; the heading is
// always the fifth input. Outputs: layback longitude and latitude, then a longitude and latitude
// per "sensor..." parameter in name order (degrees). The longitude and latitude inputs are
// smoothed in place. 0, or -1 with the reason in the message.
int int_ComputeLayBack(std::map<std::string, std::string> parameters,
                       std::vector<std::vector<double>*>* inputs,
                       std::vector<std::vector<double>*>* outputs, std::vector<double>* times,
                       std::string* message);

// Reduces each cable length to its horizontal part with the body's depth plus the tow height; a
// negative GPS offset is taken off the cable first and every offset is added back afterwards. A
// depth that is not below its cable leaves that record's length and writes the message (all
// records are processed). -1 only when the lists differ in length.
int correct_layback_w_depth(std::vector<double>& layback, const std::vector<double>& depth,
                            double gpsOffset, double towHeight, std::string& message);

// The same with the tow height alone. Always 0; a height that is not below a cable writes the
// message and leaves that record's length.
int correct_layback_w_height(std::vector<double>& layback, double gpsOffset, double towHeight,
                             std::string& message);

// Spreads repeated fixes (a receiver that repeats its last position until a new one comes)
// evenly along the straight line to the next new fix. Repeats at the end stay.
int smooth_duplicate_positions(std::string& message, std::vector<double>& x, std::vector<double>& y);

// Replaces list[start .. end - 1] by the straight line from list[start] to list[end]. -1 (and
// nothing changed) unless 0 <= start < end < list size.
int fill_linear_run(int start, std::vector<double>& list, int end);

// Smooths both coordinate lists with the cubic smoothing spline over the record index, with the
// given weight (larger follows the fixes more closely). Fewer than 5 records, or lists of unequal
// length, are left as they are. Always 0.
int spline_smooth_xy(std::vector<double>& x, std::vector<double>& y, float weight, std::string& message);

// Track method. Longitudes and latitudes in degrees; outputs as in int_ComputeLayBack (at least
// 2 + 2 * sensors lists). a and f give the ellipsoid; the initial towing direction is fixed once
// the vessel is initialDistance metres from its first record.
int simple_layback_lat_lon(std::vector<std::vector<double>*>& outputs, std::string& message, double a,
                           double f, double initialDistance, const std::vector<double>& longitudes,
                           const std::vector<double>& latitudes, const std::vector<double>& laybacks,
                           const std::vector<SensorOffset>& sensors);

// Heading method: the same with the vessel's headings (degrees clockwise from north).
int gyro_layback_lat_lon(std::vector<std::vector<double>*>& outputs, std::string& message, double a,
                         double f, double initialDistance, const std::vector<double>& longitudes,
                         const std::vector<double>& latitudes, const std::vector<double>& laybacks,
                         const std::vector<SensorOffset>& sensors,
                         const std::vector<double>& headings);

#endif
