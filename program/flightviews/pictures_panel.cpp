/*
 * Lays out, paints and animates a flight's photo strip. TPicturesLayout places the selected photo
 * and its neighbours for a panel size, and TPictureCrop fits each preview into its rectangle.
 * TPicturesPanelContainer paints them into an off-screen bitmap that TPicturesPanelImage shows.
 * The image control hands mouse events to the container, which turns drags and clicks into slides,
 * a selection stored in the flight's pictures, and moves of the flight's cursor and replay clock
 * through its hooks. FollowFix goes the other way and scrolls the strip to the photo taken last at
 * or before a fix. Paint draws nothing until Resize has created the bitmap.
 */
#include "flightviews/pictures_panel.h"

#include <QCursor>
#include <QDesktopServices>
#include <QMouseEvent>
#include <QPainter>
#include <QThread>
#include <QWheelEvent>
#include <climits>
#include <cmath>

#include "flights/flight.h"
#include "flights/flight_pics.h"

namespace {

// Width over height of the main photo rectangle; a panel wider than this is laid out as landscape.
constexpr double kAspect = 1.5;
const QColor kGreyText(109, 109, 109);
const QColor kButtonFace(240, 240, 240);
const QColor kSilver(192, 192, 192);

}  // namespace

// --- Layout ------------------------------------------------------------------------

TPicturesLayout TPicturesLayout::Of(QSize size) noexcept {
  TPicturesLayout l;
  const int w = size.width(), h = size.height();
  // An empty size gives the default layout: landscape, empty rectangles and no neighbours.
  if (w <= 0 || h <= 0) return l;
  l.Landscape = double(w) / h > kAspect;
  if (l.Landscape) {
    // Example: an 800 x 300 panel gives a main photo 450 wide at x 175, neighbours of 300 x 200,
    // and 175 / 300 = 0 whole neighbours per side.
    const int mw = static_cast<int>(std::lround(h * kAspect));
    l.Main = QRect((w - mw) / 2, 0, mw, h);
    l.Neighbour = QSize(mw * 2 / 3, h * 2 / 3);
    l.Count = l.Neighbour.width() > 0 ? ((w - mw) / 2) / l.Neighbour.width() : 0;
  } else {
    // Tall panel: the main photo takes the full width and is centred vertically; Count is the
    // number of whole neighbours that fit above it.
    const int mh = static_cast<int>(std::lround(w / kAspect));
    l.Main = QRect(0, (h - mh) / 2, w, mh);
    l.Neighbour = QSize(w * 2 / 3, mh * 2 / 3);
    l.Count = l.Neighbour.height() > 0 ? ((h - mh) / 2) / l.Neighbour.height() : 0;
  }
  return l;
}

QRect TPicturesLayout::At(int offset) const noexcept {
  if (offset == 0) return Main;
  const int k = std::abs(offset);
  if (Landscape) {
    const int y = Main.top() + (Main.height() - Neighbour.height()) / 2;
    // Neighbours are centred across the main axis and laid edge to edge outward. Offset -k ends k
    // steps before Main's left; +k starts just past Main's right, which is left + width - 1, hence
    // the +1.
    const int x = offset < 0 ? Main.left() - k * Neighbour.width() : Main.right() + 1 + (k - 1) * Neighbour.width();
    return QRect(QPoint(x, y), Neighbour);
  }
  const int x = Main.left() + (Main.width() - Neighbour.width()) / 2;
  const int y = offset < 0 ? Main.top() - k * Neighbour.height() : Main.bottom() + 1 + (k - 1) * Neighbour.height();
  return QRect(QPoint(x, y), Neighbour);
}

TPictureCrop TPictureCrop::Of(QSize preview, const QRect& target) noexcept {
  TPictureCrop c;
  const double pw = preview.width(), ph = preview.height();
  c.Target = QRectF(target);
  if (pw <= 0 || ph <= 0) return c;
  const double aspect = pw / ph;
  // Wider than the slot: keep the full height and cut equal strips off both sides.
  if (aspect > kAspect) {
    const double sw = ph * kAspect;
    c.Source = QRectF((pw - sw) / 2, 0, sw, ph);
  } else if (aspect <= 1) {
    // Portrait or square: the middle 80 % of its height on black.
    c.Black = true;
    c.Source = QRectF(0, ph * 0.1, pw, ph * 0.8);
    const double dh = target.height();
    // The drawn width keeps the cropped part's aspect at the target's full height and is centred;
    // e.g. a 300 x 400 preview in a 150 high target uses a source 320 high and is drawn 150 * 300
    // / 320 ≈ 140.6 wide.
    const double dw = dh * pw / (ph * 0.8);
    c.Target = QRectF(target.left() + (target.width() - dw) / 2, target.top(), dw, dh);
  } else {
    // Between square and 1.5: keep the full width and cut equal strips off the top and bottom;
    // e.g. 400 x 300 keeps a 266.7 high band from y 16.7.
    const double sh = pw / kAspect;
    c.Source = QRectF(0, (ph - sh) / 2, pw, sh);
  }
  return c;
}

// --- Container ---------------------------------------------------------------------

TPicturesPanelContainer::TPicturesPanelContainer(QWidget* image) : FImage(image) {}

void TPicturesPanelContainer::SetFlight(TFlight* flight) {
  // Setting the same flight again does nothing; a new one drops the hover marker and is painted
  // with pictures.
  if (flight == FFlight) return;
  FFlight = flight;
  FHover = NoPhoto;
  Paint(true);
}

TFlightPics* TPicturesPanelContainer::Pics() const {
  // When FlightOpen reports the flight closed, it is forgotten even from this const method, so
  // every later call sees no flight. The cast yields null when the flight's photos are not a
  // TFlightPics.
  if (FFlight && Hooks.FlightOpen && !Hooks.FlightOpen(FFlight)) const_cast<TPicturesPanelContainer*>(this)->FFlight = nullptr;
  return FFlight ? dynamic_cast<TFlightPics*>(&FFlight->Photos()) : nullptr;
}

int TPicturesPanelContainer::PhotoCount() const {
  TFlightPics* pics = Pics();
  return pics ? pics->Count() : 0;
}

int TPicturesPanelContainer::Selected() const {
  TFlightPics* pics = Pics();
  return pics ? pics->Selected : -1;
}

void TPicturesPanelContainer::SetSelected(int index) {
  if (TFlightPics* pics = Pics()) pics->Selected = index;
}

void TPicturesPanelContainer::Select(int index) {
  TFlightPics* pics = Pics();
  // Only a real change is stored and reported to OnSelect; SetSelected writes without reporting.
  if (!pics || index == pics->Selected) return;
  pics->Selected = index;
  if (Hooks.OnSelect) Hooks.OnSelect(index);
}

int TPicturesPanelContainer::Main(QPoint p) const noexcept { return Layout().Landscape ? p.x() : p.y(); }

void TPicturesPanelContainer::DrawPicture(QPainter& canvas, int index, const QRect& rect, bool drawPictures) {
  TFlightPics* pics = Pics();
  const TFlightPicPtr pic = pics ? pics->At(index) : nullptr;
  // Nothing is drawn when there are no pictures or At gives no photo for the index; otherwise the
  // frame uses the painter's current pen.
  if (!pic) return;
  if (drawPictures) {
    const QImage preview = pic->GetPreview();
    if (!preview.isNull()) {
      const TPictureCrop crop = TPictureCrop::Of(preview.size(), rect);
      if (crop.Black) canvas.fillRect(rect, Qt::black);
      canvas.setRenderHint(QPainter::SmoothPixmapTransform, true);
      canvas.drawImage(crop.Target, preview, crop.Source);
    }
  }
  canvas.setBrush(Qt::NoBrush);
  canvas.drawRect(rect);
}

void TPicturesPanelContainer::Paint(bool drawPictures) {
  if (!FImage || FBitmap.isNull() || FImage->width() <= 0 || FImage->height() <= 0) return;
  QPainter canvas(&FBitmap);
  // Without pictures the background is kept, so only the frames are redrawn over the existing
  // previews; MouseMove moves the hover frame this way.
  if (drawPictures) canvas.fillRect(FBitmap.rect(), kGreyText);
  TFlightPics* pics = Pics();
  if (!pics || pics->Count() == 0) {
    FImage->update();
    return;
  }
  // A negative selection becomes the first photo before drawing.
  if (pics->Selected < 0) pics->Selected = 0;
  const TPicturesLayout l = Layout();
  canvas.setPen(QPen(kButtonFace, 2));
  DrawPicture(canvas, pics->Selected, l.Main, drawPictures);
  // i runs up to Count inclusive, so one more, partly visible neighbour is drawn on each side.
  for (int i = 0; i <= l.Count; ++i) {
    DrawPicture(canvas, pics->Selected - (i + 1), l.At(-(i + 1)), drawPictures);
    DrawPicture(canvas, pics->Selected + (i + 1), l.At(i + 1), drawPictures);
  }
  if (FHover != NoPhoto) {
    // The hovered photo's frame is redrawn in a lighter pen over its normal frame.
    canvas.setPen(QPen(kSilver, 2));
    DrawPicture(canvas, pics->Selected + FHover, l.At(FHover), false);
  }
  FImage->update();
}

void TPicturesPanelContainer::Resize() {
  if (!FImage) return;
  // expandedTo keeps the larger of each dimension, so the bitmap only grows. A grown bitmap starts
  // grey, and Paint(true) redraws it.
  const QSize size = FImage->size().expandedTo(FBitmap.size());
  if (size != FBitmap.size() && !size.isEmpty()) {
    QImage grown(size, QImage::Format_RGB32);
    grown.fill(kGreyText);
    FBitmap = grown;
  }
  Paint(true);
}

void TPicturesPanelContainer::SlideFrame(double progress, int direction) {
  TFlightPics* pics = Pics();
  if (!pics || FBitmap.isNull()) return;
  QPainter canvas(&FBitmap);
  canvas.fillRect(FBitmap.rect(), kGreyText);
  canvas.setPen(QPen(kButtonFace, 2));
  const TPicturesLayout l = Layout();
  // Each photo moves from its place to the place of its neighbour towards
  // the selection's new side.
  for (int offset = -l.Count - 1; offset <= l.Count + 1; ++offset) {
    // With direction +1 the photo at offset 2 moves towards offset 1's place; progress 0.5 puts
    // both its position and its size halfway.
    const QRect from = l.At(offset), to = l.At(offset - direction);
    const auto mix = [progress](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * progress)); };
    const QRect at(QPoint(mix(from.left(), to.left()), mix(from.top(), to.top())),
                   QSize(mix(from.width(), to.width()), mix(from.height(), to.height())));
    DrawPicture(canvas, pics->Selected + offset, at, true);
  }
  if (FImage) {
    // repaint draws at once instead of queuing an update, so each frame is visible before the
    // pause that sets the slide speed.
    FImage->repaint();
    if (Hooks.FrameDelayMs > 0) QThread::msleep(static_cast<unsigned long>(Hooks.FrameDelayMs));
  }
}

void TPicturesPanelContainer::Slide(int direction, int frames) {
  for (int f = 1; f <= frames; ++f) SlideFrame(double(f) / frames, direction);
}

void TPicturesPanelContainer::StepPicture(int direction, bool& done, bool fast) {
  const int n = PhotoCount();
  const int sel = Selected();
  // direction <= 0 selects the next photo and > 0 the previous one. At either end only the repaint
  // happens; done is set in every case.
  const int target = direction <= 0 ? sel + 1 : sel - 1;
  if (n > 0 && target >= 0 && target < n) {
    Slide(target - sel, fast ? 10 : 50);
    Select(target);
  }
  done = true;
  Paint(true);
}

void TPicturesPanelContainer::GoToPicture() {
  TFlightPics* pics = Pics();
  if (!pics) return;
  int fix = -1;
  {
    // Only the fix index is read under the pictures' lock, and the flight is moved after the lock
    // is released.
    QMutexLocker lock(&pics->Lock());
    const TFlightPicPtr pic = pics->At(pics->Selected);
    if (pic) fix = pic->FixIndex;
  }
  if (fix < 0 || fix >= FFlight->Count()) return;
  if (!FFlight) return;
  FFlight->SetCurrentFix(fix);
  // A running replay is switched to mode 1 before its clock is set to the fix's time.
  if (Hooks.AniPlaying && Hooks.AniPlaying() && Hooks.SetAniMode) Hooks.SetAniMode(1);
  if (Hooks.SetAniClock) Hooks.SetAniClock(*FFlight, FFlight->CurrentFix().tsec);
}

int TPicturesPanelContainer::HoverAt(QPoint p) const {
  const TPicturesLayout l = Layout();
  const int n = PhotoCount();
  // Returns the offset from the selection of the photo under p. NoPhoto means empty space, no
  // photos, or an offset past either end.
  if (n == 0 || l.Step() <= 0) return NoPhoto;
  const int mainPos = Main(p);
  const int lo = l.Landscape ? l.Main.left() : l.Main.top();
  const int hi = l.Landscape ? l.Main.right() : l.Main.bottom();
  int offset = NoPhoto;
  if (mainPos >= lo && mainPos <= hi) {
    offset = 0;
  } else {
    const QRect n1 = l.At(1);
    const int cross = l.Landscape ? p.y() : p.x();
    const int crossLo = l.Landscape ? n1.top() : n1.left();
    const int crossHi = l.Landscape ? n1.bottom() : n1.right();
    // Points beside the row of neighbours, such as above or below it in landscape, hit no photo.
    if (cross < crossLo || cross > crossHi) return NoPhoto;
    // Whole steps are counted from Main's edge. With Main from x 175 to 624 and a step of 300, x
    // 100 gives -((175 - 100 - 1) / 300 + 1) = -1, and x 925 gives (925 - 624 - 1) / 300 + 1 = 2.
    offset = mainPos < lo ? -((lo - mainPos - 1) / l.Step() + 1) : (mainPos - hi - 1) / l.Step() + 1;
  }
  const int index = Selected() + offset;
  return index >= 0 && index < n ? offset : NoPhoto;
}

void TPicturesPanelContainer::MouseDown(QPoint p) {
  // DblClick sets FSkipPress, so the first press after a double click starts no drag.
  if (FSkipPress) {
    FSkipPress = false;
    return;
  }
  FArmed = true;
  FMoved = false;
  FEdge = false;
  FProgress = 0;
  FPress = FLast = p;
  FSelAtPress = Selected();
  if (Hooks.SetCursor) Hooks.SetCursor(QCursor(Qt::ClosedHandCursor));
}

void TPicturesPanelContainer::MouseMove(QPoint p, bool buttonHeld) {
  const int hover = HoverAt(p);
  // The hover marker only moves to another photo; leaving all photos keeps the last one marked.
  if (hover != FHover && hover != NoPhoto) {
    FHover = hover;
    Paint(false);
  }
  if (!FArmed || !buttonHeld) {
    if (Hooks.SetCursor) Hooks.SetCursor(QCursor(hover != NoPhoto ? Qt::PointingHandCursor : Qt::ArrowCursor));
    return;
  }
  FMoved = FMoved || p != FPress;
  const TPicturesLayout l = Layout();
  const int step = std::max(l.Step(), 1);
  const int n = PhotoCount();
  // After more than one step along the main axis, the selection moves one photo and the press
  // point restarts there, so a long drag advances photo by photo.
  if (hover != NoPhoto && !FEdge && std::abs(Main(p) - Main(FPress)) > step) {
    const bool towardsSmaller = Main(p) < Main(FPress);
    FPress = p;
    const int target = Selected() + (towardsSmaller ? 1 : -1);
    if (target >= 0 && target < n) Select(target);
  }
  // Fraction of a step dragged since the press point; e.g. 150 px with a 300 px step is 0.5.
  FProgress = std::abs(Main(FPress) - Main(p)) / double(step);
  // Estimates the photo the drag reaches, counted from the selection at the press. More than half
  // a photo past either end pins the slide at half a step and sets FEdge, which blocks further
  // selection moves.
  const double virtualIndex = FSelAtPress + double(Main(FLast) - Main(p)) / step;
  if (virtualIndex < -0.5 || virtualIndex > n - 0.5) {
    FProgress = 0.5;
    FEdge = true;
  } else {
    FEdge = false;
  }
  SlideFrame(std::min(FProgress, 1.0), Main(p) < Main(FPress) ? 1 : -1);
  // The flight's cursor follows the selection during the drag.
  GoToPicture();
}

void TPicturesPanelContainer::MouseUp(QPoint p) {
  if (!FArmed) return;
  FArmed = false;
  if (Hooks.SetCursor) Hooks.SetCursor(QCursor(Qt::ArrowCursor));
  if (FMoved) {
    const int direction = Main(p) < Main(FPress) ? 1 : -1;  // towards the next photo
    // A drag over half a step that is not at an edge finishes its slide and selects the next
    // photo. Otherwise frames run from 100 % down to the dragged fraction and the selection stays.
    if (FProgress > 0.5 && !FEdge) {
      for (int pct = static_cast<int>(FProgress * 100); pct <= 100; ++pct) SlideFrame(pct / 100.0, direction);
      const int target = Selected() + direction;
      if (target >= 0 && target < PhotoCount()) Select(target);
    } else {
      for (int pct = 100; pct >= static_cast<int>(FProgress * 100); --pct) SlideFrame(pct / 100.0, direction);
    }
    Paint(true);
    GoToPicture();
    return;
  }
  // A click without movement slides to the clicked photo one photo at a time, 10 frames each.
  const int offset = HoverAt(p);
  if (offset == NoPhoto) return;
  // Tells the views that call FollowFix that this cursor move comes from the panel.
  OwnMove = true;
  const int target = Selected() + offset;
  for (int k = 0; k < std::abs(offset); ++k) {
    const int sel = Selected();
    Slide(offset > 0 ? 1 : -1, 10);
    Select(sel + (offset > 0 ? 1 : -1));
  }
  Select(target);
  Paint(true);
  GoToPicture();
}

void TPicturesPanelContainer::DblClick(QPoint p) {
  FArmed = false;
  FSkipPress = true;
  if (HoverAt(p) == NoPhoto) return;
  TFlightPics* pics = Pics();
  if (!pics) return;
  QString path;
  {
    QMutexLocker lock(&pics->Lock());
    // Only the stored name's part before the first ';' is made into a path.
    if (const TFlightPicPtr pic = pics->At(pics->Selected)) path = FlightPicPath(pic->FileName.section(u';', 0, 0));
  }
  if (path.isEmpty()) return;
  // Only ever the photo's own file, whatever its name holds.
  const QUrl url = QUrl::fromLocalFile(path);
  // When set, the OpenUrl hook replaces the desktop's default opener.
  if (Hooks.OpenUrl) Hooks.OpenUrl(url); else QDesktopServices::openUrl(url);
}

void TPicturesPanelContainer::FollowFix(int fixIndex) {
  TFlightPics* pics = Pics();
  if (!FFlight || !pics) return;
  const int n = pics->Count();
  const int sel = pics->Selected;
  if (sel < 0 || sel >= n) return;
  int target = -1;
  // The first and last fix map straight to the first and last photo.
  if (fixIndex == 0) {
    target = 0;
  } else if (fixIndex == FFlight->Count() - 1) {
    target = n - 1;
  } else {
    QMutexLocker lock(&pics->Lock());
    const auto& items = pics->Items();
    // Searches down from the selection for a photo at or before the fix, then up from it for one
    // with a smaller gap. Photos with a negative fix index are skipped, so the winner has the
    // largest fix index not past fixIndex.
    int bestDown = -1;
    for (int i = sel; i >= 0; --i) {
      const int f = items[static_cast<size_t>(i)]->FixIndex;
      if (f >= 0 && f <= fixIndex) {
        bestDown = i;
        break;
      }
    }
    int best = bestDown;
    int bestGap = bestDown >= 0 ? fixIndex - items[static_cast<size_t>(bestDown)]->FixIndex : INT_MAX;
    for (int i = sel; i < n; ++i) {
      const int f = items[static_cast<size_t>(i)]->FixIndex;
      if (f < 0 || f > fixIndex) continue;
      if (fixIndex - f < bestGap) {
        bestGap = fixIndex - f;
        best = i;
      }
    }
    target = best;
  }
  if (target < 0 || target == sel) return;
  int k = target - sel;
  const int sign = k > 0 ? 1 : -1;
  // A far jump first stores the old selection in PrevSelected and selects the photo 7 before the
  // target, so at most 7 slides run; e.g. from 0 to 20 it selects 13. The last slide is slow at 50
  // frames.
  if (std::abs(k) > 6) {
    pics->PrevSelected = sel;
    Select(target - 7 * sign);
    k = 7 * sign;
  }
  for (int i = 0; i < std::abs(k); ++i) {
    const bool last = i + 1 == std::abs(k);
    Slide(sign, last ? 50 : 10);
    Select(Selected() + sign);
  }
  Paint(true);
}

// --- Image control -----------------------------------------------------------------

TPicturesPanelImage::TPicturesPanelImage(QWidget* parent) : QWidget(parent), FContainer(this) {
  setObjectName(QStringLiteral("PicturesPanelImage"));
  setMouseTracking(true);
  setMinimumSize(30, 30);
  // The container changes the mouse cursor only through this hook.
  FContainer.Hooks.SetCursor = [this](const QCursor& c) { setCursor(c); };
}

void TPicturesPanelImage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Before the first Resize the bitmap is null, and the control is filled with the strip's grey.
  if (FContainer.Bitmap().isNull())
    p.fillRect(rect(), QColor(109, 109, 109));
  else
    p.drawImage(0, 0, FContainer.Bitmap());
}

void TPicturesPanelImage::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  FContainer.Resize();
}

void TPicturesPanelImage::mousePressEvent(QMouseEvent* e) { FContainer.MouseDown(e->position().toPoint()); }

void TPicturesPanelImage::mouseMoveEvent(QMouseEvent* e) {
  // Only a held left button counts as dragging.
  FContainer.MouseMove(e->position().toPoint(), e->buttons() & Qt::LeftButton);
}

void TPicturesPanelImage::mouseReleaseEvent(QMouseEvent* e) { FContainer.MouseUp(e->position().toPoint()); }

void TPicturesPanelImage::mouseDoubleClickEvent(QMouseEvent* e) { FContainer.DblClick(e->position().toPoint()); }

void TPicturesPanelImage::wheelEvent(QWheelEvent* e) {
  // The vertical wheel delta goes to OnWheel; the event is accepted in every case, so the parent
  // never gets it.
  if (OnWheel) OnWheel(e->angleDelta().y());
  e->accept();
}
