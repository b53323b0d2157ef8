#include "shell/app_hints.h"

#include <QApplication>
#include <QCursor>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QWheelEvent>
#include <QWidget>

#include "widgets/picture_hint_window.h"

TAppHints::TAppHints(TMyHintWindow* hint, QObject* parent) : QObject(parent), FHint(hint) {
  qApp->installEventFilter(this);
}

TAppHints::~TAppHints() { qApp->removeEventFilter(this); }

bool TAppHints::eventFilter(QObject* watched, QEvent* e) {
  if (!FHint || watched == FHint) return false;
  switch (e->type()) {
    case QEvent::ToolTip: {
      auto* widget = qobject_cast<QWidget*>(watched);
      if (!widget) return false;
      const QString text = widget->toolTip();
      if (text.isEmpty()) {
        // Qt asks the parents next; the armed hint of another widget ends.
        if (FHinted && FHinted != watched) FHint->CancelHint();
        return false;
      }
      const QPoint at = static_cast<QHelpEvent*>(e)->globalPos();
      const QScreen* screen = widget->screen();
      const int maxWidth = screen ? std::max(screen->availableGeometry().width() / 3, 100) : 400;
      QRect rect = FHint->CalcHintRect(maxWidth, text);
      // Below the pointer, like the platform's own tool tips.
      rect.moveTopLeft(at + QPoint(0, 20));
      FHint->ActivateHint(rect, text);
      FHinted = watched;
      return true;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
      const QPoint at = static_cast<QMouseEvent*>(e)->globalPosition().toPoint();
      if (FHint->IsHintMsg(false, at) || (!FHint->Shown() && FHinted)) FHint->CancelHint();
      return false;
    }
    case QEvent::KeyPress:
      if (FHint->IsHintMsg(false, QCursor::pos()) || (!FHint->Shown() && FHinted)) FHint->CancelHint();
      return false;
    case QEvent::Leave:
      // Leaving the hinted item ends its hint, unless the pointer went onto
      // the hint itself (a picture hint is looked at, paged with the wheel).
      if (watched == FHinted && !FHint->geometry().contains(QCursor::pos())) {
        FHint->CancelHint();
        FHinted = nullptr;
      }
      return false;
    default: return false;
  }
}
