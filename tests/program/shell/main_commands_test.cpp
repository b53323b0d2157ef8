// The main window's commands: saving, searching, the options page, the
// layer commands with their checks and hints, the zoom box and tiling.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTabBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QUrl>

#include "core/main_messages.h"
#include "core/prompt.h"
#include "core/setting.h"
#include "flights/flight.h"
#include "flights/flight_container.h"
#include "flightviews/flight_win.h"
#include "mapviews/drive_transfer.h"
#include "mapviews/map_form.h"
#include "mapviews/wp_task_win.h"
#include "planning/route.h"
#include "planning/wp_container.h"
#include "shell/main_command_rules.h"
#include "shell/desktop_alert.h"
#include "shell/command_modules.h"
#include "shell/main_form.h"
#include "igc_text.h"

namespace {

// Delivers queued events, then deferred deletions, which are only sent when asked for by type;
// after it, windows closed with WA_DeleteOnClose are gone and posted main-window messages have
// been handled.
void Flush() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Counts the main-window messages of one kind that reach the window.
class TMessageCounter final : public QObject {
 public:
  // Installs itself as an event filter on the target, so it must be built before the action whose
  // messages it should see; Count starts at zero.
  TMessageCounter(QObject* target, TMainMessage message) : FMessage(message) { target->installEventFilter(this); }
  int Count = 0;

 protected:
  // Counts only events whose type matches the watched message, and returns false so every event
  // still reaches the window.
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == MainMessageType(FMessage)) ++Count;
    return false;
  }

 private:
  TMainMessage FMessage;
};

// Table-driven: each row gives a child kind, a view and the task-page flag, and the options page
// expected for them; kinds None and Contest expect page 0.
TEST(CommandRules, OptionsPageAndScaleFollowTheActiveView) {
  struct TCase {
    TChildKind Kind;
    uint8_t View;
    bool TaskPage;
    int Page;
  };
  const TCase cases[] = {
      {TChildKind::Flight, kGraphView, false, 3}, {TChildKind::WpTask, kMapView, true, 12},
      {TChildKind::Map, kMapView, false, 1},      {TChildKind::Flight, kStatView, false, 4},
      {TChildKind::Flight, kView3D, false, 2},    {TChildKind::None, 0, false, 0},
      {TChildKind::Contest, kMapView, false, 0},
  };
  // Streaming the view number names the failing row.
  for (const TCase& c : cases) EXPECT_EQ(OptionsPageFor(c.Kind, c.View, c.TaskPage), c.Page) << int(c.View);
  // A scale from 96 pixels per inch and a factor of -48157.04 is expected as 500000; a zero factor
  // gives 0 rather than a division result.
  EXPECT_EQ(OptionsScale(96, -48157.04), 500000);
  EXPECT_EQ(OptionsScale(96, 0), 0);
}

// The filter alternates description and pattern, and the index counts patterns from 1: index 1 is
// "*.csv;*.txt", where the last extension is expected; index 3 is "*", giving none.
TEST(CommandRules, TheSaveCheckTakesTheChosenPatternsExtension) {
  const QString filter = "Comma separated (*.csv;*.txt)|*.csv;*.txt|Waypoints|*.cup|All|*|Long|*.gpxfile|Open|*.qzp";
  EXPECT_EQ(SaveFilterExtension(filter, 1), ".txt");
  EXPECT_EQ(SaveFilterExtension(filter, 2), ".cup");
  EXPECT_EQ(SaveFilterExtension(filter, 3), "");
  // "*.gpxfile" is expected as ".gpxf", so the extension is cut to four letters after the dot.
  EXPECT_EQ(SaveFilterExtension(filter, 4), ".gpxf");
  // The last pattern has no closing "|": it is read to its end.
  EXPECT_EQ(SaveFilterExtension(filter, 5), ".qzp");
  // An index past the last pattern, or 0, gives an empty extension.
  EXPECT_EQ(SaveFilterExtension(filter, 6), "");
  EXPECT_EQ(SaveFilterExtension(filter, 0), "");
}

// The fixture's members are built in order, so the temp dir, settings and scripted prompt exist
// before the form that uses them, and the form is destroyed first.
class Commands : public ::testing::Test {
 protected:
  // The form is shown at a fixed size so the MDI area has a real viewport for tiling; the flush
  // runs the events that showing it queued.
  Commands() {
    form.resize(1000, 800);
    form.show();
    Flush();
  }
  // Writes the bytes into the temp dir and returns the path; the file is closed, and so flushed,
  // as f goes out of scope on return.
  QString Make(const QString& name, const QByteArray& bytes) {
    QFile f(dir.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return f.fileName();
  }
  // Marks the widget to delete on close so CloseAllCommand frees it, wraps it in a subwindow,
  // makes that active and flushes so the form reacts to the activation.
  template <class T>
  T* Activate(T* w) {
    w->setAttribute(Qt::WA_DeleteOnClose);
    QMdiSubWindow* sub = form.mdiArea()->addSubWindow(w);
    sub->show();
    form.mdiArea()->setActiveSubWindow(sub);
    Flush();
    return w;
  }
  QTemporaryDir dir;
  TSettingValues settings;
  TScriptedPrompt prompt;
  TPromptScope scope{&prompt};
  TMainForm form{settings};
};

TEST_F(Commands, SaveOnAnUnchangedWaypointsWindowDoesNothing) {
  const QString path = Make("points.cup", "name,code,country,lat,lon,elev,style\n");
  auto* wps = new TWpContainer;
  auto* rtes = new TRteContainer(wps);
  auto* window = Activate(new TWpTaskWin(settings, path, rtes, wps));
  // A freshly loaded file counts as unchanged, which is what makes saving a no-op.
  ASSERT_FALSE(window->Modified());
  Flush();
  // The counter is installed only after the flush, so messages from loading are not counted.
  TMessageCounter updates(&form, UM_UPDATEACTIONS);
  QAction* save = form.Action("SaveDirectFile");
  ASSERT_NE(save, nullptr);
  // Calling the command directly checks that it stays idle even though the disabled action would
  // not normally let it run.
  EXPECT_FALSE(save->isEnabled());
  form.Commands().File->SaveDirectFileCommand();
  Flush();
  // No update-actions message means the save path did nothing.
  EXPECT_EQ(updates.Count, 0);
}

// Three flight files plus one entry without a file; each round runs the search with the one-window
// flag on, then off.
TEST_F(Commands, SearchOpensTheFoundFlightsInOneOrOneWindowEach) {
  QList<TMainForm::TFoundFlight> found;
  for (const char* pilot : {"Anna", "Bert", "Cleo"})
    found.append({Make(QString(pilot) + ".igc", IgcText({.Fixes = 5, .Pilot = pilot})), -1});
  found.append({QString(), -1});  // an entry without a file is skipped
  for (bool single : {true, false}) {
    SCOPED_TRACE(single);
    // The dialog hook stands in for the search dialog: it fills the found list, sets the flag and
    // returns true as if accepted.
    form.Dialogs.SearchFlights = [&](QList<TMainForm::TFoundFlight>& out, bool& one) {
      out = found;
      one = single;
      return true;
    };
    form.Commands().Flights->SearchCommand();
    Flush();
    const QList<QMdiSubWindow*> windows = form.mdiArea()->subWindowList();
    // With the flag on, all three flights share one window; off, each gets its own; the fileless
    // entry is skipped, so never four.
    ASSERT_EQ(windows.size(), single ? 1 : 3);
    int flights = 0;
    for (QMdiSubWindow* w : windows) flights += qobject_cast<TFlightWin*>(w->widget())->FlightCount();
    EXPECT_EQ(flights, 3);
    // The second round reopens the same files, yet the recent list still holds three, so reopening
    // a file adds no duplicate.
    EXPECT_EQ(form.RecentFiles().size(), 3);
    // Closing everything makes each round, and the cancelled search below, start with an empty
    // area.
    form.Commands().File->CloseAllCommand();
    Flush();
  }
  // Cancelled: nothing opens.
  form.Dialogs.SearchFlights = [](QList<TMainForm::TFoundFlight>&, bool&) { return false; };
  form.Commands().Flights->SearchCommand();
  EXPECT_TRUE(form.mdiArea()->subWindowList().isEmpty());
}

TEST_F(Commands, OptionsOpenOnThePageOfTheActiveView) {
  std::vector<std::pair<int, int>> opened;
  // The options action stays disabled until a dialog hook is set and UpdateToolbars re-evaluates
  // it.
  EXPECT_FALSE(form.Action("ActionStdOptions")->isEnabled()) << "no options dialog yet";
  form.Dialogs.Options = [&](int page, int scale) { opened.emplace_back(page, scale); };
  form.UpdateToolbars();
  EXPECT_TRUE(form.Action("ActionStdOptions")->isEnabled());
  // With no window open the options open on page 0 with scale 0.
  form.Commands().Tools->OptionsCommand();
  TMapForm* map = form.NewMapWindow();
  Flush();
  // 96 pixels per inch and a Ky of -48157.04 repeat the pair checked in OptionsScale above, so the
  // map's options open on page 1 with scale 500000.
  map->SetPixelsPerInch(96);
  TMapTransformNumbers view = map->Numbers();
  view.Kx = 30000;
  view.Ky = -48157.04;
  map->SetNumbers(view);
  form.Commands().Tools->OptionsCommand();
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0], std::make_pair(0, 0));
  EXPECT_EQ(opened[1], std::make_pair(1, 500000));
}

TEST_F(Commands, LayerCommandsActOnTheActiveViewAndNameTheirNextStep) {
  QStringList events;
  // Each usage event is recorded as "category/group/action" so the whole list can be compared at
  // once.
  form.OnUsageEvent = [&](const QString& category, const QString& group, const QString& action) {
    events << category + "/" + group + "/" + action;
  };
  int maps = 0, graphs = 0;
  QObject::connect(&form, &TMainForm::MapsRefreshed, [&] { ++maps; });
  QObject::connect(&form, &TMainForm::GraphsRefreshed, [&] { ++graphs; });
  // A map form switched to the graph view: its airspace layer follows settings.GraphAirspace, not
  // the map settings.
  auto* graph = Activate(new TMapForm(settings));
  graph->SetView(kGraphView);
  form.Commands().Maps->UpdateViewActions();
  QAction* airspace = form.Action("ActionViewAirspace");
  QAction* raster = form.Action("ActionViewRasterMaps");
  ASSERT_TRUE(airspace && raster);
  EXPECT_EQ(airspace->shortcut(), QKeySequence("Ctrl+2"));
  // With the setting off and the actions refreshed, the check is clear and the tooltip names the
  // next step, showing.
  settings.GraphAirspace = false;
  form.Commands().Maps->UpdateViewActions();
  EXPECT_FALSE(airspace->isChecked());
  EXPECT_EQ(airspace->toolTip(), "Show Airspace");

  // Triggering turns the setting on and refreshes only the graphs, flips the tooltip to hiding,
  // checks the matching toolbar button and records one usage event.
  airspace->trigger();
  Flush();
  EXPECT_TRUE(settings.GraphAirspace);
  EXPECT_EQ(graphs, 1);
  EXPECT_EQ(maps, 0);
  EXPECT_EQ(airspace->toolTip(), "Hide Airspace");
  EXPECT_TRUE(form.findChild<QToolButton*>("LayerButtonA")->isChecked());
  EXPECT_EQ(events, QStringList{"overall/map_open/layer_airspace"});

  // The raster layer has no graph setting: only its check changes.
  const TRouteDrawRecord route = settings.DrawRouteV3, draw3d = settings.Draw3dV3;
  const bool wasChecked = raster->isChecked();
  raster->trigger();
  Flush();
  EXPECT_NE(raster->isChecked(), wasChecked);
  EXPECT_EQ(settings.DrawRouteV3, route);
  EXPECT_EQ(settings.Draw3dV3, draw3d);
  EXPECT_EQ(graphs, 1);

  // Switching off records no event.
  events.clear();
  // Turning the layer off flips the setting back but records no usage event.
  airspace->trigger();
  Flush();
  EXPECT_FALSE(settings.GraphAirspace);
  EXPECT_TRUE(events.isEmpty());

  // The weather layer belongs to the planning windows (or to none).
  EXPECT_FALSE(form.Action("ActionViewForecast")->isEnabled());
  form.Commands().File->CloseAllCommand();
  Flush();
  EXPECT_TRUE(form.Action("ActionViewForecast")->isEnabled());
}

TEST_F(Commands, TheZoomBoxFollowsTheActiveMap) {
  QComboBox* box = form.Commands().Maps->ZoomBox();
  // With no map open the zoom box is disabled.
  EXPECT_FALSE(box->isEnabled());
  const QString a = Make("a.igc", IgcText({.Fixes = 60, .Pilot = "Anna"}));
  const QString b = Make("b.igc", IgcText({.Fixes = 60, .Pilot = "Bert"}));
  // Two flight files open into a window whose active view is the map, which fills and enables the
  // box.
  ASSERT_TRUE(form.OpenFileList({a, b}, false));
  Flush();
  TMapForm* map = form.ActiveMapWindow();
  ASSERT_NE(map, nullptr);
  ASSERT_EQ(map->View(), kMapView);
  QStringList items;
  for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
  EXPECT_EQ(items, (QStringList{"Fit Flight", "Fit Flights", "Fit Task", "500km", "200km", "100km", "50km", "20km",
                                "10km", "1:500000", "1:200000"}));
  EXPECT_TRUE(box->isEnabled());
  EXPECT_EQ(box->currentText(), map->GetZoomText());

  // Zooming the map refills the box with its new text.
  form.Commands().Maps->ApplyZoomText("1:200000");
  Flush();
  EXPECT_EQ(box->currentText(), map->GetZoomText());
  map->SetZoomText("50km");
  Flush();
  EXPECT_EQ(box->currentText(), map->GetZoomText());

  // Previous Zoom with a single entry does nothing.
  while (map->ZoomHistory().Count() > 1) map->ZoomHistory().Delete(map->ZoomHistory().Count() - 1);
  const TMapTransformNumbers before = map->Numbers();
  // Zooming back with one entry leaves both the map's factor and the history unchanged.
  form.Action("ActionStdZoomBack")->trigger();
  EXPECT_EQ(map->Numbers().Kx, before.Kx);
  EXPECT_EQ(map->ZoomHistory().Count(), 1);

  // The statistics page has no zoom.
  map->SetView(kStatView);
  Flush();
  EXPECT_EQ(box->currentText(), "");
  EXPECT_FALSE(box->isEnabled());
  EXPECT_FALSE(form.Action("ActionStdZoomIn")->isEnabled());
}

// Three windows tiled across each take the full width and a third of the height, within 1 pixel
// for rounding (a 600-pixel viewport gives 200 each); tiled down, the roles swap.
TEST_F(Commands, TilingFillsTheAreaAcrossOrDown) {
  for (int i = 0; i < 3; ++i) form.NewMapWindow();
  Flush();
  const QSize area = form.mdiArea()->viewport()->size();
  form.Action("WindowTileHorizontally")->trigger();
  for (QMdiSubWindow* w : form.mdiArea()->subWindowList()) {
    EXPECT_EQ(w->width(), area.width());
    EXPECT_NEAR(w->height(), area.height() / 3, 1);
  }
  form.Action("WindowTileVertically")->trigger();
  for (QMdiSubWindow* w : form.mdiArea()->subWindowList()) {
    EXPECT_EQ(w->height(), area.height());
    EXPECT_NEAR(w->width(), area.width() / 3, 1);
  }
}

TEST_F(Commands, HelpOpensTheHelpFileThroughTheOpener) {
  QList<QUrl> opened;
  // The URL hook records what the help action would open instead of launching a browser.
  form.Dialogs.OpenUrl = [&](const QUrl& url) { opened << url; };
  QAction* help = form.Action("ActionHelpContents");
  ASSERT_NE(help, nullptr);
  EXPECT_EQ(help->shortcut(), QKeySequence(Qt::Key_F1));
  help->trigger();
  ASSERT_EQ(opened.size(), 1);
  EXPECT_TRUE(opened[0].isLocalFile());
  EXPECT_TRUE(opened[0].toLocalFile().endsWith(".html"));
}

// A drive provider whose list the test can change mid-run, to see the transfer menu rebuilt.
class TOneDrive final : public IDriveProvider {
 public:
  std::vector<TDrive> RemovableDrives() const override { return Drives; }
  std::vector<TDrive> Drives;
};

TEST_F(Commands, TheWaypointsMenuNamesTheActiveFileWindow) {
  TOneDrive drives;
  // SetDriveProvider returns the provider it replaces, which is put back at the end of the test.
  IDriveProvider* previous = SetDriveProvider(&drives);
  QAction* wizard = form.Action("ActionWpImport");
  QAction* toMine = form.Action("ActionWpImportToContainer");
  ASSERT_TRUE(wizard && toMine);
  // With no waypoint window, the wizard keeps its plain caption and is visible.
  form.Commands().WpTask->EditMenuClick();
  EXPECT_EQ(wizard->text(), "&Waypoint Wizard ...");
  EXPECT_TRUE(wizard->isVisible());

  // The program's own file keeps the plain captions; its tab shows the "&".
  form.Commands().WpTask->OpenMyWpTaskWindow(1, 3);
  Flush();
  form.Commands().WpTask->EditMenuClick();
  EXPECT_EQ(wizard->text(), "&Waypoint Wizard ...");
  QTabBar* tabs = form.mdiArea()->findChild<QTabBar*>(QString(), Qt::FindDirectChildrenOnly);
  ASSERT_NE(tabs, nullptr);
  // The own window's tab title doubles the "&" so it shows literally, while the menu captions stay
  // plain.
  EXPECT_EQ(tabs->tabText(0), "My Waypoints && Tasks");

  // A file window: both captions name its file, an "&" in it as written.
  const QString path = Make("Gipfel & Taeler Wendepunkte.cup", "name,code,country,lat,lon,elev,style\n");
  auto* wps = new TWpContainer;
  auto* file = Activate(new TWpTaskWin(settings, path, new TRteContainer(wps), wps));
  form.Commands().WpTask->EditMenuClick();
  // The file name is shortened to its first 10 and last 7 characters around "...", and its "&" is
  // doubled so the caption shows it as written.
  EXPECT_EQ(wizard->text(), "&Waypoint Wizard for Gipfel && T...kte.cup ...");
  EXPECT_EQ(toMine->text(), "Add Gipfel && T...kte.cup to My Waypoints && Tasks");

  // The drive menus are rebuilt as the menu opens.
  ASSERT_NE(file->FTransferMenu, nullptr);
  // The transfer menu stays empty until the menu is about to open; one drive then yields one
  // entry.
  EXPECT_TRUE(file->FTransferMenu->actions().isEmpty());
  drives.Drives = {{QStringLiteral("/media/CARD"), QStringLiteral("CARD")}};
  form.Commands().WpTask->EditMenuPopup();
  EXPECT_EQ(file->FTransferMenu->actions().size(), 1);

  // Back on the own file the captions are plain again; a competition hides the wizard.
  form.mdiArea()->activateNextSubWindow();
  Flush();
  ASSERT_NE(form.Commands().WpTask->ActiveWpTaskWindow(), file);
  form.Commands().WpTask->EditMenuClick();
  EXPECT_EQ(wizard->text(), "&Waypoint Wizard ...");
  EXPECT_EQ(toMine->text(), "Add to My Waypoints && Tasks");
  // While the contest hook reports an open competition the wizard is hidden; clearing the hook
  // afterwards stops it from affecting later commands.
  form.Commands().Contest->Hooks.IsOpen = [] { return true; };
  form.Commands().WpTask->EditMenuClick();
  EXPECT_FALSE(wizard->isVisible());
  form.Commands().Contest->Hooks.IsOpen = nullptr;
  form.Commands().File->CloseAllCommand();
  Flush();
  SetDriveProvider(previous);
}

TEST_F(Commands, WeatherItemsOpenTheManagerForTheirProvider) {
  QList<int> providers;
  QStringList events;
  // The weather items stay disabled until a manager hook exists and UpdateToolbars runs.
  EXPECT_FALSE(form.Action("ToolsTopMeteo")->isEnabled()) << "no weather manager yet";
  form.Dialogs.WeatherManager = [&](int provider) { providers << provider; };
  form.UpdateToolbars();
  form.OnUsageEvent = [&](const QString&, const QString& group, const QString& action) {
    events << group + "/" + action;
  };
  // The Tools items open a fixed provider (0 and 1) whatever the setting, while ActionTopMeteo
  // follows the configured provider: 1, then 0, giving 0, 1, 1, 0.
  settings.WxConfig.Provider = 1;
  form.Action("ToolsTopMeteo")->trigger();
  form.Action("ToolsSkySight")->trigger();
  form.Action("ActionTopMeteo")->trigger();
  settings.WxConfig.Provider = 0;
  form.Action("ActionTopMeteo")->trigger();
  EXPECT_EQ(providers, QList<int>({0, 1, 1, 0}));
  // Only the two Tools items record a usage event.
  EXPECT_EQ(events, QStringList({"tools/other_tools_item", "tools/other_tools_item"}));
  EXPECT_FALSE(form.Action("ActionSkySight")->isEnabled());

  // A notice of new weather data on the screen goes when the manager opens.
  form.Commands().Weather->PendingWeatherAlert = form.ShowAlert("Top Meteo", "New weather data is available.");
  ASSERT_FALSE(form.Commands().Weather->PendingWeatherAlert.isNull());
  form.Commands().Weather->WeatherManagerCommand(0);
  Flush();
  EXPECT_TRUE(form.Commands().Weather->PendingWeatherAlert.isNull());
}

}  // namespace
