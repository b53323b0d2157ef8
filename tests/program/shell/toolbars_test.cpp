// The main window's toolbars follow the active child and the user's choice,
// survive a restart, give way to the print preview; its panels dock back
// and keep their size limits.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDockWidget>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QToolBar>

#include "core/prompt.h"
#include "core/setting.h"
#include "flightviews/flight_win.h"
#include "mapviews/wp_task_win.h"
#include "flightviews/instruments.h"
#include "shell/main_command_rules.h"
#include "shell/command_modules.h"
#include "shell/main_form.h"
#include "shell/toolbar_states.h"

namespace {

void Flush() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(ToolbarStates, ContextAndWishTogetherShowAnItem) {
  QTemporaryDir dir;
  QSettings store(dir.filePath("store.ini"), QSettings::IniFormat);
  TToolbarStates bars;
  // Nothing stored: every item is wanted, so the context alone decides.
  bars.Load(store);
  bars.SetContext({});
  EXPECT_TRUE(bars.Visible(tbStandard));
  for (TBarItem i : {tbFlight, tbAnimate, tbTask, tbContest, tbPreview, tbTaskEdit}) EXPECT_FALSE(bars.Visible(i)) << i;
  bars.SetContext({TChildKind::Flight});
  EXPECT_TRUE(bars.Visible(tbFlight));
  EXPECT_TRUE(bars.Visible(tbAnimate));
  // The Optimization panel is never wanted at start.
  EXPECT_FALSE(bars.Visible(tbOptimization));
  bars.SetContext({TChildKind::WpTask});
  EXPECT_TRUE(bars.Visible(tbTask));
  EXPECT_FALSE(bars.Visible(tbWaypoint));  // always hidden
  EXPECT_TRUE(bars.HasContext(tbWaypoint));
  bars.SetContext({TChildKind::Map, false, true, true});
  EXPECT_TRUE(bars.Visible(tbTaskEdit));
  EXPECT_FALSE(bars.Visible(tbTaskInfo));

  // The preview takes the Standard toolbar's place, also when its own was closed.
  bars.SetWanted(tbPreview, false);
  bars.SetContext({TChildKind::Flight, true});
  EXPECT_TRUE(bars.Visible(tbPreview));
  EXPECT_FALSE(bars.Visible(tbStandard));
  EXPECT_FALSE(bars.Visible(tbFlight));

  // One spelling of each value; a mistyped one makes all nine wanted again.
  bars.SetWanted(tbFlight, false);
  bars.Save(store);
  EXPECT_EQ(store.value("Toolbars/FltState").toInt(), 0);
  EXPECT_EQ(store.value("Toolbars/PreviewState").toInt(), 1);
  TToolbarStates next;
  next.Load(store);
  EXPECT_FALSE(next.Wanted(tbFlight));
  EXPECT_TRUE(next.Wanted(tbStandard));
  store.setValue("Toolbars/CnState", "yes");
  next.Load(store);
  EXPECT_TRUE(next.Wanted(tbFlight));
}

class Toolbars : public ::testing::Test {
 protected:
  Toolbars() {
    form.resize(1200, 900);
    form.show();
    Flush();
  }
  TFlightWin* AddFlightWindow() {
    auto* w = new TFlightWin(nullptr, settings);
    w->setAttribute(Qt::WA_DeleteOnClose);
    QMdiSubWindow* sub = form.mdiArea()->addSubWindow(w);
    sub->show();
    form.mdiArea()->setActiveSubWindow(sub);
    Flush();
    return w;
  }
  TSettingValues settings;
  TScriptedPrompt prompt;
  TPromptScope scope{&prompt};
  TMainForm form{settings};
};

TEST_F(Toolbars, AClosedToolbarStaysClosedOnTheNextWindow) {
  EXPECT_TRUE(form.Toolbar(tbStandard)->isVisible());
  EXPECT_FALSE(form.Toolbar(tbFlight)->isVisible());
  AddFlightWindow();
  ASSERT_TRUE(form.Toolbar(tbFlight)->isVisible());
  EXPECT_TRUE(form.Toolbar(tbAnimate)->isVisible());
  // Closed by the user.
  form.Toolbar(tbFlight)->toggleViewAction()->trigger();
  EXPECT_FALSE(form.Toolbar(tbFlight)->isVisible());
  EXPECT_FALSE(form.ToolbarStates().Wanted(tbFlight));
  EXPECT_FALSE(form.Action("ActionToolBarFlt")->isChecked());
  AddFlightWindow();
  EXPECT_FALSE(form.Toolbar(tbFlight)->isVisible());
  EXPECT_TRUE(form.Toolbar(tbAnimate)->isVisible());
  // The View menu's command brings it back.
  form.Action("ActionToolBarFlt")->trigger();
  EXPECT_TRUE(form.Toolbar(tbFlight)->isVisible());
}

TEST_F(Toolbars, ThePreviewReplacesMenuBarAndStandardUntilItCloses) {
  form.ToolbarStates().SetWanted(tbPreview, false);
  form.SetPrintPreviewOpen(true);
  EXPECT_FALSE(form.menuBar()->isVisible());
  EXPECT_FALSE(form.Toolbar(tbStandard)->isVisible());
  EXPECT_TRUE(form.Toolbar(tbPreview)->isVisible());
  form.Action("ActionPreviewClose")->trigger();
  EXPECT_TRUE(form.menuBar()->isVisible());
  EXPECT_TRUE(form.Toolbar(tbStandard)->isVisible());
  EXPECT_FALSE(form.Toolbar(tbPreview)->isVisible());
}

TEST_F(Toolbars, StandardDockedOnTheSideSwapsTheZoomBoxForItsDialog) {
  QAction* zoomDialog = form.Action("ActionStdZoom");
  ASSERT_NE(zoomDialog, nullptr);
  EXPECT_FALSE(zoomDialog->isVisible());
  EXPECT_TRUE(form.Commands().Maps->ZoomBox()->isVisible());
  form.addToolBar(Qt::LeftToolBarArea, form.Toolbar(tbStandard));
  Flush();
  EXPECT_TRUE(zoomDialog->isVisible());
  EXPECT_FALSE(form.Commands().Maps->ZoomBox()->isVisible());
  form.addToolBar(Qt::TopToolBarArea, form.Toolbar(tbStandard));
  Flush();
  EXPECT_FALSE(zoomDialog->isVisible());
}

TEST_F(Toolbars, SideAndBottomPanelsKeepTheDocumentsInView) {
  QDockWidget* info = form.Panel("TwTaskInfo");
  QDockWidget* photos = form.Panel("TwFlightPicturesPanel");
  ASSERT_TRUE(info && photos);
  info->widget()->setMinimumWidth(10);
  info->show();
  form.resizeDocks({info}, {700}, Qt::Horizontal);
  photos->show();
  form.resizeDocks({photos}, {700}, Qt::Vertical);
  Flush();
  EXPECT_LE(info->width(), 300);
  EXPECT_LE(photos->height(), form.height() / 3);

  // The cloud panel never gets narrower than its lists need.
  QDockWidget* cloud = form.Panel("twCloud");
  cloud->setFloating(true);
  cloud->resize(345, 300);
  EXPECT_EQ(cloud->width(), 346);
}

TEST_F(Toolbars, APanelDraggedOffTheWindowDocksWhenShownAgain) {
  QDockWidget* cloud = form.Panel("twCloud");
  QAction* action = form.Action("ActionViewVolantisCloud");
  if (action->isChecked()) action->trigger();
  EXPECT_FALSE(cloud->isVisible());
  cloud->setFloating(true);
  cloud->move(form.frameGeometry().right() + 2000, form.frameGeometry().bottom() + 2000);
  action->trigger();
  EXPECT_TRUE(settings.VolantisCloudVisible);
  EXPECT_TRUE(cloud->isVisible());
  EXPECT_FALSE(cloud->isFloating());
  EXPECT_EQ(form.dockWidgetArea(cloud), Qt::LeftDockWidgetArea);
}

TEST_F(Toolbars, CockpitAndPhotosFollowTheFlightWindowsNotTheSettings) {
  settings.InstrumentsVisible = true;
  settings.PhotosPanelVisible = true;
  TFlightWin* w = AddFlightWindow();
  EXPECT_TRUE(form.Panel("TwCockpitPanel")->isVisible());
  EXPECT_TRUE(form.Panel("TwFlightPicturesPanel")->isVisible());

  // The instruments fill the panel below its text band.
  QWidget* cockpit = form.Panel("TwCockpitPanel")->widget();
  cockpit->resize(300, 200);
  std::vector<QRect> places;
  for (const char* name : {"ImageAltmeterKmph", "ImageVariometerMps", "ImageAirspeedMps"})
    places.push_back(cockpit->findChild<QLabel*>(name)->geometry());
  EXPECT_EQ(places, (std::vector<QRect>{{0, 40, 100, 100}, {100, 40, 100, 100}, {200, 40, 100, 100}}));

  w->parentWidget()->close();
  Flush();
  EXPECT_FALSE(form.Panel("TwCockpitPanel")->isVisible());
  EXPECT_FALSE(form.Panel("TwFlightPicturesPanel")->isVisible());
  EXPECT_TRUE(settings.InstrumentsVisible);
  EXPECT_TRUE(settings.PhotosPanelVisible);
}

TEST(CockpitLayout, ThreePicturesFindTheLargestSquares) {
  EXPECT_EQ(CockpitLayout(300, 200, 40, 3),
            (std::vector<QRect>{{0, 40, 100, 100}, {100, 40, 100, 100}, {200, 40, 100, 100}}));
  // A tall panel: two columns, the third picture centred under the first two.
  EXPECT_EQ(CockpitLayout(200, 240, 40, 3),
            (std::vector<QRect>{{0, 40, 100, 100}, {100, 40, 100, 100}, {50, 140, 100, 100}}));
  // Tiny or empty panels still lay out without dividing by zero.
  EXPECT_EQ(CockpitLayout(0, 0, 40, 3).size(), 3u);
  EXPECT_TRUE(CockpitLayout(300, 200, 40, 0).empty());
}

}  // namespace
