// The main window's flight properties commands open the dialog on their
// pages for the active flight; the "Flight Pictures" panel holds the strip
// and follows the loader's messages.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QDockWidget>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTabWidget>
#include <QTemporaryDir>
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

namespace {

}  // namespace

TEST(MainFormFlightProps, CommandsOpenTheDialogOnTheirPages) {
  QTemporaryDir dir;
  TSettingValues settings;
  TScriptedPrompt prompt;
  TPromptScope scope{&prompt};
  const QString igc = WriteIgcFile(dir.filePath("a.igc"), {.Fixes = 120, .ClimbM = 3});
  ASSERT_FALSE(igc.isEmpty());
  TMainForm form(settings, {igc});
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
        page = d->PageControl->currentIndex();
        shown = window->ActiveFlight();
        d->reject();
      }
    });
    action->trigger();
    EXPECT_EQ(page, c.page) << c.action;
    EXPECT_EQ(shown, window->ActiveFlight());
  }

  // The strip is the panel's body and takes the active flight on a photo message.
  QDockWidget* dock = form.Panel(QStringLiteral("Flight Pictures"));
  ASSERT_NE(dock, nullptr);
  auto* strip = qobject_cast<TPicturesPanelImage*>(dock->widget());
  ASSERT_NE(strip, nullptr);
  PostMainMessage(&form, UM_PHOTOSCHANGED, 1, 0);
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(strip->Container().Flight(), window->ActiveFlight());
  // Flights of this window get a loader that reports to it.
  EXPECT_EQ(TPicturesPanelThumbLoader::MainReceiver(), &form);
}
