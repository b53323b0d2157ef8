/*
 * Turns a top-level widget into a frameless window the size of a picture, draws the picture under
 * the widget's own painting, and lets a left press drag the window. The constructor remembers the
 * flags, size and mask that Restore gives back. Without a window every call does nothing.
 */
#include "widgets/form_shaper.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

// The form is the parent, so the shaper is deleted with it.
TFormShaper::TFormShaper(QWidget* form) : QObject(form) {
  if (form == nullptr || !form->isWindow()) return;
  FForm = form;
  FSavedFlags = form->windowFlags();
  FSavedSize = form->size();
  FSavedMask = form->mask();
  form->installEventFilter(this);
}

TFormShaper::~TFormShaper() {
  if (!FForm) return;
  FForm->removeEventFilter(this);
  // The form is restored only if a picture is still set.
  if (!FBitmap.isNull()) Restore();
}

void TFormShaper::SetBkgndBitmap(const QPixmap& bitmap) {
  FBitmap = bitmap;
  Apply();
}

void TFormShaper::SetFlags(Qt::WindowFlags flags) {
  if (FForm->windowFlags() == flags) return;
  // Changing the flags hides a shown window.
  const bool shown = FForm->isVisible();
  FForm->setWindowFlags(flags);
  // setWindowFlags hides a shown window, so it is shown again.
  if (shown) FForm->show();
}

void TFormShaper::Restore() {
  SetFlags(FSavedFlags);
  FForm->resize(FSavedSize);
  if (FSavedMask.isEmpty())
    FForm->clearMask();
  else
    FForm->setMask(FSavedMask);
  FForm->update();
}

void TFormShaper::Apply() {
  if (!FForm) return;
  if (FBitmap.isNull()) {
    Restore();
    return;
  }
  SetFlags(FSavedFlags | Qt::FramelessWindowHint);
  FForm->resize(FBitmap.size());
  // The mask limits the window's shape to the picture's rectangle.
  FForm->setMask(QRegion(QRect(QPoint(0, 0), FBitmap.size())));
  FForm->update();
}

bool TFormShaper::eventFilter(QObject* watched, QEvent* e) {
  if (watched != FForm || FBitmap.isNull()) return QObject::eventFilter(watched, e);
  switch (e->type()) {
    case QEvent::Paint: {
      // The picture is the form's background; its own painting comes on top.
      QPainter p(FForm);
      p.drawPixmap(0, 0, FBitmap);
      // false lets the form paint itself over the picture.
      return false;
    }
    case QEvent::MouseButtonPress: {
      auto* me = static_cast<QMouseEvent*>(e);
      if (me->button() != Qt::LeftButton) break;
      // The window manager moves the window; where it cannot, we follow the mouse.
      QWindow* handle = FForm->windowHandle();
      // The press is taken even when the system move starts; only then is the manual drag skipped.
      FDragging = !(handle && handle->startSystemMove());
      FDragOffset = me->globalPosition().toPoint() - FForm->frameGeometry().topLeft();
      return true;
    }
    case QEvent::MouseMove: {
      auto* me = static_cast<QMouseEvent*>(e);
      if (!FDragging || !(me->buttons() & Qt::LeftButton)) break;
      FForm->move(me->globalPosition().toPoint() - FDragOffset);
      return true;
    }
    case QEvent::MouseButtonRelease:
      if (!FDragging) break;
      FDragging = false;
      return true;
    default:
      break;
  }
  return QObject::eventFilter(watched, e);
}
