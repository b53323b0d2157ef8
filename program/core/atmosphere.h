// Standard atmosphere and airspeed conversions.
#pragma once

// Pressure in hPa of the standard atmosphere at an altitude in metres.
double AltitudeToPressure(double altM) noexcept;
// Altitude in metres of the standard atmosphere at a pressure in hPa.
double PressureToAltitude(double pressureHpa) noexcept;
// Indicated to true airspeed and back (m/s) at an altitude in metres; a speed or
// altitude of "no value" returns the speed unchanged.
double IasToTas(double altM, double iasMps) noexcept;
double TasToIas(double altM, double tasMps) noexcept;
