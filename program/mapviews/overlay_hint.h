// The information box drawn on a map over a geographic anchor: a
// semi-transparent panel with a title strip, text lines, picture strips that
// page with arrows, and map thumbnails. It is no window: the map window
// paints it after the map and forwards mouse moves and clicks to it.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "mapviews/map_layers.h"

class QPainter;
class QTimer;

// A picture strip: the pictures of a file list, one shown at a time.
class TOverlayHintThumbsObject {
 public:
  // Each name, or else the name inside pictureFolder, loaded at widthPx with
  // the height in proportion; names that do not load are skipped.
  TOverlayHintThumbsObject(const QStringList& fileNames, int widthPx, const QString& pictureFolder);
  // One picture without a file.
  explicit TOverlayHintThumbsObject(QImage bitmap);

  bool HasBitmaps() const noexcept { return !FBitmaps.empty(); }
  bool HasFileNames() const noexcept { return !FFileNames.isEmpty(); }
  int Count() const noexcept { return static_cast<int>(FBitmaps.size()); }
  int Index() const noexcept { return FIndex; }  // -1 without pictures
  const QImage* Current() const noexcept;
  QString CurrentFile() const;  // the file of the picture shown, empty for none
  QSize MaxSize() const noexcept;
  void Next() noexcept;
  void Previous() noexcept;

 private:
  std::vector<QImage> FBitmaps;
  QStringList FFiles;      // the file of each picture
  QStringList FFileNames;  // the list the strip was built from
  int FIndex = -1;
};

struct TOverlayHintItem {
  QString Text;                   // the line's text, "THUMB:" or "MAP:"
  const void* Object = nullptr;   // what the line describes (not owned)
  std::unique_ptr<TOverlayHintThumbsObject> Thumbs;  // "THUMB:" lines
  bool HasMap = false;            // "MAP:" line not yet turned into a picture
  double MapLat = 0, MapLon = 0;  // rad
  QFont Font1, Font2;             // normal and highlighted
  QColor Brush1, Brush2;          // normal and highlighted
  QRect Rect;                     // pixels, on the canvas
  bool Highlighted = false;
  int ParentIndex = -1;           // -1: a top-level line
};

// What a mouse move over the hint found.
struct THintMouseState {
  const void* Object = nullptr;  // of the hovered line
  bool OverNext = false;         // right third of a strip with several pictures
  bool OverPrevious = false;     // left third of such a strip
  bool OverBox = false;
  bool OverItem = false;         // a line or the close button
};

class TOverlayHint {
 public:
  // Pixels of the title strip, the border around lines and below them.
  static constexpr int kTitleHeight = 11;
  static constexpr int kSideMargin = 12;
  static constexpr int kBottomMargin = 6;

  explicit TOverlayHint(bool hasCloseButton = false);
  ~TOverlayHint();
  TOverlayHint(const TOverlayHint&) = delete;
  TOverlayHint& operator=(const TOverlayHint&) = delete;

  std::function<void(TOverlayHint*)> OnChange;
  std::function<void(TOverlayHint*)> OnTimer;
  // A map picture of the pixel width at a position; a null image for none.
  std::function<QImage(int widthPx, double latRad, double lonRad)> OnMapThumbnail;
  QString PictureFolder;
  bool OpenOnClick = true;

  void Clear();
  // The new line's index, or -1 for a picture list of which nothing loads.
  // A "THUMB:" text takes fileNames as its pictures.
  int AddItem(const QString& text, const QColor& colour1, int parentIndex, const void* object, bool bold2,
              bool bold1, const QColor& colour2, const QStringList& fileNames = {});
  // A top-level line in one colour.
  int AddText(const QString& text, const QColor& colour, const void* object, bool bold);
  // The pictures of a ";"-separated list as a strip.
  int AddPictures(const QString& fileList);
  // A map thumbnail of the position, made when the hint is painted.
  void AddMap(double latRad, double lonRad);
  void SetAnchor(double latRad, double lonRad) noexcept;
  bool HasAnchor() const noexcept { return FAnchored; }
  void StartShowTimer(int ms);
  bool TimerActive() const;
  // Stops the timer; with clear, empties the hint and reports the change
  // when it was visible (it had lines and no pending timer).
  void Hide(bool clear);
  void Paint(QPainter& canvas, const QRect& bounds, const TMapTransformNumbers& view);
  THintMouseState MouseMove(QPoint point);
  // The clicked line's object (nullptr for none).
  const void* MouseUp(QPoint point);
  void ClearHighlight();

  int Count() const noexcept { return static_cast<int>(FItems.size()); }
  const TOverlayHintItem& Item(int i) const { return FItems[static_cast<size_t>(i)]; }
  bool Shown() const noexcept { return FShown; }
  QRect BoxRect() const noexcept { return FBox; }
  QRect CloseRect() const noexcept { return FCloseRect; }

 private:
  void UpdateLayout();
  void PlaceLines();
  void Changed();

  std::vector<TOverlayHintItem> FItems;
  QRect FBox;  // position and size on the canvas
  QRect FCloseRect;
  double FAnchorLat = 0, FAnchorLon = 0;  // rad
  bool FAnchored = false;
  bool FCloseHovered = false;
  bool FShown = false;
  bool FHasCloseButton;
  std::unique_ptr<QTimer> FTimer;
};
