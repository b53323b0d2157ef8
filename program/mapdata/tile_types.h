// Web-Mercator map tiles: the sources they come from, their addresses and
// bounds, the tile objects the container keeps, and the ranges of the
// unwanted-tile list. Tiles are 256 x 256 pixels; the world at zoom Z is
// 2^Z x 2^Z tiles, X eastwards from -180 degrees, Y southwards from the top.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

#include "core/geo_rect.h"

class ITransform;
class QPainter;

// Signed on purpose: the order of sources is their signed value.
enum TTileSource : int8_t {
  tsWeather = -3,
  tsShades = -2,
  tsNoSource = -1,
  tsVectorMap = 0,
  tsMapbox = 1,
  tsElevation = 2,
  tsElevationDownscale = 3,
  tsSatellite = 4,
  tsNight = 5,
  tsLabels = 6,
  tsCustom = 7,
};
inline constexpr int kTileSourceFirst = -3;
inline constexpr int kTileSourceLast = 7;
inline constexpr int kTileSourceCount = kTileSourceLast - kTileSourceFirst + 1;
inline constexpr int SourceSlot(TTileSource src) noexcept { return static_cast<int>(src) - kTileSourceFirst; }
inline constexpr TTileSource SourceOfSlot(int slot) noexcept {
  return static_cast<TTileSource>(slot + kTileSourceFirst);
}
inline constexpr int kTilePixels = 256;
// The pseudo zoom of the tile that stands for the unwanted-tile list.
inline constexpr int64_t kUnwantedListZoom = 100;

// Cached in tiles.db.
bool IsLoadable(TTileSource src) noexcept;
bool IsVectorian(TTileSource src) noexcept;
// The table in tiles.db; empty for sources without one.
QString GetTableName(TTileSource src);
// The name in "ts=" lines of the unwanted-tile list; empty without one.
QString GetNiceName(TTileSource src);

// Bounds of a tile (radians, t north of b).
TLoLaRect TileBounds(int64_t x, int64_t y, int64_t z) noexcept;
// The tile column and row containing a position at zoom z (radians).
int64_t TileXAt(double lonRad, int64_t z) noexcept;
int64_t TileYAt(double latRad, int64_t z) noexcept;
// X and Y within the world and Z below 25.
bool IsValidTileAddress(int64_t x, int64_t y, int64_t z) noexcept;

class TTile {
 public:
  TTile() = default;
  TTile(TTileSource src, int64_t x, int64_t y, int64_t z) noexcept { Assign(src, x, y, z); }
  virtual ~TTile() = default;

  // Re-addresses the tile and recomputes its bounds.
  void Assign(TTileSource src, int64_t x, int64_t y, int64_t z) noexcept;
  void CalculateBounds() noexcept { lolaBounds = TileBounds(X, Y, Z); }
  // Orders by Src, Z, Y, X: the signed difference of the first that differs.
  int64_t Compare(const TTile& other) const noexcept;
  bool SameAddress(const TTile& other) const noexcept { return Compare(other) == 0; }

  int64_t X = 0, Y = 0, Z = 0;
  TLoLaRect lolaBounds;
  TTileSource Src = tsVectorMap;
  bool Stretched = false;  // a substitute made from an ancestor or from children
  bool Show = false;       // may be painted
};

class TBitmapTile : public TTile {
 public:
  using TTile::TTile;
  QImage Bitmap;  // 256 x 256 ARGB32, or null for a tile without picture
  bool Shaded = false;
};

// A weather tile: opaque data of the weather container, released through Free.
class TVectorTile : public TTile {
 public:
  using TTile::TTile;
  ~TVectorTile() override {
    if (Data && Free) Free(Data);
  }
  void* Data = nullptr;
  std::function<void(void*&)> Free;
};

class TVM2Label;
class TWp;
class TTaskPoint;

// The kinds of map labels.
enum TLabelType : uint8_t { ltVm2, ltWp, ltTp };

// What a label provider offers a label tile: a vector-map place, a waypoint
// or a task point (not owned; alive while the tile is labelled). The empty
// state is an unused table cell.
using TLabelObject = std::variant<std::monostate, const TVM2Label*, const TWp*, const TTaskPoint*>;
// The declutter table of a label tile: [column][row], at most one label per cell.
using TLabelTable = std::vector<std::vector<TLabelObject>>;

// The mapping of a position (rad) onto a table of columns x rows cells over
// a box: column = nx + kx * lon, row = ny + ky * lat (row 0 in the south).
void DeclutterParams(const TLoLaRect& bounds, int columns, int rows, double& kx, double& ky, double& nx,
                     double& ny) noexcept;

// A tile of map labels: chosen once by the label providers, each pre-drawn
// with a halo so that it reads over pictures and the vector map alike.
class TLabelTile : public TTile {
 public:
  using TTile::TTile;

  struct TTileLabel {
    QString Name;
    QColor Clr;            // plain text colour (the provider's outline colour)
    QImage Bitmap;         // the label drawn with its halo
    double Longitude = 0;  // rad, the anchor
    double Latitude = 0;   // rad
    TLabelType LabelType = ltVm2;
  };

  // None until the tile was labelled.
  std::optional<std::vector<TTileLabel>> Labels;

  // An empty object list and a table of columns x rows empty cells.
  static void InitTableAndList(int columns, int rows, std::vector<TLabelObject>& list, TLabelTable& table);
  // The mapping of a position (rad) to a table cell for the providers:
  // column = nx + kx * lon, row = ny + ky * lat over the tile's bounds.
  void DeclutterParams(const TLabelTable& table, double& kx, double& ky, double& nx, double& ny, int& columns,
                       int& rows) const noexcept;
  // Draws the labels: over the base map or satellite pictures their halo
  // pictures (places centred over the dot), otherwise plain text.
  void Paint(QPainter& canvas, const ITransform& proj, bool overPictures, const QImage& dot) const;
};

// A downloaded file.
class TRawTile : public TTile {
 public:
  using TTile::TTile;
  QByteArray Data;
};

// What the paint list does with tiles inside an unwanted range.
enum TTileRangeStatus : uint8_t { trsTakeParent = 0, trsTakeChildren = 1, trsRefresh = 2 };

struct TTileRange {
  int64_t SX = 0, EX = 0, SY = 0, EY = 0;
  int SZ = 0, EZ = 0;
  TTileSource Src = tsVectorMap;
  TTileRangeStatus Status = trsTakeParent;
  int ValidDays = 0;
  TLoLaRect lolaBounds;

  static TTileRange CreateWithParams(int sz, TTileSource src, int ez, int64_t ey, int64_t sy, int64_t ex,
                                     int64_t sx) noexcept;
  void CalculateBounds() noexcept;
  // "X,Y,Z" with "a-b" fields, "+" (children) or "*days" (refresh) after Z.
  // False for fewer than three fields; a field that is no number reads as 0.
  bool LoadFromString(const QString& text, TTileSource src);
  // Pairs put in order first.
  QString SaveToString();
  QString SaveHeaderToString() const;
};

// A tile URL from a template with exactly three integer conversions ("%d",
// with flags, width and an optional length modifier) receiving a, b and c
// in that order; "%%" stands for "%". Anything else gives an empty URL:
// templates come from outside and never reach printf.
QString FormatTileUrl(const QString& templ, int64_t a, int64_t b, int64_t c);

// Decodes a tile file: "png" (any case) within its first eleven byte
// positions means PNG, anything else is read as JPEG. An empty or broken
// file gives a null picture.
QImage DecodeTileGraphic(const QByteArray& data);
bool IsPngData(const QByteArray& data) noexcept;
