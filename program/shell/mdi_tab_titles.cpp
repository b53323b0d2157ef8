#include "shell/mdi_tab_titles.h"

#include <QChildEvent>
#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTabBar>
#include <QTimer>

TMdiTabTitles::TMdiTabTitles(QMdiArea* area) : QObject(area), FArea(area) {
  area->viewport()->installEventFilter(this);
  for (QMdiSubWindow* w : area->subWindowList()) Watch(w);
  connect(area, &QMdiArea::subWindowActivated, this, [this] { Refresh(); });
  Refresh();
}

QString TMdiTabTitles::TabText(const QMdiSubWindow& window) {
  QString title = window.windowTitle();
  // The area's own reading of the modified marker.
  title.replace(QStringLiteral("[*]"), window.isWindowModified() ? QStringLiteral("*") : QString());
  if (title.isEmpty()) title = QMdiArea::tr("(Untitled)");
  return title.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QTabBar* TMdiTabTitles::TabBar() const {
  return FArea->findChild<QTabBar*>(QString(), Qt::FindDirectChildrenOnly);
}

void TMdiTabTitles::Refresh() {
  FPending = false;
  QTabBar* bar = TabBar();
  if (!bar) return;
  // The area keeps its tabs in the order of this list (moving a tab moves its window).
  const QList<QMdiSubWindow*> windows = FArea->subWindowList(QMdiArea::CreationOrder);
  for (QMdiSubWindow* w : windows) Watch(w);
  if (windows.size() != bar->count()) return;
  for (int i = 0; i < bar->count(); ++i) {
    const QString text = TabText(*windows[i]);
    if (bar->tabText(i) != text) bar->setTabText(i, text);
  }
}

void TMdiTabTitles::RefreshLater() {
  if (FPending) return;
  FPending = true;
  QTimer::singleShot(0, this, [this] { Refresh(); });
}

void TMdiTabTitles::Watch(QMdiSubWindow* window) {
  if (window->property("TabTitleWatched").toBool()) return;
  window->setProperty("TabTitleWatched", true);
  window->installEventFilter(this);
  // The signal comes after the area has set the tab from the title.
  connect(window, &QWidget::windowTitleChanged, this, [this] { Refresh(); });
}

bool TMdiTabTitles::eventFilter(QObject* watched, QEvent* e) {
  switch (e->type()) {
    case QEvent::ChildAdded:
    case QEvent::ChildPolished:
      // The area adds the tab after the window is in place.
      if (watched == FArea->viewport())
        if (auto* w = qobject_cast<QMdiSubWindow*>(static_cast<QChildEvent*>(e)->child())) {
          Watch(w);
          RefreshLater();
        }
      break;
    case QEvent::ModifiedChange:
    case QEvent::Show:
      // The area handles these after this filter and sets the tab again.
      if (watched != FArea->viewport()) RefreshLater();
      break;
    default: break;
  }
  return false;
}
