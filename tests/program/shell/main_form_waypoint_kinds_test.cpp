// Every waypoint file kind opens from the main window into a list of its
// points; GPX files with tracks open as flights too, their tracks offered in
// the flight chooser.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStatusBar>
#include <QTemporaryDir>

#include "core/file_types.h"
#include "core/prompt.h"
#include "core/setting.h"
#include "flights/flight_container.h"
#include "flights/flight_loader.h"
#include "flightviews/flight_win.h"
#include "planning/gpx_stream.h"
#include "planning/route.h"
#include "planning/wp_container.h"
#include "shell/main_form.h"
#include "find_child.h"
#include "mapviews/list_frames.h"
#include "mapviews/wp_task_win.h"
#include "planning/wp_container.h"

namespace {

// SetUp installs the GPX track reader and TearDown removes it again, so other tests run without
// it.
class MainFormWaypointKinds : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallGpxTrackReader();
    settings.WpOpenProc = 1;  // every file in a window of its own, without asking
  }
  void TearDown() override { SetGpxTrackReader({}); }
  QString Make(const QString& name, const QByteArray& bytes) {
    QFile f(dir.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return f.fileName();
  }
  // Collects the MDI area's child widgets of type T, in the area's order and skipping all other
  // kinds.
  template <class T>
  std::vector<T*> Windows(TMainForm& form) {
    std::vector<T*> out;
    for (QMdiSubWindow* w : form.mdiArea()->subWindowList())
      if (auto* t = qobject_cast<T*>(w->widget())) out.push_back(t);
    return out;
  }
  QTemporaryDir dir;
  TSettingValues settings;
  TScriptedPrompt prompt;
  TPromptScope scope{&prompt};
};

// Five points at latitudes 46.0 to 46.4, four seconds apart. Track(12), for example, runs from
// 12:00:00 to 12:00:16, which the chooser row for the second track shows.
QByteArray Track(int startHour) {
  QByteArray t = "<trk><trkseg>";
  for (int i = 0; i < 5; ++i)
    t += QString::asprintf("<trkpt lat=\"46.%d\" lon=\"14.5\"><ele>800</ele><time>2023-07-01T%02d:00:%02dZ</time></trkpt>",
                           i, startHour, i * 4)
             .toLatin1();
  return t + "</trkseg></trk>";
}

TEST_F(MainFormWaypointKinds, Da4FileOpensAsAListOfItsPoints) {
  const QString path = dir.filePath("club.da4");
  {
    TWpContainer c;
    TDuplicateMode mode = dmAddAll;
    for (const char* name : {"ALPHA", "BRAVO", "CHARLIE"}) {
      auto wp = std::make_unique<TWp>();
      wp->Name = QLatin1String(name);
      wp->Lat = 0.8;
      wp->Lon = 0.2;
      c.AddWp(std::move(wp), mode);
    }
    // The same container saved in the .da4 format, which the form must recognise by itself.
    c.SaveToFile(path, wfkDa4, false, false);
  }
  TMainForm form(settings);
  QCoreApplication::sendPostedEvents();
  form.OpenFiles(JoinOpenList({path}), true);
  const auto lists = Windows<TWpTaskWin>(form);
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(lists[0]->WpContainer()->Count(), 3);
  EXPECT_EQ(Child<TFrameWpList>(*lists[0], "FrmWpList")->ItemText(2, 0), "CHARLIE");
  EXPECT_TRUE(prompt.Messages.empty());

  // The shared waypoint file is optional; without it the test ends after the first file.
  const QString shared = QStringLiteral(VOLANTIS_SHARED_DATA "/waypoints/euregio9.da4");
  if (!QFile::exists(shared)) return;
  form.OpenFiles(JoinOpenList({shared}), true);
  const auto both = Windows<TWpTaskWin>(form);
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[1]->WpContainer()->Count(), 99);
}

// A file with broken lines opens with its good points and says once, in the
// status area, how many lines were left out; no message box.
TEST_F(MainFormWaypointKinds, BrokenLinesAreToldInTheStatusArea) {
  // Only ALPHA and BRAVO are well formed; each of the other three lines is broken in a different
  // way, which matches the count of three in the status message.
  const QString path = Make("club.wht", "ALPHA,,F,461327,N,0074222,E,488m\r\nshort,line\r\nBAD,,,46x327,N,0074222,E,488m\r\n"
                                        "BRAVO,,,461400,N,0074300,E,500m\r\nBAD2,,,991327,N,0074222,E,488m\r\n");
  TMainForm form(settings);
  QCoreApplication::sendPostedEvents();
  form.OpenFiles(JoinOpenList({path}), true);
  const auto lists = Windows<TWpTaskWin>(form);
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(lists[0]->WpContainer()->Count(), 2);
  EXPECT_EQ(form.statusBar()->currentMessage(), "3 lines of club.wht could not be read");
  EXPECT_TRUE(prompt.Messages.empty());
  EXPECT_TRUE(prompt.Questions.empty());
}

TEST_F(MainFormWaypointKinds, GpxWithTrackAndWaypointsOpensBothWays) {
  const QString path = Make("day.gpx", "<?xml version=\"1.0\"?><gpx version=\"1.0\">"
                                       "<wpt lat=\"46.2\" lon=\"14.2\"><name>Start</name></wpt>" +
                                           Track(10) + "</gpx>");
  TMainForm form(settings);
  QCoreApplication::sendPostedEvents();
  // OpenFiles returns true because the track opened as a flight, alongside the list of waypoints.
  EXPECT_TRUE(form.OpenFiles(JoinOpenList({path}), true));
  const auto lists = Windows<TWpTaskWin>(form);
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(Child<TFrameWpList>(*lists[0], "FrmWpList")->ItemText(0, 0), "Start");
  const auto flights = Windows<TFlightWin>(form);
  ASSERT_EQ(flights.size(), 1u);
  EXPECT_EQ(flights[0]->FlightCount(), 1);
  EXPECT_EQ(flights[0]->GetFlight(0)->Count(), 5);
  EXPECT_TRUE(prompt.Messages.empty()) << prompt.Messages.front().toStdString();
}

TEST_F(MainFormWaypointKinds, ThreeTracksAreOfferedInTheFlightChooser) {
  const QString path = Make("three.gpx", "<?xml version=\"1.0\"?><gpx version=\"1.0\">" + Track(9) + Track(12) +
                                             Track(15) + "</gpx>");
  TMainForm form(settings);
  QCoreApplication::sendPostedEvents();
  // The scripted chooser answers with index 1 and records each list it was shown.
  TScriptedFlightChooser chooser({1});
  form.FlightContainer().SetChooser(&chooser);
  EXPECT_TRUE(form.OpenFiles(JoinOpenList({path}), true));
  ASSERT_EQ(chooser.Shown.size(), 1u);
  ASSERT_EQ(chooser.Shown[0].size(), 3u);
  // The second track's row gives pilot, start, end and duration; the duration is 16 seconds, from
  // the four-second steps.
  EXPECT_EQ(chooser.Shown[0][1].Text, "Unknown,12:00:00,12:00:16,00:00:16");
  const auto flights = Windows<TFlightWin>(form);
  ASSERT_EQ(flights.size(), 1u);
  EXPECT_EQ(flights[0]->GetFlight(0)->Count(), 5);
  EXPECT_TRUE(Windows<TWpTaskWin>(form).empty());  // no waypoints, no routes
  // The chooser is detached so the container keeps no pointer to this local object.
  form.FlightContainer().SetChooser(nullptr);
}

}  // namespace
