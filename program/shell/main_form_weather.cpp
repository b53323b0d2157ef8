// The download progress of the weather products in the waypoints-and-tasks
// windows and the share-task menu.
#include <QAction>
#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>

#include "mapdata/tile_container.h"
#include "mapviews/map_overlay.h"
#include "mapviews/wp_task_win.h"
#include "mapviews/wx_services.h"
#include "shell/command_modules.h"
#include "shell/main_form.h"
#include "shell/main_form_weather.h"
#include "shell/status_progress.h"

void WxProductProgressToWindows(const QMdiArea& area, TMainMessage message, intptr_t wParam, intptr_t lParam) {
  const int region = static_cast<int>((wParam >> 8) & 0xFF);
  const int day = static_cast<int>((wParam >> 16) & 0xFF);
  const int value = WindProgressValue(static_cast<int>(wParam & 0xFF), lParam);
  for (QMdiSubWindow* sub : area.subWindowList()) {
    auto* w = qobject_cast<TWpTaskWin*>(sub->widget());
    if (!w) continue;
    // A report is only shown; a window that cannot take it misses one step.
    try {
      if (message == UM_WINDPROGRESS)
        w->SetWindProgress(region, day, value);
      else if (message == UM_PFDPROGRESS)
        w->SetDistanceProgress(region, day, value);
      else
        w->PlanDataProgress(region, day, value);
    } catch (...) {
      // the next report shows the progress again
    }
  }
}

QMenu* AddShareTaskMenu(QMenu& menu, std::function<TWpTaskWin*()> active) {
  QMenu* share = menu.addMenu(QCoreApplication::translate("TMainForm", "Task to SD card"));
  share->setObjectName(QStringLiteral("EditShareTask"));
  share->menuAction()->setEnabled(false);
  QObject::connect(&menu, &QMenu::aboutToShow, share, [share, active = std::move(active)] {
    if (TWpTaskWin* w = active ? active() : nullptr) {
      w->SetShareMenu(share);
      w->BuildDriveMenus();
      return;
    }
    share->clear();
    share->setEnabled(false);
    share->menuAction()->setEnabled(false);
  });
  return share;
}
