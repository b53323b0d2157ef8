#include "core/large_text.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QTextLayout>
#include <cmath>

namespace {

// The painter's own glyph cache ends at this pixel size (its default).
constexpr double kCachedGlyphLimit = 64;
// Outlines, and bytes of glyph pictures, kept per thread before the cache
// starts afresh (a page of 10-pt text at 600 dpi needs a few megabytes).
constexpr int kMaxEntries = 6000;
constexpr qsizetype kMaxPictureBytes = 48 << 20;
// Sub-pixel phases a glyph picture is made for, per pixel and axis: a glyph
// lands at most an eighth of a pixel from where its outline would.
constexpr int kPhases = 4;

// A glyph filled once at one sub-pixel phase, premultiplied, and where its
// top-left pixel lies from the whole pixel of the glyph's origin.
struct TGlyphImage {
  QImage Image;
  QPoint Offset;
};

// Outlines by font and glyph, each at the origin of its glyph, and the glyphs
// filled as pictures by phase, colour and smoothing. One per thread: pages
// may be drawn off the main thread.
struct TGlyphCache {
  QHash<QString, QHash<quint32, QPainterPath>> Outlines;
  QHash<QString, QHash<quint64, TGlyphImage>> Images;
  int Count = 0;
  qsizetype Bytes = 0;

  static QString FontKey(const QRawFont& font) {
    return font.familyName() + QLatin1Char('|') + font.styleName() + QLatin1Char('|') +
           QString::number(font.pixelSize()) + QLatin1Char('|') + QString::number(font.weight()) + QLatin1Char('|') +
           QString::number(int(font.style()));
  }

  // Starts afresh when full: a long printout meets few fonts and glyphs.
  void Room(qsizetype bytes = 0) {
    Bytes += bytes;
    if (++Count <= kMaxEntries && Bytes <= kMaxPictureBytes) return;
    Outlines.clear();
    Images.clear();
    Count = 1;
    Bytes = bytes;
  }

  QPainterPath Outline(const QString& fontKey, const QRawFont& font, quint32 glyph) {
    QHash<quint32, QPainterPath>& glyphs = Outlines[fontKey];
    auto found = glyphs.find(glyph);
    if (found != glyphs.end()) return *found;
    Room();
    QPainterPath outline = font.pathForGlyph(glyph);
    Outlines[fontKey].insert(glyph, outline);
    return outline;
  }

  // The glyph filled with the colour at the phase (quarters of a pixel).
  const TGlyphImage& Image(const QString& fontKey, const QRawFont& font, quint32 glyph, int phaseX, int phaseY,
                           QRgb color, bool smooth) {
    // Font glyph indices stay below 2^16.
    const quint64 key = (quint64(color) << 32) | (quint64(glyph & 0x07FFFFFF) << 5) | (quint64(phaseX) << 3) |
                        (quint64(phaseY) << 1) | quint64(smooth);
    {
      const QHash<quint64, TGlyphImage>& images = Images[fontKey];
      auto found = images.find(key);
      if (found != images.end()) return *found;
    }
    QPainterPath outline = Outline(fontKey, font, glyph);
    TGlyphImage made;
    if (!outline.isEmpty()) {
      outline.translate(phaseX / double(kPhases), phaseY / double(kPhases));
      const QRect box = outline.boundingRect().toAlignedRect().adjusted(-1, -1, 1, 1);
      made.Offset = box.topLeft();
      made.Image = QImage(box.size(), QImage::Format_ARGB32_Premultiplied);
      made.Image.fill(Qt::transparent);
      QPainter p(&made.Image);
      p.setRenderHint(QPainter::Antialiasing, smooth);
      p.translate(-box.topLeft());
      p.setPen(Qt::NoPen);
      outline.setFillRule(Qt::WindingFill);
      p.fillPath(outline, QColor::fromRgba(color));
    }
    Room(made.Image.sizeInBytes());
    return Images[fontKey].insert(key, made).value();
  }
};

TGlyphCache& Cache() {
  thread_local TGlyphCache cache;
  return cache;
}

// Texts the own way handles: plain single lines in a plain font.
bool PlainText(const QPainter& painter, const QString& text) {
  const QFont& f = painter.font();
  if (f.underline() || f.overline() || f.strikeOut()) return false;
  for (const QChar c : text)
    if (c == u'\n' || c == u'\r' || c == u'\t' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
      return false;
  return true;
}

// Calls the function for each glyph of the laid-out line: its font's cache
// key, font, index and position with the layout origin at the point.
template <typename F>
void ForEachGlyph(QTextLayout& layout, const QPointF& origin, F&& glyph) {
  for (const QGlyphRun& run : layout.glyphRuns()) {
    const QRawFont font = run.rawFont();
    const QString fontKey = TGlyphCache::FontKey(font);
    const QList<quint32> glyphs = run.glyphIndexes();
    const QList<QPointF> positions = run.positions();
    for (qsizetype i = 0; i < glyphs.size() && i < positions.size(); ++i)
      glyph(fontKey, font, glyphs[i], origin + positions[i]);
  }
}

// Draws the laid-out line's glyphs with the pen's brush, its layout origin at
// the point, anti-aliased as the painter draws text. Unmoved or whole-pixel
// moved painters with a plain colour get the glyph pictures; others the
// outlines.
void FillLine(QPainter& painter, QTextLayout& layout, const QPointF& origin) {
  TGlyphCache& cache = Cache();
  const QPainter::RenderHints hints = painter.renderHints();
  const bool smooth =
      (hints & QPainter::TextAntialiasing) && !(painter.font().styleStrategy() & QFont::NoAntialias);
  const QBrush brush = painter.pen().brush();
  const QTransform t = painter.combinedTransform();
  const bool pictures = brush.style() == Qt::SolidPattern && t.type() <= QTransform::TxTranslate &&
                        t.dx() == std::floor(t.dx()) && t.dy() == std::floor(t.dy());
  if (pictures) {
    const QRgb color = brush.color().rgba();
    ForEachGlyph(layout, origin, [&](const QString& fontKey, const QRawFont& font, quint32 glyph, const QPointF& at) {
      const double px = std::floor(at.x() * kPhases + 0.5) / kPhases, py = std::floor(at.y() * kPhases + 0.5) / kPhases;
      const double wx = std::floor(px), wy = std::floor(py);
      const TGlyphImage& g =
          cache.Image(fontKey, font, glyph, int((px - wx) * kPhases), int((py - wy) * kPhases), color, smooth);
      if (!g.Image.isNull()) painter.drawImage(QPoint(int(wx) + g.Offset.x(), int(wy) + g.Offset.y()), g.Image);
    });
    return;
  }
  QPainterPath path;
  path.setFillRule(Qt::WindingFill);
  ForEachGlyph(layout, origin, [&](const QString& fontKey, const QRawFont& font, quint32 glyph, const QPointF& at) {
    const QPainterPath outline = cache.Outline(fontKey, font, glyph);
    if (!outline.isEmpty()) path.addPath(outline.translated(at));
  });
  if (path.isEmpty()) return;
  if (smooth && !(hints & QPainter::Antialiasing)) painter.setRenderHint(QPainter::Antialiasing, true);
  painter.fillPath(path, brush);
  if (painter.renderHints() != hints) painter.setRenderHint(QPainter::Antialiasing, false);
}

// One line laid out as the painter lays out text; its natural width and height.
QTextLine LayOutLine(QTextLayout& layout) {
  QTextOption option;
  option.setWrapMode(QTextOption::NoWrap);
  layout.setTextOption(option);
  layout.setCacheEnabled(true);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  if (line.isValid()) {
    line.setLineWidth(0x01000000);
    line.setPosition(QPointF(0, 0));
  }
  layout.endLayout();
  return line;
}

}  // namespace

bool LargeTextOnRaster(const QPainter& painter) {
  const QPaintEngine* engine = painter.paintEngine();
  if (!engine || engine->type() != QPaintEngine::Raster) return false;
  if (painter.combinedTransform().type() > QTransform::TxScale) return false;
  const double size = painter.fontInfo().pixelSize();  // at the device's resolution
  const double det = std::abs(painter.combinedTransform().determinant());
  return size * size * det > kCachedGlyphLimit * kCachedGlyphLimit;
}

void DrawLargeText(QPainter& painter, const QPointF& baseline, const QString& text) {
  if (text.isEmpty() || painter.pen().style() == Qt::NoPen) return;
  if (!LargeTextOnRaster(painter) || !PlainText(painter, text)) {
    painter.drawText(baseline, text);
    return;
  }
  QTextLayout layout(text, painter.font(), painter.device());
  const QTextLine line = LayOutLine(layout);
  if (!line.isValid()) return;
  FillLine(painter, layout, baseline - QPointF(0, line.ascent()));
}

void DrawLargeText(QPainter& painter, const QRectF& rect, int flags, const QString& text) {
  constexpr int kOwnFlags = Qt::AlignHorizontal_Mask | Qt::AlignVertical_Mask | Qt::TextSingleLine | Qt::TextDontClip;
  const int horizontal = flags & Qt::AlignHorizontal_Mask;
  const bool plainAlignment = horizontal == 0 || horizontal == Qt::AlignLeft || horizontal == Qt::AlignRight ||
                              horizontal == Qt::AlignHCenter;
  if (text.isEmpty() || painter.pen().style() == Qt::NoPen) return;
  if (!LargeTextOnRaster(painter) || !PlainText(painter, text) || (flags & ~kOwnFlags) || !plainAlignment) {
    painter.drawText(rect, flags, text);
    return;
  }
  QTextLayout layout(text, painter.font(), painter.device());
  const QTextLine line = LayOutLine(layout);
  if (!line.isValid()) return;
  const qreal width = line.naturalTextWidth();
  const qreal height = line.ascent() + line.descent();
  qreal xoff = 0, yoff = 0;
  if (flags & Qt::AlignBottom) {
    yoff = rect.height() - height;
  } else if (flags & Qt::AlignVCenter) {
    // Rounded in device pixels as the painter rounds it.
    yoff = (rect.height() - height) / 2;
    const qreal s = painter.combinedTransform().m22();
    if (s != 0) yoff = -qRound(-yoff * s) / s;
  }
  if (horizontal == Qt::AlignRight) xoff = rect.width() - width;
  else if (horizontal == Qt::AlignHCenter) xoff = (rect.width() - width) / 2;
  const bool clip = !(flags & Qt::TextDontClip) && (width > rect.width() || height > rect.height());
  if (clip) {
    painter.save();
    painter.setClipRect(rect, Qt::IntersectClip);
  }
  FillLine(painter, layout, rect.topLeft() + QPointF(xoff, yoff));
  if (clip) painter.restore();
}
