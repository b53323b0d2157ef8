#include "mapviews/overlay_hint.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QTimer>
#include <QUrl>
#include <cmath>

#include "core/image_utils.h"
#include "planning/pics_dir.h"

namespace {

constexpr int kDefaultStripWidth = 200;  // pixels, a strip in an empty box
const QString kThumbMark = QStringLiteral("THUMB:");
const QString kMapMark = QStringLiteral("MAP:");

QFont HintFont(bool bold) {
  QFont f(QStringLiteral("Tahoma"));
  f.setPointSize(8);
  f.setBold(bold);
  return f;
}

// The file, else the same name inside the folder; empty when neither exists.
QString ExistingFile(const QString& name, const QString& folder) {
  if (!name.isEmpty() && QFileInfo::exists(name)) return name;
  if (!folder.isEmpty()) {
    const QString inFolder = QDir(folder).filePath(name);
    if (QFileInfo::exists(inFolder)) return inFolder;
  }
  return {};
}

}  // namespace

// --- Picture strip

TOverlayHintThumbsObject::TOverlayHintThumbsObject(const QStringList& fileNames, int widthPx,
                                                   const QString& pictureFolder)
    : FFileNames(fileNames) {
  for (const QString& name : fileNames) {
    const QString file = ExistingFile(name.trimmed(), pictureFolder);
    if (file.isEmpty()) continue;
    QImage bitmap = LoadGraphicWidth(file, widthPx);
    if (bitmap.isNull()) continue;
    FBitmaps.push_back(std::move(bitmap));
    FFiles.append(file);
  }
  if (!FBitmaps.empty()) FIndex = 0;
}

TOverlayHintThumbsObject::TOverlayHintThumbsObject(QImage bitmap) {
  if (bitmap.isNull()) return;
  FBitmaps.push_back(std::move(bitmap));
  FFiles.append(QString());
  FIndex = 0;
}

const QImage* TOverlayHintThumbsObject::Current() const noexcept {
  return FIndex >= 0 ? &FBitmaps[static_cast<size_t>(FIndex)] : nullptr;
}

QString TOverlayHintThumbsObject::CurrentFile() const { return FIndex >= 0 ? FFiles[FIndex] : QString(); }

QSize TOverlayHintThumbsObject::MaxSize() const noexcept {
  QSize size(0, 0);
  for (const QImage& b : FBitmaps) size = size.expandedTo(b.size());
  return size;
}

void TOverlayHintThumbsObject::Next() noexcept {
  if (Count() > 0) FIndex = (FIndex + 1) % Count();
}

void TOverlayHintThumbsObject::Previous() noexcept {
  if (Count() > 0) FIndex = (FIndex + Count() - 1) % Count();
}

// --- Hint

TOverlayHint::TOverlayHint(bool hasCloseButton) : FHasCloseButton(hasCloseButton), FTimer(new QTimer) {
  FTimer->setSingleShot(true);
  QObject::connect(FTimer.get(), &QTimer::timeout, [this] {
    if (OnTimer) OnTimer(this);
  });
}

TOverlayHint::~TOverlayHint() = default;

void TOverlayHint::Clear() {
  FItems.clear();
  FShown = false;
  UpdateLayout();
}

int TOverlayHint::AddItem(const QString& text, const QColor& colour1, int parentIndex, const void* object,
                          bool bold2, bool bold1, const QColor& colour2, const QStringList& fileNames) {
  TOverlayHintItem item;
  item.Text = text;
  item.Object = object;
  item.Font1 = HintFont(bold1);
  item.Font2 = HintFont(bold2);
  item.Brush1 = colour1;
  item.Brush2 = colour2;
  item.ParentIndex = parentIndex;
  if (text.startsWith(kThumbMark)) {
    const int width = FBox.width() > kSideMargin ? FBox.width() - kSideMargin : kDefaultStripWidth;
    auto strip = std::make_unique<TOverlayHintThumbsObject>(fileNames, width, PictureFolder);
    if (!strip->HasBitmaps()) return -1;
    item.Rect.setSize(strip->MaxSize());
    item.Thumbs = std::move(strip);
  } else {
    const QSizeF size = QFontMetricsF(item.Font1).size(0, text);
    item.Rect.setSize(QSize(static_cast<int>(std::lround(size.width())), static_cast<int>(std::lround(size.height()))));
  }
  FItems.push_back(std::move(item));
  UpdateLayout();
  return Count() - 1;
}

int TOverlayHint::AddText(const QString& text, const QColor& colour, const void* object, bool bold) {
  return AddItem(text, colour, -1, object, bold, bold, colour);
}

int TOverlayHint::AddPictures(const QString& fileList) {
  return AddItem(kThumbMark, Qt::black, -1, nullptr, false, false, Qt::black,
                 fileList.split(QLatin1Char(';'), Qt::SkipEmptyParts));
}

void TOverlayHint::AddMap(double latRad, double lonRad) {
  TOverlayHintItem item;
  item.Text = kMapMark;
  item.HasMap = true;
  item.MapLat = latRad;
  item.MapLon = lonRad;
  item.Font1 = item.Font2 = HintFont(false);
  item.Brush1 = item.Brush2 = Qt::black;
  FItems.push_back(std::move(item));
  UpdateLayout();
}

void TOverlayHint::SetAnchor(double latRad, double lonRad) noexcept {
  FAnchorLat = latRad;
  FAnchorLon = lonRad;
  FAnchored = true;
}

void TOverlayHint::StartShowTimer(int ms) {
  FTimer->setInterval(ms);
  FTimer->start();
}

bool TOverlayHint::TimerActive() const { return FTimer->isActive(); }

void TOverlayHint::Hide(bool clear) {
  const bool wasPending = FTimer->isActive();
  FTimer->stop();
  if (!clear) return;
  const bool hadItems = !FItems.empty();
  Clear();
  if (hadItems && !wasPending) Changed();
}

void TOverlayHint::UpdateLayout() {
  int height = kTitleHeight, width = 0;
  for (const TOverlayHintItem& item : FItems) {
    height += item.Rect.height();
    width = std::max(width, item.Rect.width());
  }
  width += kSideMargin;
  for (TOverlayHintItem& item : FItems) item.Rect.setWidth(width - kSideMargin);
  FBox.setSize(QSize(width, height + kBottomMargin));
}

void TOverlayHint::PlaceLines() {
  int y = FBox.top() + kTitleHeight;
  for (TOverlayHintItem& item : FItems) {
    item.Rect.moveTopLeft(QPoint(FBox.left() + kSideMargin / 2, y));
    y += item.Rect.height();
  }
  const int right = FBox.left() + FBox.width();
  const int r = static_cast<int>(std::lround(right - 7.777));
  FCloseRect = QRect(QPoint(r - 2, FBox.top() + 2),
                     QPoint(right - 2, static_cast<int>(std::lround(FBox.top() + 7.777)) + 2));
}

void TOverlayHint::Paint(QPainter& canvas, const QRect& bounds, const TMapTransformNumbers& view) {
  if (FItems.empty()) return;
  if (OnMapThumbnail) {
    bool relayout = false;
    for (TOverlayHintItem& item : FItems) {
      if (!item.HasMap) continue;
      QImage bitmap = OnMapThumbnail(std::max(FBox.width() - kSideMargin, 1), item.MapLat, item.MapLon);
      if (bitmap.isNull()) continue;
      item.HasMap = false;
      item.Text = kThumbMark;
      item.Rect.setSize(bitmap.size());
      item.Thumbs = std::make_unique<TOverlayHintThumbsObject>(std::move(bitmap));
      relayout = true;
    }
    if (relayout) UpdateLayout();
  }
  if (FAnchored) {
    FBox.moveTopLeft(QPoint(static_cast<int>(std::lround(view.X(FAnchorLon))),
                            static_cast<int>(std::lround(view.Y(FAnchorLat)))));
  }
  if (FBox.top() + FBox.height() + kBottomMargin > bounds.height())
    FBox.moveTop(bounds.height() - FBox.height() - kBottomMargin);
  if (FBox.left() + FBox.width() + kBottomMargin > bounds.width())
    FBox.moveLeft(bounds.width() - FBox.width() - kBottomMargin);
  PlaceLines();

  canvas.save();
  canvas.setRenderHint(QPainter::Antialiasing, true);
  canvas.setRenderHint(QPainter::TextAntialiasing, true);
  canvas.setRenderHint(QPainter::SmoothPixmapTransform, true);
  canvas.setPen(Qt::NoPen);
  const QRect strip(FBox.left(), FBox.top(), FBox.width(), kTitleHeight);
  QLinearGradient gradient(0, FBox.top() - 1, 0, FBox.top() + kTitleHeight);
  gradient.setColorAt(0, QColor(255, 255, 255, 189));
  gradient.setColorAt(1, QColor(128, 128, 128, 255));
  canvas.fillRect(strip, gradient);
  canvas.fillRect(QRect(FBox.left(), FBox.top() + kTitleHeight, FBox.width(), FBox.height() - kTitleHeight),
                  QColor(255, 255, 255, 189));
  if (FHasCloseButton) {
    canvas.setBrush(FCloseHovered ? QColor(Qt::red) : QColor(32, 32, 32));
    canvas.drawEllipse(FCloseRect);
  }
  for (const TOverlayHintItem& item : FItems) {
    if (item.Thumbs) {
      if (const QImage* bitmap = item.Thumbs->Current()) canvas.drawImage(item.Rect.topLeft() + QPoint(0, 2), *bitmap);
      continue;
    }
    if (item.HasMap) continue;
    const TOverlayHintItem& colours =
        item.ParentIndex >= 0 && item.ParentIndex < Count() ? FItems[static_cast<size_t>(item.ParentIndex)] : item;
    canvas.setFont(item.Highlighted ? item.Font2 : item.Font1);
    canvas.setPen(item.Highlighted ? colours.Brush2 : colours.Brush1);
    canvas.drawText(item.Rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, item.Text);
  }
  canvas.restore();
  FShown = true;
}

THintMouseState TOverlayHint::MouseMove(QPoint point) {
  THintMouseState state;
  bool changed = false;
  const bool closeHovered = FHasCloseButton && FCloseRect.contains(point);
  if (closeHovered != FCloseHovered) {
    FCloseHovered = closeHovered;
    changed = true;
  }
  state.OverBox = !FItems.empty() && FBox.contains(point);
  state.OverItem = closeHovered;
  if (state.OverBox) {
    std::vector<bool> hot(FItems.size(), false);
    for (size_t i = 0; i < FItems.size(); ++i) {
      const TOverlayHintItem& item = FItems[i];
      if (!item.Rect.contains(point)) continue;
      hot[i] = true;
      if (item.ParentIndex >= 0 && item.ParentIndex < Count()) hot[static_cast<size_t>(item.ParentIndex)] = true;
      state.Object = item.Object;
      state.OverItem = true;
      if (item.Thumbs && item.Thumbs->Count() > 1) {
        const int third = item.Rect.width() / 3;
        state.OverPrevious = point.x() < item.Rect.left() + third;
        state.OverNext = point.x() >= item.Rect.left() + item.Rect.width() - third;
      }
    }
    for (size_t i = 0; i < FItems.size(); ++i) {
      const int parent = FItems[i].ParentIndex;
      if (parent >= 0 && parent < Count()) hot[i] = hot[static_cast<size_t>(parent)];
    }
    for (size_t i = 0; i < FItems.size(); ++i) {
      if (FItems[i].Highlighted == hot[i]) continue;
      FItems[i].Highlighted = hot[i];
      changed = true;
    }
  }
  if (changed) Changed();
  return state;
}

const void* TOverlayHint::MouseUp(QPoint point) {
  if (FHasCloseButton && FCloseRect.contains(point) && !FItems.empty()) {
    Clear();
    Changed();
    return nullptr;
  }
  if (FItems.empty() || !FBox.contains(point)) return nullptr;
  const void* clicked = nullptr;
  bool changed = false;
  QString openFile;
  for (TOverlayHintItem& item : FItems) {
    if (!item.Rect.contains(point)) continue;
    clicked = item.Object;
    if (!item.Thumbs) continue;
    bool onArrow = false;
    if (item.Thumbs->Count() > 1) {
      const int third = item.Rect.width() / 3;
      if (point.x() < item.Rect.left() + third) {
        item.Thumbs->Previous();
        onArrow = changed = true;
      } else if (point.x() >= item.Rect.left() + item.Rect.width() - third) {
        item.Thumbs->Next();
        onArrow = changed = true;
      }
    }
    if (!onArrow && item.Thumbs->HasFileNames()) openFile = item.Thumbs->CurrentFile();
  }
  if (changed) Changed();
  if (OpenOnClick && !openFile.isEmpty()) {
    // Only a picture of the pictures folder reaches the desktop opener.
    const QString file = PictureToOpen(openFile, PictureFolder);
    if (!file.isEmpty()) QDesktopServices::openUrl(QUrl::fromLocalFile(file));
  }
  return clicked;
}

void TOverlayHint::ClearHighlight() {
  bool changed = false;
  for (TOverlayHintItem& item : FItems) {
    changed = changed || item.Highlighted;
    item.Highlighted = false;
  }
  if (changed) Changed();
}

void TOverlayHint::Changed() {
  if (OnChange) OnChange(this);
}
