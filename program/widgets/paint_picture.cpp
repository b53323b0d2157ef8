#include "widgets/paint_picture.h"

#include <QPaintEvent>
#include <QPainter>

TPaintPic::TPaintPic(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

void TPaintPic::Renew() {
  IgnorePaint = false;
  FImageValid = false;
  update();
}

void TPaintPic::paintEvent(QPaintEvent* e) {
  if (IgnorePaint) return;
  FClipPos = e->rect();
  if (size() != FLastSize) {
    FImageValid = false;
    FLastSize = size();
  }
  QPainter screen(this);
  const bool restorable = FImageValid && !ForceRenew && FSavedImageRect.contains(FClipPos.topLeft()) &&
                          FSavedImageRect.contains(FClipPos.bottomRight());
  if (!restorable) {
    // The saved image is kept in control coordinates from the control's own
    // corner, wherever the control sits in its parent; a new one holds it all.
    if (!FImageValid) {
      FClipPos = rect();
      FImage = QImage(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
      FSavedImageRect = QRect(QPoint(0, 0), size());
    }
    QPainter p(&FImage);
    p.setClipRect(FClipPos);
    p.fillRect(FClipPos, palette().color(QPalette::Window));
    p.setFont(font());
    p.setPen(palette().color(QPalette::WindowText));
    FCanvas = &p;
    if (OnPaint) OnPaint(this);
    FCanvas = nullptr;
    FImageValid = true;
  }
  screen.drawImage(e->rect(), FImage, e->rect());
  FCanvas = &screen;
  if (OnPaintAfter) OnPaintAfter(this);
  FCanvas = nullptr;
}
