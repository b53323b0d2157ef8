// The KML writer: KML 2.2 documents for virtual globes built on the XML line
// writer. A flight's track as coloured line strings or as time-stamped
// gx:Track pieces, the task with its zones as walls, the airspaces around a
// flight as extruded polygons, and the KMZ archive of the text with photos.
#pragma once

#include <QImage>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

#include "core/geo_rect.h"
#include "core/setting_defaults.h"
#include "core/xml_writer.h"

class TTask;
class TObsZone;
class TAirspaceContainer;

// One fix as the track writers take it.
struct TKmlFix {
  int32_t tsec = 0;   // s of the day, UTC
  double when = 0;    // the same moment as days since 1899-12-30, UTC
  double alt = 0;     // m
  double lat = 0;     // rad
  double lon = 0;     // rad
};

// Colours (0x00BBGGRR) and widths (pixels) of the route drawing settings.
struct TKmlLook {
  int RouteWidth = 2;
  uint32_t TaskColor = 0xFF0000;
  int TaskWidth = 1;
  uint32_t ZoneColor = 0x808080;
  int ZoneWidth = 1;
  static TKmlLook From(const TRouteDrawRecord& record) noexcept;
};

class TKMLStream : public TXMLStream {
 public:
  explicit TKMLStream(const TKmlLook& look = TKmlLook()) : FLook(look) {}

  // The logo of the document head (the URL table's logo link); none when empty.
  QString LogoLink;

  // Six lower-case hex digits: blue, green, red.
  static QString ColorToKmlHex(uint32_t color);
  // Degrees with five decimals, "." as separator.
  static QString Coord(double rad);
  // Shortest decimal text of a value, "." as separator.
  static QString ShortNumber(double v);

  void BeginKml22Doc(const QString& fileName, const QString& description);
  void BeginOgcKmlDoc(const QString& fileName, const QString& description);
  // One Style per colour and document.
  void AddLineStyle(uint32_t color);
  void AddEmptyLineStyle();
  // The task folder: points, wall and ground line, zones; wall height in m.
  void WriteTask(const TTask& task, double wallHeightM);
  // Every shown airspace of the container that meets the box (rad).
  void WriteAirspaces(const TAirspaceContainer* airspaces, double maxLat, double maxLon, double minLat, double minLon);
  void BeginFlightsFolder();
  void BeginFlightsFolderPlain();
  void BeginFolder(const QString& name, bool visible);
  // One segment from prev to cur in the colour's style.
  void WriteTrackLine(const TKmlFix& cur, const TKmlFix& prev, bool playback, uint32_t color);
  // One time-stamped step from prev to cur.
  void WriteGxTrack(uint32_t color, bool firstTrack, const TKmlFix& cur, const TKmlFix& prev);
  // Closes an open track placemark, so the next piece starts a new one.
  void EndTrack();
  // Closes an open track placemark and the folder.
  void EndFlight();
  // Closes an open track placemark, then the innermost open section.
  void EndFolder();
  void EndKmlDoc();
  // The archive with the text as "<name>.kml", the photos by file name and,
  // with photos, the icon as "photoicon.png" (none when null); written
  // through a temporary file; false (error set) when it could not be.
  bool SaveKmz(const QString& archivePath, const QStringList& photos, const QImage& photoIcon = QImage(),
               QString* error = nullptr) const;

  // The outline of a zone around a position (rad), lon/lat pairs.
  static std::vector<TLoLaPoint> ZoneOutline(double lat0, double lon0, const TObsZone& zone);

 private:
  enum class TPiece { None, Line, Gx };
  QString Tuple(double lon, double lat, const QString& alt) const;
  void Raw(const QString& tuple) { Strings << QStringLiteral("            ") + tuple; }
  void OpenLinePlacemark(const QString& name, uint32_t color);
  void OpenGxPlacemark(const QString& id, const QString& style, const TKmlFix& cur);
  void GxPoint(const TKmlFix& f);
  void WriteStyle(const QString& id, const QString& lineColor, int width, const QString& polyColor, bool outline);

  TKmlLook FLook;
  std::vector<uint32_t> FStyles;
  QString FColor;  // current track colour, empty without an open track placemark
  TPiece FPiece = TPiece::None;
  int FPoints = 0;
  bool FVisible = false;
};
