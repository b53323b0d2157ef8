// One waypoint of a waypoint file, its styles, the columns of the waypoint
// text file, and the export rules (limits of a file format or device) that
// decide the name under which a waypoint is written.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

class TTaskPoint;
class TWpContainer;

// Waypoint styles 0..17.
enum TWpStyle : uint8_t {
  wsUnknown = 0, wsWaypoint = 1, wsAirportGrass = 2, wsOutlanding = 3, wsGliderSite = 4, wsAirportSolid = 5,
  wsMountainPass = 6, wsMountainTop = 7, wsSender = 8, wsVor = 9, wsNdb = 10, wsCoolTower = 11, wsDam = 12,
  wsTunnel = 13, wsBridge = 14, wsPowerPlant = 15, wsCastle = 16, wsRoadIntersection = 17,
};
inline constexpr int WpStyleCount = 18;

// Untranslated display names by style.
extern const char* const WpStyleNames[WpStyleCount];
// Translated display name; "Unknown" for values outside 0..17.
QString WpStyleName(int style);

// A set of styles, bit n for style n.
using TWpStyles = uint32_t;
// Styles 0..17: the default style filter.
constexpr TWpStyles AllWpStyles() noexcept { return 0x3FFFF; }

// Columns of the waypoint text file.
enum TWpField : uint8_t {
  wfUnknown, wfName, wfCode, wfCountry, wfLat, wfLon, wfElev, wfStyle, wfRwDir, wfRwLen, wfRwWidth, wfFreq,
  wfDesc, wfUser, wfPics,
};
using TWpFields = std::vector<TWpField>;

// The export limits of the file format or device being written.
struct TFileFormat {
  int32_t MaxWaypoints = 2147483647;
  int32_t MaxTasks = 2147483647;
  int32_t FurtherLimit = 2147483647;  // carried for the device transfer only
  int32_t MaxNameLength = 2147483647;
  bool UpperCaseOnly = false;
  bool UseCodeAsName = false;        // the code (or an abbreviated name) is written as the name
  QString AllowedChars;              // when not empty, the only characters allowed in names
};

class TWp {
 public:
  TWpContainer* Owner = nullptr;
  bool Selected = false;
  int32_t TaskUseCount = 0;     // route slots, over all routes of the file, holding this waypoint
  int32_t SelTaskUseCount = 0;  // the same over selected routes
  QString Name;                 // the key of look-ups by name
  QString Country;
  QString Code;
  QString Description;
  uint8_t Style = wsUnknown;
  double Lat = 0;               // rad, north positive
  double Lon = 0;               // rad, east positive
  double Elev = 0;              // m
  double RwDir = 0;             // rad
  double RwLen = 0;             // m
  double RwWidth = 0;           // m, 0 not given
  QString Freq;
  double DistFromHome = 0;      // m
  double BearingFromHome = 0;   // rad
  int32_t Number = -1;          // number in a numbering file format, -1 new
  QString UserData;
  QString Pics;                 // picture names separated by ";", relative to the pictures folder
  QString ExportedPics;         // the names packed into the last .qzpx archive written
  QString Id;                   // identifier of the JSON waypoint format
  bool TaskPointMarker = false; // came from a task's own point definition

  explicit TWp(TWpContainer* owner = nullptr) noexcept : Owner(owner) {}
  TWp(const TWp&) = delete;
  TWp& operator=(const TWp&) = delete;

  // A copy without owner, id and task-point marker.
  static std::unique_ptr<TWp> DetachedCopy(const TWp& src);
  // Copies what describes the point itself (name, position, runway, pictures
  // ...), not its use in tasks or its place in a container.
  void AssignPointData(const TWp& src);

  // Styles 2..5.
  bool IsLandable() const noexcept { return Style >= wsAirportGrass && Style <= wsAirportSolid; }
  // Texts exact, positions within 1e-6 rad, all other values exactly; false for nullptr.
  bool Equals(const TWp* other) const noexcept;
  // Latitude and longitude each within 1e-6 rad; false for nullptr.
  bool SamePosition(const TTaskPoint* point) const noexcept;
  // The waypoint's line of the waypoint text file in these columns.
  QString WriteLine(const TWpFields& fields) const;
};

// The code, or the name abbreviated to 8 characters when there is none.
QString GetWpCode(const TWp& wp);
// The name a file receives, by the owner's export rules (none without owner).
QString GetWpFileName(const TWp& wp);
