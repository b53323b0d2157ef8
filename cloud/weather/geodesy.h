// Distance, course and destination on the WGS84 ellipsoid by Vincenty's
// formulae (the 1976 form of his series). Pure functions, safe on any thread.
//
// Angles are radians (latitude north, longitude east positive), distances
// metres; -16384 is "no value" in and out.
#pragma once

namespace cloud {

// WGS84.
constexpr double kWgs84A = 6378137.0;                    // semi-major axis, m
constexpr double kWgs84F = 0.0033528106647474805;        // flattening 1/298.257223563
constexpr double kWgs84B = 6356752.314245179;            // semi-minor axis, m
constexpr double kWgs84SecondEcc2 = 0.006739496742276474;  // e'^2 = (a^2 - b^2) / b^2

// Distance (m) and initial course at point 1 towards point 2 (0 <= course
// < 2 pi). False with both outputs -16384 for a missing input or when the
// iteration does not settle within 100 passes (nearly antipodal points).
// Points closer than 1e-8 rad in both coordinates give 0 and 0. The
// iteration stops when lambda changes by no more than 5e-8 rad, which leaves
// distances within a few decimetres of the fully converged solution.
bool GeoDistanceCourse(double lonRad1, double latRad1, double lonRad2, double latRad2, double& distM,
                       double& courseRad) noexcept;

// The point reached from point 1 after distM along the initial course; a
// negative distance goes backwards. The longitude comes back in -pi..pi.
// False with -16384 outputs for a missing input, and at a pole for any
// course not along a meridian (0 or pi).
bool GeoDestination(double lonRad1, double latRad1, double distM, double courseRad, double& lonRad2,
                    double& latRad2) noexcept;

}  // namespace cloud
