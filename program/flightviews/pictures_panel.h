// The photo strip of the "Flight Pictures" panel: the selected photo of the
// current flight large in the middle, its neighbours smaller beside it (or
// above and below in a tall panel). The user drags, clicks or wheels to
// another photo and double-clicks to open it; the flight's cursor and the
// replay clock follow the selected photo, and the strip follows the cursor.
#pragma once

#include <QCursor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QUrl>
#include <QWidget>
#include <functional>

class TFlight;
class TFlightPics;

// Where the photos of a panel of a size go.
struct TPicturesLayout {
  bool Landscape = true;  // neighbours in a row (else in a column)
  QRect Main;             // the selected photo
  QSize Neighbour;        // each neighbour
  int Count = 0;          // neighbours that fit on each side
  // Pixels of one neighbour along the main axis.
  int Step() const noexcept { return Landscape ? Neighbour.width() : Neighbour.height(); }
  // The rectangle of the photo at an offset from the selected one (0 the
  // selected one, -1 the one before ...).
  QRect At(int offset) const noexcept;
  static TPicturesLayout Of(QSize size) noexcept;
};

// How a preview fills a photo rectangle of aspect 1.5: the part of the
// preview drawn, where it goes, and whether the rectangle is black first.
struct TPictureCrop {
  QRectF Source, Target;
  bool Black = false;
  static TPictureCrop Of(QSize preview, const QRect& target) noexcept;
};

class TPicturesPanelContainer {
 public:
  static constexpr int NoPhoto = -16384;

  // image: the control drawn into (not owned).
  explicit TPicturesPanelContainer(QWidget* image);

  // The flight whose photos are shown (null: none).
  void SetFlight(TFlight* flight);
  TFlight* Flight() const noexcept { return FFlight; }
  // Draws the strip; without pictures only the frames.
  void Paint(bool drawPictures);
  // The bitmap grows to the control's size (never shrinks) and is painted.
  void Resize();
  const QImage& Bitmap() const noexcept { return FBitmap; }
  TPicturesLayout Layout() const noexcept { return TPicturesLayout::Of(FImage ? FImage->size() : QSize()); }

  void MouseDown(QPoint p);
  void MouseMove(QPoint p, bool buttonHeld);
  void MouseUp(QPoint p);
  void DblClick(QPoint p);
  // One photo on (direction <= 0) or back (> 0), sliding in 10 (fast) or 50 frames.
  void StepPicture(int direction, bool& done, bool fast);
  // The flight's cursor and the replay clock go to the selected photo.
  void GoToPicture();
  // Scrolls to the photo taken last at or before the fix.
  void FollowFix(int fixIndex);

  int Selected() const;
  void SetSelected(int index);
  int HoverOffset() const noexcept { return FHover; }
  double Progress() const noexcept { return FProgress; }
  bool Edge() const noexcept { return FEdge; }
  bool Dragging() const noexcept { return FArmed; }
  // Set when the panel itself moved the flight's cursor; the views that
  // call FollowFix clear it.
  bool OwnMove = false;

  // The program around the strip; every member may be empty.
  struct THooks {
    std::function<bool()> AniPlaying;
    std::function<void(int mode)> SetAniMode;
    // The replay clock to a fix time (s, the flight's time base not yet taken off).
    std::function<void(const TFlight& flight, int tsec)> SetAniClock;
    std::function<void(const QUrl& url)> OpenUrl;
    std::function<void(const QCursor& cursor)> SetCursor;
    // After each change of the selection (tests).
    std::function<void(int index)> OnSelect;
    int FrameDelayMs = 8;  // pause between two sliding frames
    // Whether the flight shown is still open (null: always); a closed one is let go.
    std::function<bool(const TFlight* flight)> FlightOpen;
  };
  THooks Hooks;

 private:
  TFlightPics* Pics() const;
  int PhotoCount() const;
  int Main(QPoint p) const noexcept;
  int HoverAt(QPoint p) const;
  void DrawPicture(QPainter& canvas, int index, const QRect& rect, bool drawPictures);
  // One frame between the places before and after a move of one photo
  // (direction +1: the strip moves towards the next photo).
  void SlideFrame(double progress, int direction);
  void Slide(int direction, int frames);
  void Select(int index);

  QWidget* FImage;
  TFlight* FFlight = nullptr;
  QImage FBitmap;
  bool FArmed = false, FMoved = false, FEdge = false, FSkipPress = false;
  QPoint FPress, FLast;
  int FSelAtPress = 0;
  double FProgress = 0;
  int FHover = NoPhoto;
};

// The panel's image control: shows the container's bitmap and hands it the
// mouse; the wheel goes to OnWheel.
class TPicturesPanelImage : public QWidget {
  Q_OBJECT
 public:
  explicit TPicturesPanelImage(QWidget* parent = nullptr);
  TPicturesPanelContainer& Container() noexcept { return FContainer; }
  std::function<void(int delta)> OnWheel;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;

 private:
  TPicturesPanelContainer FContainer;
};
