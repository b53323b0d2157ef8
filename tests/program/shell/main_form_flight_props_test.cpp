// The main window's flight properties commands open the dialog on their
// pages for the active flight; the "Flight Pictures" panel holds the strip
// and follows the loader's messages.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDockWidget>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QPointer>
#include <QTimer>

#include "core/main_messages.h"
#include "core/prompt.h"
#include "core/setting.h"
#include "flights/flight.h"
#include "flights/flight_pics.h"
#include "flightviews/flight_win.h"
#include "flightviews/pictures_panel.h"
#include "flightviews/prop_dialog.h"
#include "flightviews/thumb_loader.h"
#include "shell/main_form.h"
#include "igc_text.h"
#include "find_child.h"

namespace {

// A two-minute flight written to a file of its own.
class MainFormFlightProps : public ::testing::Test {
 protected:
  QString FlightFile() { return WriteIgcFile(dir.filePath("a.igc"), {.Fixes = 120, .ClimbM = 3}); }
  QTemporaryDir dir;
  TSettingValues settings;
  TScriptedPrompt prompt;
  TPromptScope scope{&prompt};
};

}  // namespace

TEST_F(MainFormFlightProps, CommandsOpenTheDialogOnTheirPages) {
  TMainForm form(settings, {FlightFile()});
  QCoreApplication::sendPostedEvents();
  form.show();
  ASSERT_EQ(form.mdiArea()->subWindowList().size(), 1);
  form.mdiArea()->setActiveSubWindow(form.mdiArea()->subWindowList().first());
  auto* window = qobject_cast<TFlightWin*>(form.mdiArea()->subWindowList().first()->widget());
  ASSERT_NE(window, nullptr);
  auto* menu = form.findChild<QMenu*>(QStringLiteral("FlightMenu"));
  ASSERT_NE(menu, nullptr);
  Q_EMIT menu->aboutToShow();

  const struct {
    const char* action;
    int page;
  } commands[] = {{"ActionFltProperties", TPropDialog::pgFlight},
                  {"ActionFltTask", TPropDialog::pgTask},
                  {"ActionFltImportPhotos", TPropDialog::pgPhotos}};
  for (const auto& c : commands) {
    QAction* action = form.findChild<QAction*>(QString::fromLatin1(c.action));
    ASSERT_NE(action, nullptr) << c.action;
    EXPECT_TRUE(menu->actions().contains(action)) << c.action;
    EXPECT_TRUE(action->isEnabled() && action->isVisible()) << c.action;
    int page = -1;
    TFlight* shown = nullptr;
    QTimer::singleShot(0, [&] {
      if (TPropDialog* d = TPropDialog::Current()) {
        page = Child<QTabWidget>(*d, "PageControl")->currentIndex();
        shown = window->ActiveFlight();
        d->reject();
      }
    });
    action->trigger();
    EXPECT_EQ(page, c.page) << c.action;
    EXPECT_EQ(shown, window->ActiveFlight());
  }

  // The strip is the panel's body and takes the active flight on a photo message.
  QDockWidget* dock = form.Panel(QStringLiteral("TwFlightPicturesPanel"));
  ASSERT_NE(dock, nullptr);
  auto* strip = qobject_cast<TPicturesPanelImage*>(dock->widget());
  ASSERT_NE(strip, nullptr);
  PostMainMessage(&form, UM_PHOTOSCHANGED, 1, 0);
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(strip->Container().Flight(), window->ActiveFlight());
  // Flights of this window get a loader that reports to it.
  EXPECT_EQ(TPicturesPanelThumbLoader::MainReceiver(), &form);
}

// Applied properties reach the flight's window through UM_FLIGHTCHANGED; a
// window closed before the message is handled is simply not found (the
// flight went with it and is never followed).
TEST_F(MainFormFlightProps, AppliedPropertiesRefreshTheFlightsWindow) {
  TMainForm form(settings, {FlightFile()});
  QCoreApplication::sendPostedEvents();
  ASSERT_EQ(form.mdiArea()->subWindowList().size(), 1);
  QPointer<TFlightWin> window = qobject_cast<TFlightWin*>(form.mdiArea()->subWindowList().first()->widget());
  ASSERT_TRUE(window);
  int renewed = 0;
  QObject::connect(window, &TFlightWin::FlightMessageHandled, [&](int code) {
    if (code == UM_FLIGHTSETTINGSCHANGED) ++renewed;
  });
  const auto deliver = [&] { QCoreApplication::sendPostedEvents(&form, MainMessageType(UM_FLIGHTCHANGED)); };

  TFlight* flight = window->ActiveFlight();
  const bool pure = flight->Header().PureGlider;
  {
    TPropDialog dialog(*flight, settings, window, TPropDialog::pgFlight, &form);
    Child<QCheckBox>(dialog, "CheckPureGlider")->setChecked(!pure);
    dialog.accept();
  }
  EXPECT_EQ(flight->Header().PureGlider, !pure);
  EXPECT_EQ(renewed, 0) << "the window follows the message, not the dialog";
  deliver();
  EXPECT_EQ(renewed, 1);

  {
    TPropDialog dialog(*flight, settings, window, TPropDialog::pgFlight, &form);
    Child<QCheckBox>(dialog, "CheckPureGlider")->setChecked(pure);
    dialog.accept();
  }
  delete form.mdiArea()->subWindowList().first();
  EXPECT_FALSE(window);
  deliver();
  EXPECT_EQ(renewed, 1);
}
