// The thresholds at which a competition's flight evaluation warns.
#pragma once

#include <QString>
#include <cstdint>

#include "core/number_utils.h"
#include "core/unit_settings.h"

class TXMLStream;

class TCnWarnings {
 public:
  TCnWarnings() noexcept { SetDefaults(); }

  TRecordHeader Header;  // database identity; not a threshold

  // The eleven thresholds back to their defaults (the header stays).
  void SetDefaults() noexcept;
  // Copies the thresholds (not the header).
  void Assign(const TCnWarnings& source) noexcept;
  // All thresholds equal (doubles compared exactly).
  bool Equals(const TCnWarnings& other) const noexcept;
  // The legacy text: "HighEnl=300" ... "ValFailed=True" joined by the
  // separator, altitudes and the start speed in the user's units with the
  // unit text, numbers always with ".".
  QString GetText(const QString& separator, const TUnitSettings& units = UnitSettings()) const;
  // The "warnings" element (metres, m/s, Booleans 0/1).
  void WriteXml(TXMLStream& strm) const;

  double MinFinAlt;    // m: warn when the finish altitude is below this
  double MaxFinAlt;    // m: warn when the finish altitude is above this
  double MaxStartAlt;  // m, 0 off
  double MaxAlt;       // m, 0 off
  double StartGsp;     // m/s, 0 off
  double MaxAltCorr;   // m
  bool AsViolate;
  int32_t FixRate;     // s, largest acceptable interval between fixes
  int32_t HighEnl;     // engine-noise units
  int32_t AltTimeout;  // s, 0 off
  bool ValFailed;
};
