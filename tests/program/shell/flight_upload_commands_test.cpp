// The online-contest upload commands: reachable from the Flight menu and the
// flight window's context menu, for the active flight while its file exists.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTemporaryDir>

#include "core/cthread.h"
#include "core/prompt.h"
#include "core/setting.h"
#include "flightviews/flight_win.h"
#include "igc_text.h"
#include "modal_answer.h"
#include "shell/main_form.h"

TEST(FlightUploadCommands, TheDialogOpensOnlyForAnExistingFile) {
  QTemporaryDir dir;
  TSettingValues settings;
  TScriptedPrompt prompt;
  TPromptScope scope{&prompt};
  const QString igc = WriteIgcFile(dir.filePath("a.igc"), {.Fixes = 60});
  ASSERT_FALSE(igc.isEmpty());
  // The closing window marks the program as closing; later tests start afresh.
  struct TReopen {
    ~TReopen() { SetApplicationClosing(false); }
  } reopen;
  TMainForm form(settings, {igc});
  QCoreApplication::sendPostedEvents();
  form.show();
  ASSERT_EQ(form.mdiArea()->subWindowList().size(), 1);
  form.mdiArea()->setActiveSubWindow(form.mdiArea()->subWindowList().first());
  auto* window = qobject_cast<TFlightWin*>(form.mdiArea()->subWindowList().first()->widget());
  ASSERT_NE(window, nullptr);

  window->ChildPopupPopup();
  ASSERT_TRUE(window->UploadMenu());
  EXPECT_TRUE(window->UploadMenu()->menuAction()->isVisible());
  QStringList names;
  for (QAction* a : window->UploadMenu()->actions()) names << a->objectName();
  EXPECT_EQ(names, QStringList({"ActionUploadToXContest", "ActionUploadToXCGlobe", "ActionUploadToOLC",
                                "ActionUploadToDHVXC"}));

  QAction* xcontest = form.findChild<QAction*>(QStringLiteral("ActionUploadToXContest"));
  ASSERT_TRUE(xcontest);
  QString title;
  {
    TModalAnswer answer([&title](QWidget* modal) {
      title = modal->windowTitle();
      static_cast<QDialog*>(modal)->reject();
    });
    xcontest->trigger();
  }
  EXPECT_EQ(title, "Upload to XContest");

  // The file is gone: nothing opens.
  ASSERT_TRUE(QFile::remove(igc));
  xcontest->trigger();
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}
