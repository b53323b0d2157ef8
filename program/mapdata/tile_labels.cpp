// Label tiles: the declutter table the providers fill, the halo pictures of
// the labels and their drawing.
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "core/projection.h"
#include "mapdata/tile_container.h"

namespace {

constexpr int kLabelMargin = 6;  // pixels of halo room on every side

bool IsDotName(const QString& name) {
  return name.compare(QLatin1String("PELMORA_LABEL_DOT"), Qt::CaseInsensitive) == 0;
}

}  // namespace

// Each column of the table holds `rows` default objects, so it is indexed as table[column][row]. A
// negative count becomes zero. The list is emptied so that a provider starts from nothing.
void TLabelTile::InitTableAndList(int columns, int rows, std::vector<TLabelObject>& list, TLabelTable& table) {
  list.clear();
  table.assign(static_cast<size_t>(std::max(columns, 0)), std::vector<TLabelObject>(static_cast<size_t>(std::max(rows, 0))));
}

// Columns are the table's outer size and rows the length of its first column, so an empty table
// gives 0 by 0.
void TLabelTile::DeclutterParams(const TLabelTable& table, double& kx, double& ky, double& nx, double& ny, int& columns,
                                 int& rows) const noexcept {
  columns = static_cast<int>(table.size());
  rows = table.empty() ? 0 : static_cast<int>(table.front().size());
  ::DeclutterParams(lolaBounds, columns, rows, kx, ky, nx, ny);
}

// Maps a position to cell coordinates as column = kx * lon + nx and row = ky * lat + ny, with rows
// counted from the south. For example, bounds running west 0 to east 0.5 with 1 column give kx = 2
// and nx = 0, so lon 0.25 falls at 0.5. Zero-width bounds give a factor of 0, which puts every
// position in cell 0.
void DeclutterParams(const TLoLaRect& bounds, int columns, int rows, double& kx, double& ky, double& nx,
                     double& ny) noexcept {
  const double west = bounds.l, east = bounds.r, south = bounds.b, north = bounds.t;
  kx = east != west ? columns / (east - west) : 0;
  nx = -west * kx;
  ky = north != south ? rows / (north - south) : 0;
  ny = -south * ky;
}

// A tile without a label list paints nothing. Pictures drawn at (x - 5, y - 9) start their text 6
// pixels further in, at about (x + 1, y - 3). An ltVm2 picture is centred across the anchor with
// 1/16 of its height below it: for h = 32 it runs from y - 30 to y + 2, and the dot is centred on
// the anchor. Plain text uses the label's outline colour, and the caller's pen is put back
// afterwards.
void TLabelTile::Paint(QPainter& canvas, const ITransform& proj, bool overPictures, const QImage& dot) const {
  if (!Labels) return;
  for (const TTileLabel& label : *Labels) {
    const int x = proj.LoToScreen(label.Longitude), y = proj.LaToScreen(label.Latitude);
    if (overPictures) {
      if (label.LabelType != ltVm2) {
        canvas.drawImage(x - 5, y - 9, label.Bitmap);
      } else {
        const int h = label.Bitmap.height();
        canvas.drawImage(x - label.Bitmap.width() / 2, y - h * 15 / 16, label.Bitmap);
        if (!dot.isNull()) canvas.drawImage(x - dot.width() / 2, y - dot.height() / 2, dot);
      }
    } else {
      const QPen pen = canvas.pen();
      canvas.setPen(label.Clr);
      const QFontMetrics fm(canvas.font());
      if (label.LabelType == ltVm2)
        canvas.drawText(x - fm.horizontalAdvance(label.Name) / 2, y - 14 + fm.ascent(), label.Name);
      else
        canvas.drawText(x + 2, y + 1 + fm.ascent(), label.Name);
      canvas.setPen(pen);
    }
  }
}

// The shared dot is built once, from a 5-point size. The table has one column, with 2 rows below
// zoom 10 and 3 from zoom 10 on. Labels for which CreateTileLabel gives none are dropped, so
// without an info callback the tile gets an empty list.
void TTileContainer::LabeliseTile(TLabelTile& tile, const ITransform& proj) {
  if (FDot.isNull())
    FDot = CreateTileLabelBitmap(QStringLiteral("PELMORA_LABEL_DOT"), 5, QColor(32, 34, 34), Qt::white);
  std::vector<TLabelObject> list;
  TLabelTable table;
  TLabelTile::InitTableAndList(1, tile.Z < 10 ? 2 : 3, list, table);
  if (!OnTileLabelFillRequested || !OnTileLabelFillRequested(tile, table, list, OnTileLabelCompRequested)) return;
  std::vector<TLabelTile::TTileLabel> labels;
  labels.reserve(list.size());
  for (const TLabelObject& object : list)
    if (std::optional<TLabelTile::TTileLabel> label = CreateTileLabel(object, proj)) labels.push_back(std::move(*label));
  tile.Labels = std::move(labels);
}

// The values below stay in force for any output the callback leaves unset. Clr takes the outline
// colour, which is the one used when labels are painted as plain text.
std::optional<TLabelTile::TTileLabel> TTileContainer::CreateTileLabel(const TLabelObject& object,
                                                                      const ITransform& proj) {
  if (!OnTileLabelInfoRequested) return std::nullopt;
  QString name;
  double lon = 0, lat = 0;
  int size = 8;
  QColor in(Qt::white), out(Qt::black);
  TLabelType type = ltVm2;
  OnTileLabelInfoRequested(object, proj, name, lon, lat, size, in, out, type);
  TLabelTile::TTileLabel label;
  label.Name = name;
  label.Longitude = lon;
  label.Latitude = lat;
  label.Clr = out;
  label.LabelType = type;
  label.Bitmap = CreateTileLabelBitmap(name, size, in, out);
  return label;
}

// Sizes outside 1 to 200 are clamped. An 8-point label gets lround(96 * 8 / 72) = 11 pixels.
QImage TTileContainer::CreateTileLabelBitmap(const QString& name, int size, const QColor& clrIn, const QColor& clrOut) {
  size = std::clamp(size, 1, 200);
  QFont font(QStringLiteral("Tahoma"));
  // The em size of the size in points at the picture's 96 pixels per inch.
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(96.0 * size / 72))));
  QPainterPath path;
  QSizeF extent;
  if (IsDotName(name)) {
    // A dot's diameter is the size in pixels, not the font's pixel size: a size of 5 gives a 17 x
    // 17 picture.
    path.addEllipse(QRectF(kLabelMargin, kLabelMargin, size, size));
    extent = QSizeF(size, size);
  } else {
    const QFontMetricsF fm(font);
    // The text is placed so that its top sits at the margin, with its baseline one ascent below.
    path.addText(QPointF(kLabelMargin, kLabelMargin + fm.ascent()), font, name);
    extent = QSizeF(fm.horizontalAdvance(name), fm.height());
  }
  const int w = static_cast<int>(std::lround(extent.width() + 2 * kLabelMargin));
  const int h = static_cast<int>(std::lround(extent.height() + 2 * kLabelMargin));
  QImage bitmap(w, h, QImage::Format_ARGB32_Premultiplied);
  bitmap.fill(Qt::transparent);
  QPainter p(&bitmap);
  p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
  // Three strokes of widths 1, 2 and 3 at alpha 68 overlap, so the halo is most opaque close to
  // the outline and fades outwards.
  QColor halo = clrOut;
  halo.setAlpha(68);
  for (int width = 1; width <= 3; ++width) {
    p.setPen(QPen(halo, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
  }
  // The fill is opaque even for a translucent colour, and it covers the inner half of each stroke.
  QColor fill = clrIn;
  fill.setAlpha(255);
  p.fillPath(path, fill);
  return bitmap;
}
