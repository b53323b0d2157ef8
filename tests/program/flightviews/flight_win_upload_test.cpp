// The upload items of the flight window's context menu: the main window's
// "Upload to Cloud" and the "Upload to ..." submenu with the four uploads.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include "core/prompt.h"
#include "core/setting.h"
#include "flights/flight.h"
#include "flightviews/flight_win.h"
#include "flightviews_fixtures.h"

using namespace flightviews_test;

TEST(FlightWinUpload, ContextMenuOffersTheCloudAndTheFourUploads) {
  TSettingValues settings;
  TScriptedPrompt prompt;
  TPromptScope scope{&prompt};
  auto flight = LineFlight(10);
  TFlightWin window(nullptr, settings);
  window.AddFlight(flight.get());
  window.UpdateFlights();

  QAction cloud(QStringLiteral("Upload to Cloud"));
  QAction xcontest(QStringLiteral("Upload to XContest")), xcglobe(QStringLiteral("Upload to XCGlobe")),
      olc(QStringLiteral("Upload to OLC")), dhv(QStringLiteral("Upload To DHVXC"));
  for (QAction* a : {&xcontest, &xcglobe, &olc, &dhv}) {
    a->setVisible(false);  // as the main window hides them without a flight window
    a->setEnabled(false);
  }
  const auto saved = TFlightWin::UploadActionsHook();
  TFlightWin::UploadActionsHook() = [&] {
    return TFlightWin::TUploadActions{&cloud, {&xcontest, &xcglobe, &olc, &dhv}};
  };
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    window.ChildPopupPopup();
    QMenu* upload = window.UploadMenu();
    ASSERT_TRUE(upload);
    EXPECT_EQ(upload->title(), "Upload to ...");
    EXPECT_TRUE(upload->menuAction()->isVisible());
    const QList<QAction*> items = upload->actions();
    ASSERT_EQ(items.size(), 4) << "added once";
    QStringList texts;
    for (QAction* a : items) {
      texts << a->text();
      EXPECT_TRUE(a->isVisible() && a->isEnabled());
    }
    EXPECT_EQ(texts, QStringList({"Upload to XContest", "Upload to XCGlobe", "Upload to OLC", "Upload To DHVXC"}));
    const QList<QAction*> top = window.findChild<QMenu*>(QStringLiteral("ChildPopup"))->actions();
    ASSERT_GE(top.size(), 2);
    EXPECT_EQ(top[0], &cloud);
    EXPECT_EQ(top[1], upload->menuAction());
    EXPECT_EQ(top.count(&cloud), 1);
  }

  // Without the main window's commands the submenu stays hidden.
  TFlightWin bare(nullptr, settings);
  TFlightWin::UploadActionsHook() = nullptr;
  bare.ChildPopupPopup();
  EXPECT_FALSE(bare.UploadMenu()->menuAction()->isVisible());
  TFlightWin::UploadActionsHook() = saved;
}

TEST(FlightWinUpload, AddedFlightsGoToTheAnonymousUploadOnlyWhenOn) {
  TSettingValues settings;
  TScriptedPrompt prompt;
  TPromptScope scope{&prompt};
  auto a = LineFlight(10), b = LineFlight(10, 36100);
  std::vector<TFlight*> handed;
  const auto saved = TFlightWin::AnonUploadHook();
  TFlightWin::AnonUploadHook() = [&](TFlight& f) { handed.push_back(&f); };
  settings.FlightAnonData = false;
  {
    TFlightWin off(nullptr, settings);
    off.AddFlight(a.get());
  }
  EXPECT_TRUE(handed.empty());
  settings.FlightAnonData = true;
  TFlightWin on(nullptr, settings);
  on.AddFlight(a.get());
  on.AddFlight(b.get());
  EXPECT_EQ(handed, (std::vector<TFlight*>{a.get(), b.get()}));
  TFlightWin::AnonUploadHook() = saved;
}
