// Waypoints-and-tasks windows over small files made in memory, each in a
// main window of its own (1000 x 700 at 96 ppi; the last one opened is the
// main window the windows reach), with scripted answers.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <QWindow>
#include <memory>
#include <vector>

#include "core/prompt.h"
#include "core/setting.h"
#include "mapviews/list_frames.h"
#include "mapviews/wp_task_win.h"
#include "planning/route.h"
#include "planning/task.h"
#include "planning/waypoint.h"
#include "planning/wp_container.h"
#include "show_exposed.h"
#include "widgets/main_window.h"

namespace wptask_test {

struct TWpDef {
  const char* name;
  double latDeg, lonDeg;
  uint8_t style = 1;
};

// A plain main window that offers its status bar to the windows, as the
// program's main window does.
class THostWindow final : public QMainWindow, public IMainWindow {
 public:
  THostWindow() { FBefore = SetMainWindow(this); }
  ~THostWindow() override {
    if (&MainWindow() == this) SetMainWindow(FBefore);
  }
  QStatusBar* StatusBar() const override { return statusBar(); }

 private:
  IMainWindow* FBefore = nullptr;
};

class WpTaskWinFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    settings.ZoomFixLat = 46.0 * kRad;
    settings.ZoomFixLon = 14.0 * kRad;
    settings.WpSortStyle = 0;
    settings.WpSortDir = 1;
    settings.RteSortStyle = 3;  // by id: tasks stay in the order made
    settings.RteSortDir = 1;
    settings.WpHint = settings.AsHint = false;
    settings.MapMouseMode = 0;
  }
  void TearDown() override {
    // The last window's host was installed last.
    while (!hosts.empty()) hosts.pop_back();
    QApplication::processEvents();
  }

  // A window on a file of the waypoints and the tasks (waypoint indexes of
  // all slots, takeoff and landing included), showing the view.
  TWpTaskWin* Open(const std::vector<TWpDef>& points, const std::vector<std::vector<int>>& tasks, uint8_t view,
                   uint8_t pageKind = 2) {
    auto* wps = new TWpContainer;
    auto* rtes = new TRteContainer(wps);
    TDuplicateMode mode = dmAddAll;
    std::vector<TWp*> added;
    for (const TWpDef& p : points) {
      auto wp = std::make_unique<TWp>();
      wp->Name = QLatin1String(p.name);
      wp->Lat = p.latDeg * kRad;
      wp->Lon = p.lonDeg * kRad;
      wp->Style = p.style;
      added.push_back(wps->AddWp(std::move(wp), mode));
    }
    for (const std::vector<int>& slots : tasks) {
      auto rte = std::make_unique<TRte>(rtes, static_cast<int>(slots.size()));
      for (size_t i = 0; i < slots.size(); ++i) rte->PutPts(static_cast<int>(i), added[static_cast<size_t>(slots[i])]);
      rtes->Add(std::move(rte));
    }
    rtes->RefreshAll();
    settings.WpTskViewStyle = view;
    auto host = std::make_unique<THostWindow>();
    auto* win = new TWpTaskWin(settings, QStringLiteral("/nonexistent/file.qzp"), rtes, wps);
    win->SetPixelsPerInch(96);
    host->setCentralWidget(win);
    host->resize(1000, 700);
    ShowExposed(*host);
    win->SetPageKind(pageKind);
    win->SetView(view);
    QApplication::processEvents();
    hosts.push_back(std::move(host));
    return win;
  }

  static constexpr double kRad = 3.14159265358979323846 / 180;

  TSettingValues settings;
  TScriptedPrompt prompt;
  TPromptScope scope{&prompt};
  std::vector<std::unique_ptr<THostWindow>> hosts;
};

// The route at index as the window would load it.
inline std::unique_ptr<TTask> ContainerTask(TWpTaskWin& w, int index) {
  auto task = std::make_unique<TTask>();
  w.RteContainer()->GetTask(index, task.get(), false);
  return task;
}

}  // namespace wptask_test
