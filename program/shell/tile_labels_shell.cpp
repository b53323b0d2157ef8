#include "shell/tile_labels_shell.h"

#include <QCoreApplication>
#include <QTimeZone>
#include <cmath>

#include "core/date_utils.h"
#include "core/projection.h"
#include "mapdata/vm2_labels.h"
#include "planning/task.h"
#include "planning/task_point.h"
#include "planning/tile_labels.h"
#include "planning/waypoint.h"
#include "planning/wp_container.h"

namespace {

QColor Bgr(uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

bool IsPlace(const TLabelObject& o) { return std::holds_alternative<const TVM2Label*>(o); }
bool IsWp(const TLabelObject& o) { return std::holds_alternative<const TWp*>(o); }
bool IsTp(const TLabelObject& o) { return std::holds_alternative<const TTaskPoint*>(o); }
bool IsNone(const TLabelObject& o) { return std::holds_alternative<std::monostate>(o); }
const TVM2Label& Place(const TLabelObject& o) { return *std::get<const TVM2Label*>(o); }
const TWp& Wp(const TLabelObject& o) { return *std::get<const TWp*>(o); }

// The file's rank byte (1 highest, 0 none), class (1, 4, 16) and weight.
int Rank(const TVM2Label& l) { return l.SizeClass; }
int Class(const TVM2Label& l) { return l.Flags; }
int Weight(const TVM2Label& l) { return l.Importance; }

bool Detailed(int zoom, int detail, int threshold) { return detail > 0 || (detail == 0 && zoom >= threshold); }

int PlaceSize(double scale, int cls) {
  const int row = scale <= 100000 ? 0 : scale <= 1000000 ? 1 : 2;
  static const int sizes[3][3] = {{10, 12, 16}, {8, 10, 14}, {6, 8, 10}};
  switch (cls) {
    case 1:
      return sizes[row][0];
    case 4:
      return sizes[row][1];
    case 16:
      return sizes[row][2];
    default:
      return 10;
  }
}

void ComparePlaces(const TVM2Label& c, const TVM2Label* placed, int zoom, int detail, bool& show, bool& replace) {
  if (Detailed(zoom, detail, 6) && Rank(c) == 1) {
    show = true;
    replace = placed && Rank(*placed) != 1;
    return;
  }
  show = !placed || (Rank(c) != 0 && Rank(c) < Rank(*placed)) || Class(*placed) < Class(c) ||
         Weight(*placed) < Weight(c);
  replace = placed && show;
}

void PlaceOverWp(const TVM2Label& c, const TWp& placed, bool& show, bool& replace) {
  show = Rank(c) == 1 || ((Class(c) == 16 || Rank(c) != 0) && !placed.IsLandable());
  replace = show;
}

}  // namespace

double GetZoneUtcOffset(const char* zoneName, double utcDateTime) noexcept {
  try {
    if (!zoneName) return 0;
    const QTimeZone zone{QByteArray(zoneName)};
    if (!zone.isValid()) return 0;
    const QDateTime at = SerialToDateTime(utcDateTime, Qt::UTC);
    return zone.offsetFromUtc(at) / 3600.0;
  } catch (...) {
    return 0;
  }
}

TTileLabelLook TileLabelInfo(const TLabelObject& label, double scale, bool showShortName) {
  TTileLabelLook look;
  if (IsPlace(label)) {
    const TVM2Label& l = Place(label);
    look.Text = l.Name;
    look.Lon = l.Lon;
    look.Lat = l.Lat;
    look.Size = PlaceSize(scale, l.Flags);
    look.Type = ltVm2;
    look.Out = Bgr(0x222220);
    look.In = Bgr(0xFFFFFF);
  } else if (IsWp(label)) {
    const TWp& w = Wp(label);
    look.Text = showShortName ? w.Code : w.Name;
    look.Lon = w.Lon;
    look.Lat = w.Lat;
    look.Size = 8;
    look.Type = ltWp;
    look.Out = Bgr(0xAF0000);
    look.In = Bgr(0xFFFFFF);
  } else if (IsTp(label)) {
    const TTaskPoint& p = *std::get<const TTaskPoint*>(label);
    look.Text = p.Name;
    look.Lon = p.Lon;
    look.Lat = p.Lat;
    look.Size = scale <= 100000 ? 14 : scale <= 1000000 ? 12 : 9;
    look.Type = ltTp;
    look.Out = Bgr(0xEB2828);
    look.In = Bgr(0x32FFFF);
  }
  return look;
}

void TileLabelCompare(const TLabelObject& candidate, const TLabelObject& placed, int zoom, int detail, bool& show,
                      bool& replace) {
  show = false;
  replace = false;
  const bool none = IsNone(placed);
  if (IsPlace(candidate) && (none || IsPlace(placed))) {
    ComparePlaces(Place(candidate), none ? nullptr : &Place(placed), zoom, detail, show, replace);
  } else if (Detailed(zoom, detail, 10) && IsWp(candidate) && (none || IsWp(placed))) {
    show = none || (!Wp(placed).IsLandable() && Wp(candidate).IsLandable());
    replace = !none && show;
  } else if (IsPlace(candidate) && IsWp(placed)) {
    PlaceOverWp(Place(candidate), Wp(placed), show, replace);
  } else if (Detailed(zoom, detail, 10) && IsWp(candidate) && IsPlace(placed)) {
    // The other way round, answered for the waypoint.
    bool s = false, r = false;
    PlaceOverWp(Place(placed), Wp(candidate), s, r);
    show = !s;
    replace = !r;
  } else if (IsTp(candidate)) {
    show = true;
    replace = !IsTp(placed);
  }
}

void TTileLabelSource::Publish(TTileLabelSnapshot snapshot) {
  std::lock_guard lock(FLock);
  FSnapshot = std::move(snapshot);
}

TTileLabelSnapshot TTileLabelSource::Snapshot() const {
  std::lock_guard lock(FLock);
  return FSnapshot;
}

bool TTileLabelSource::Fill(TLabelTile& tile, TLabelTable& table, std::vector<TLabelObject>& list,
                            const TTileContainer::TTileLabelCompRequested& compare) const {
  const TTileLabelSnapshot s = Snapshot();
  if (s.PlaceLabels && FPlaces) FPlaces->FillLabelTile(tile, table, compare, list);
  if (!(s.WpLabels && s.Wps) && !s.Task) return true;
  // Waypoints and task points decide through the same comparison, over a
  // grid that mirrors the tile's table.
  TLabelGrid grid;
  int columns = 0, rows = 0;
  tile.DeclutterParams(table, grid.Kx, grid.Ky, grid.Nx, grid.Ny, columns, rows);
  grid.Width = columns;
  grid.Height = rows;
  grid.Zoom = static_cast<int>(tile.Z);
  const auto toObject = [](const TTileLabel& l) -> TLabelObject {
    if (l.Wp) return l.Wp;
    if (l.Point) return l.Point;
    return std::monostate{};
  };
  const auto cellOf = [&](int cx, int cy) -> TLabelObject& {
    return table[static_cast<size_t>(cx)][static_cast<size_t>(cy)];
  };
  for (int cx = 0; cx < columns; ++cx)
    for (int cy = 0; cy < rows; ++cy) {
      TTileLabel* cell = grid.Cell(cx, cy);
      const TLabelObject& o = cellOf(cx, cy);
      if (IsWp(o)) cell->Wp = std::get<const TWp*>(o);
      if (IsTp(o)) cell->Point = std::get<const TTaskPoint*>(o);
    }
  const TLabelDecision decide = [&](void*, const TTileLabel& candidate, const TTileLabel& present, int zoom, int,
                                    bool& removePresent, bool& place) {
    // A cell the grid sees empty may hold a place label in the table.
    const int cx = static_cast<int>(std::floor((candidate.Wp ? candidate.Wp->Lon : candidate.Point->Lon) * grid.Kx + grid.Nx));
    const int cy = static_cast<int>(std::floor((candidate.Wp ? candidate.Wp->Lat : candidate.Point->Lat) * grid.Ky + grid.Ny));
    TLabelObject& slot = cellOf(cx, cy);
    const TLabelObject placed = present.Empty() ? slot : toObject(present);
    bool add = false, remove = false;
    if (compare) compare(toObject(candidate), placed, zoom, add, remove);
    if (remove && !IsNone(placed)) std::erase(list, placed);
    if (add) {
      list.push_back(toObject(candidate));
      slot = toObject(candidate);
    }
    // The grid only keeps what the table keeps.
    removePresent = remove;
    place = add;
  };
  std::vector<TTileLabel> placed;
  if (s.WpLabels && s.Wps) {
    TWpDrawSettings draw;
    draw.WpShowName = s.WpShowName;
    s.Wps->AddTileLabels(grid, decide, nullptr, placed, draw);
  }
  if (s.Task) s.Task->AddTileLabels(grid, decide, nullptr, placed);
  return true;
}

void TTileLabelSource::Install(const std::shared_ptr<TTileLabelSource>& self, TTileContainer& tiles) {
  tiles.OnTileLabelFillRequested = [self](TLabelTile& tile, TLabelTable& table, std::vector<TLabelObject>& list,
                                          const TTileContainer::TTileLabelCompRequested& compare) {
    return self->Fill(tile, table, list, compare);
  };
  tiles.OnTileLabelCompRequested = [self](const TLabelObject& addee, const TLabelObject& comparee, int64_t z, bool& add,
                                          bool& remove) {
    TileLabelCompare(addee, comparee, static_cast<int>(z), self->Snapshot().Detail, add, remove);
  };
  tiles.OnTileLabelInfoRequested = [self](const TLabelObject& label, const ITransform& proj, QString& name, double& lon,
                                          double& lat, int& size, QColor& clrIn, QColor& clrOut, TLabelType& type) {
    const TTileLabelLook look = TileLabelInfo(label, proj.GetScale(), self->Snapshot().WpShowName);
    name = look.Text;
    lon = look.Lon;
    lat = look.Lat;
    size = look.Size;
    clrIn = look.In;
    clrOut = look.Out;
    type = look.Type;
  };
}
