/*
 * Implements a delayed hint. ActivateHint only stores the place and text and arms the timer, and
 * the first tick shows the text hint. Later ticks are counted. Once the count passes the timeout,
 * the window closes when there are no pages, or else switches to picture mode, stops the timer and
 * repaints with the first page. NextPage and PrevPage then move between pages, and paintEvent
 * resizes the window so the page fits below the text.
 */
#include "widgets/picture_hint_window.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPolygon>

#include "core/app_paths.h"

namespace {

// The page arrow of size d with its tip d to the left (dir -1) or right (+1) of x.
QPolygon Arrow(int x, int y, int d, int dir) {
  // For d = 20, dir +1 at x = 0: a shaft of half-height 5 runs from 0 to 10, then a head of
  // half-height 10 ends at x = 20.
  const int q = d / 4, h = d / 2;
  return QPolygon({QPoint(x, y + q), QPoint(x + dir * h, y + q), QPoint(x + dir * h, y + h), QPoint(x + dir * d, y),
                   QPoint(x + dir * h, y - h), QPoint(x + dir * h, y - q), QPoint(x, y - q)});
}

}  // namespace

// A null timer is replaced by a Qt timer, created disabled with a 200 ms interval.
TMyHintWindow::TMyHintWindow(QWidget* parent, std::unique_ptr<IIntervalTimer> timer,
                             std::function<int()> timeoutTicks)
    : TShadowedHintWindow(parent),
      FTimer(timer ? std::move(timer) : std::make_unique<TQtIntervalTimer>()),
      FTimeoutTicks(std::move(timeoutTicks)) {
  FTimer->SetInterval(200);
  FTimer->SetEnabled(false);
  FTimer->OnTimer = [this] { Tick(); };
}

void TMyHintWindow::ActivateHint(const QRect& rect, const QString& hint) {
  FHintRect = rect;
  FHintText = hint;
  FTimer->SetEnabled(false);
  FTimer->SetEnabled(true);
}

void TMyHintWindow::Tick() {
  if (!FShown) {
    TShadowedHintWindow::ActivateHint(FHintRect, FHintText);
    FTicks = 0;
    FShown = true;
    FPictureMode = false;
  } else if (FTicks > (FTimeoutTicks ? FTimeoutTicks() : 10)) {
    if (FPages.isEmpty()) {
      CancelHint();
      return;
    }
    if (!FPictureMode) {
      // The timer stops in picture mode, so the page stays until CancelHint.
      FTimer->SetEnabled(false);
      FPage = 0;
      FPictureMode = true;
      update();
    }
  }
  ++FTicks;
}

void TMyHintWindow::CancelHint() {
  FTimer->SetEnabled(false);
  FShown = false;
  FPictureMode = false;
  FPage = 0;
  FPages.clear();
  ReleaseHint();
}

bool TMyHintWindow::NextPage() {
  // The pages stop at both ends instead of wrapping.
  if (!FPictureMode || FPage + 1 >= FPages.size()) return false;
  ++FPage;
  update();
  return true;
}

bool TMyHintWindow::PrevPage() {
  if (!FPictureMode || FPages.isEmpty() || FPage <= 0) return false;
  --FPage;
  update();
  return true;
}

bool TMyHintWindow::IsHintMsg(bool wheel, const QPoint& globalPos) const {
  if (!FShown || wheel) return false;
  const QRect r = geometry();
  const bool inside = globalPos.x() >= r.left() && globalPos.x() <= r.left() + r.width() &&
                      globalPos.y() >= r.top() && globalPos.y() <= r.top() + r.height();
  return !inside;
}

// Names that are not absolute paths are taken from the pictures folder; an index out of range
// gives an empty name.
QString TMyHintWindow::PagePath(int index) const {
  const QString name = FPages.value(index);
  return QDir::isAbsolutePath(name) ? name : GetPicsDir() + QLatin1Char('/') + name;
}

void TMyHintWindow::paintEvent(QPaintEvent* e) {
  TShadowedHintWindow::paintEvent(e);
  if (!FPictureMode || FPages.isEmpty()) return;
  // The window is made 150 pixels wider than the hint rectangle. The page is scaled to that width
  // and drawn below the text, and the height grows to page plus text.
  const int wanted = FHintRect.width() + 150;
  if (width() != wanted) resize(wanted, height());
  QImage picture(PagePath(FPage));
  QPainter p(this);
  if (!picture.isNull()) {
    picture = picture.scaledToWidth(width(), Qt::SmoothTransformation);
    const int h = picture.height() + FHintRect.height();
    if (height() != h) resize(width(), h);
    p.drawImage(std::max(0, (width() - picture.width()) / 2), FHintRect.height(), picture);
  }
  const auto drawArrow = [&](const QPolygon& arrow, bool usable) {
    p.setBrush(usable ? QColor(0xC0, 0xDC, 0xC0) : palette().color(QPalette::Light));
    p.setPen(usable ? QColor(0x80, 0x80, 0x80) : QColor(0xC0, 0xC0, 0xC0));
    p.drawPolygon(arrow);
  };
  // The tips lie at width() - 80 and width() - 20. An arrow is drawn greyed when there is no page
  // in its direction.
  drawArrow(Arrow(width() - 60, 25, 20, -1), FPage > 0);
  drawArrow(Arrow(width() - 40, 25, 20, +1), FPage + 1 < FPages.size());
}
