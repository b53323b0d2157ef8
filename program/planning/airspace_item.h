// One airspace (a named outline with a type, an ICAO class and two vertical
// limits), the display style record of airspace, and the limit texts.
#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "core/geo_rect.h"
#include "core/setting_defaults.h"

// Type codes (TAirspaceType); names by AirspaceTypeName.
enum TAirspaceTypeCode : uint8_t {
  atUnknown = 0, atOther = 1, atCtr = 2, atRestricted = 3, atProhibited = 4, atDanger = 5, atTraining = 6,
  atTma = 7, atFir = 8, atAirway = 9, atCta = 10, atGliderSector = 11, atTmz = 12, atMatz = 13, atRmz = 14,
  atNotam = 16, atAdvisory = 17, atAdiz = 18, atFlightInfoRegion = 19, atTia = 21, atSrz = 22, atTfr = 23,
  atAtz = 24, atFis = 25, atAsra = 27, atTrz = 28, atVfrRoute = 29, atAlert = 30, atTsa = 31, atWarning = 32,
  atUir = 33, atMtr = 34, atHtz = 35, atAccSector = 36, atMta = 39, atOffshore = 40, atTrafficRegion = 41,
  atVfrSector = 42,
};

// Limit kinds (TAirspaceLimitKind).
enum TAirspaceLimitKind : uint8_t { lkUnknown = 0, lkFlightLevel = 1, lkMsl = 2, lkGround = 3, lkNotam = 4, lkUnlimited = 5 };

// Result of TAirspaceItem::ContainsPoint.
enum TAirspaceHit : int { ahOutside = 0, ahInside = 1, ahUncertain = 2, ahNotam = 3 };

inline constexpr double kAirspaceNoAltitude = -9999.0;  // "skip the vertical test"

class TAirspaceItem {
 public:
  bool Active = true;        // taken into account by finding, flight checks and the .qzb writer
  bool OpenOutline = false;  // not a closed area: drawn without fill, contains no point
  int32_t FileId = -1;       // id of the file it was read from
  TLoLaRect Box{-100, -100, -100, -100};  // rad, bounding box of Points
  uint8_t AsType = 0;
  uint8_t AsClass = 0;       // 0 none, 1..7 A..G
  QString ClassText;         // class or type text as read from the file
  QString Name;
  QString LimitsText;        // limit texts as read, lines separated by "\r"
  int32_t Frequency = 0;     // kHz, 0 none
  QString StationName;
  std::vector<TLoLaPoint> Points;  // outline, rad
  uint8_t LowerKind = lkUnknown, UpperKind = lkUnknown;
  double Lower = -9999, Upper = 99999;  // m
  double Area = 0;           // units of 100 m², set by TAirspaceContainer::AddItem
  bool GliderSector = false;
  bool Hit = false;          // scratch of the flight checks
  int32_t EntryIndex = -1;   // scratch of the flight checks
  int32_t FillColor = -1;    // BGR in the low 24 bits, opacity in the high byte; -1 none
  int32_t LineColor = -1;    // BGR; -1 none
  int32_t LineWidth = -1;    // pixels; -1 none

  // "Control zone | Class D"; types 0 and 1 show ClassText.
  QString GetClassText() const;
  // "Class D, Control zone".
  QString GetClassTextShort() const;
  // GetClassText with a line break instead of " | ".
  QString GetClassCaption() const;
  // LimitsText, else "upper | lower".
  QString GetLimitsText() const;
  // "lower - upper", rounded.
  QString GetLimitsRange() const;
  // An item without class gets the usual class of its type.
  void SetDefaultClass() noexcept;
  bool IsInFilter(uint32_t shownKinds) const noexcept;
  // ground and levelOffset in m, -16384 when unknown; altitude m, -9999 or
  // less skips the vertical test. Positions in radians.
  int ContainsPoint(double groundM, double levelOffsetM, double altitudeM, float lonRad, float latRad) const noexcept;
  bool IntersectsRect(const TLoLaRect& rect) const noexcept;
  // Box from the points (unchanged without points).
  void UpdateBox() noexcept;
};

// Style entry 1..16 of a type and class.
uint8_t AirspaceStyleIndex(uint8_t asType, uint8_t asClass) noexcept;

// The 216-byte style record (the settings value "AsOptionsExt2"), read by field.
struct TAirspaceStyleEntry {
  bool Fill = false;
  bool Transparent = false;
  uint32_t Color = 0;  // BGR
  int16_t Width = 1;   // pixels
  uint8_t Band = 0;    // pixels, 0 none
};

class TAirspaceStyles {
 public:
  TAirspaceStyles() noexcept : FRecord(DefaultAirspaceStyles()) {}
  explicit TAirspaceStyles(const TAirspaceStyleRecord& record) noexcept : FRecord(record) {}
  const TAirspaceStyleRecord& Record() const noexcept { return FRecord; }
  TAirspaceStyleRecord& Record() noexcept { return FRecord; }

  uint32_t ShownKinds() const noexcept;
  void SetShownKinds(uint32_t kinds) noexcept;
  double HideAbove() const noexcept;  // m
  void SetHideAbove(double m) noexcept;
  bool UseFileColors() const noexcept { return FRecord[208] != 0; }
  void SetUseFileColors(bool on) noexcept { FRecord[208] = on ? 1 : 0; }
  // Entry 1..16; others give entry 16.
  TAirspaceStyleEntry Entry(int k) const noexcept;
  void SetEntry(int k, const TAirspaceStyleEntry& e) noexcept;

 private:
  TAirspaceStyleRecord FRecord;
};

void InitAirspaceStyles(TAirspaceStyles& styles) noexcept;

// A limit text to its kind and metres; kind and metres are in/out, some
// rules keep them ("UNL" keeps the metres, unreadable text keeps both).
void ParseAltitudeLimit(const QString& text, uint8_t& kind, double& metres);
// "FL65", "1500ft MSL", "GND", "Unlimited" ...
QString FormatLimit(uint8_t kind, double metres);
// The same with altitudes in feet rounded to multiples of 5.
QString FormatLimitRounded(uint8_t kind, double metres);
