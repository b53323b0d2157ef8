// The cloud panel in the main window: it fills the "twCloud" dock that
// View → "Volantis &Cloud" and the home tile show, File offers "Upload to
// Cloud", and cloud rows dragged onto the main window or a flight window
// are fetched and opened there.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QDockWidget>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMimeData>

#include "core/cthread.h"
#include "core/prompt.h"
#include "core/setting.h"
#include "fake_cloud_service.h"
#include "flightviews/flight_win.h"
#include "igc_text.h"
#include "pump_until.h"
#include "services/cloud_frame.h"
#include "services/cloud_itf.h"
#include "shell/cloud_commands.h"
#include "shell/main_form.h"

namespace {

// The form is held by pointer so TearDown can destroy it after the cloud jobs end but before the
// cloud interface is unset.
struct MainFormCloud : ::testing::Test {
  TFakeCloudService service;
  TCloudItf cloud;
  TSettingValues settings;
  TScriptedPrompt prompt;
  TPromptScope scope{&prompt};
  std::unique_ptr<TMainForm> form;

  void SetUp() override {
    // The cloud interface is set before the form is built, so the form finds it at construction.
    SetCloudItf(&cloud);
    // The fake serves a flight whose fix count is 60 plus the length of the requested id.
    service.FileOf = [](const std::string& id) {
      return IgcText({.Fixes = 60 + static_cast<int>(id.size()), .ClimbM = 3}).toStdString();
    };
    form = std::make_unique<TMainForm>(settings);
    QCoreApplication::sendPostedEvents();
    form->show();
  }
  void TearDown() override {
    // Waits for cloud jobs and anonymous threads to finish, so none outlives the form or the
    // interface it uses.
    EXPECT_TRUE(PumpUntil([&] { return cloud.RunningJobs() == 0 && TCThread::LiveAnonymousThreads() == 0; }));
    form.reset();
    SetCloudItf(nullptr);
  }
  // Fills the panel's login fields and signs in, pumping events until the login is done and no job
  // is running.
  TCloudFrame& SignedInPanel() {
    TCloudFrame* panel = CloudPanelOf(*form);
    EXPECT_NE(panel, nullptr);
    panel->findChild<QLineEdit*>(QStringLiteral("EditEmail"))->setText(QStringLiteral("pilot@example.org"));
    panel->findChild<QLineEdit*>(QStringLiteral("EditPassword"))->setText(QStringLiteral("Pass-word-4Kx!"));
    panel->Login();
    EXPECT_TRUE(PumpUntil([&] { return panel->IsLoggedIn() && cloud.RunningJobs() == 0; }));
    return *panel;
  }
  QList<QMdiSubWindow*> Windows() const { return form->mdiArea()->subWindowList(); }
};

}  // namespace

TEST_F(MainFormCloud, ThePanelIsReachableFromViewTheHomeTileAndFile) {
  QDockWidget* dock = form->Panel(QStringLiteral("twCloud"));
  ASSERT_NE(dock, nullptr);
  ASSERT_NE(CloudPanelOf(*form), nullptr) << "the frame replaced the placeholder";
  EXPECT_EQ(dock->widget()->objectName(), "CloudPanel");
  dock->hide();
  QAction* view = form->findChild<QAction*>(QStringLiteral("ActionViewVolantisCloud"));
  ASSERT_NE(view, nullptr);
  // With the check cleared, triggering the View action checks it and shows the hidden dock.
  view->setChecked(false);
  view->trigger();
  EXPECT_TRUE(dock->isVisible());
  dock->hide();
  ASSERT_TRUE(bool(form->Dialogs.CloudPanel)) << "the home tile's action";
  form->Dialogs.CloudPanel();
  EXPECT_TRUE(dock->isVisible());
  QAction* upload = form->findChild<QAction*>(QStringLiteral("ActionUploadToCloud"));
  ASSERT_NE(upload, nullptr);
  EXPECT_EQ(upload->text(), "Upload to Cloud");
  EXPECT_TRUE(form->findChild<QMenu*>(QStringLiteral("FileMenu"))->actions().contains(upload));
  // A count of zero for the empty prefix means no request at all was made while starting.
  EXPECT_EQ(service.Count(""), 0u) << "start-up signs nobody in in tests";
}

// Two rows dragged onto the main window open in one new flight window; onto
// a flight window they join it. Only the panel's own list names it.
TEST_F(MainFormCloud, DraggedRowsOpenInOneWindowOrJoinIt) {
  // The fake lists three flights; rows 0 and 2 are selected for dragging.
  TCloudFrame& panel = SignedInPanel();
  auto* list = panel.findChild<QListWidget*>(QStringLiteral("ListBoxFlights"));
  ASSERT_EQ(list->count(), 3);
  list->item(0)->setSelected(true);
  list->item(2)->setSelected(true);

  QMimeData rows;
  // The drag data carries the panel's address as a decimal number; it is accepted only when the
  // drag also comes from a widget inside that panel.
  rows.setData(QString::fromLatin1(kCloudRowsFormat), QByteArray::number(reinterpret_cast<quintptr>(&panel)));
  EXPECT_EQ(TCloudFrame::DragSourceFrame(list, &rows), &panel);
  EXPECT_EQ(TCloudFrame::DragSourceFrame(form.get(), &rows), nullptr) << "not from the panel";
  QMimeData forged;
  forged.setData(QString::fromLatin1(kCloudRowsFormat), "12345");
  EXPECT_EQ(TCloudFrame::DragSourceFrame(list, &forged), nullptr);
  // A drop whose source is the main window itself is refused.
  EXPECT_FALSE(DropCloudRows(*form, form.get(), &rows, false));

  // Opening the two selected rows fetches two files into one new flight window.
  OpenCloudRows(*form, panel);
  ASSERT_TRUE(PumpUntil([&] { return Windows().size() == 1; }));
  auto* window = qobject_cast<TFlightWin*>(Windows().first()->widget());
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return window->FlightCount() == 2; }));
  EXPECT_EQ(service.Count("GET /files/"), 2u);

  // A third row dropped onto the flight window through its hook joins that window instead of
  // opening another.
  list->clearSelection();
  list->item(1)->setSelected(true);
  ASSERT_TRUE(TFlightWin::ForeignRowsHook());
  EXPECT_TRUE(TFlightWin::ForeignRowsHook()(*window, list, &rows, true));
  ASSERT_TRUE(PumpUntil([&] { return window->FlightCount() == 3; }));
  EXPECT_EQ(Windows().size(), 1);
}
