// The main window's flight-file commands: File > Open with the desktop the
// user chose, "Add Flight" into the active window, "Select Flight" for a
// multi-flight file and Save As on a flight window.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>

#include "core/prompt.h"
#include "core/setting.h"
#include "flights/flight_container.h"
#include "flightviews/flight_save_as.h"
#include "flightviews/flight_win.h"
#include "shell/command_modules.h"
#include "shell/main_form.h"
#include "igc_text.h"

namespace {

// Deferred deletes are delivered as well, so closed windows are really destroyed before the next
// check.
void Flush() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The form is the last member, so it is built after the prompt scope is installed and destroyed
// before it is removed. The form is shown at a fixed size so MDI children can activate.
class FlightFiles : public testing::Test {
 protected:
  FlightFiles() {
    form.resize(1000, 800);
    form.show();
    Flush();
  }
  // Writes an IGC file whose pilot is the file name and returns its path. EXPECT is used rather
  // than ASSERT because the helper returns a value.
  QString Make(const QString& name) {
    QFile f(dir.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(IgcText({.Pilot = name.toLatin1()}));
    return f.fileName();
  }
  QTemporaryDir dir;
  TSettingValues settings;
  TScriptedPrompt prompt;
  TPromptScope scope{&prompt};
  TMainForm form{settings};
};

}  // namespace

TEST_F(FlightFiles, OpenAppliesTheChosenDesktopAndAddFlightJoinsTheActiveWindow) {
  const QString a = Make("a.igc"), b = Make("b.igc");
  std::vector<bool> offered;
  // File > Open is offered the desktop choice and gets a.igc with the "Evening" desktop. Add
  // Flight is not offered it and gets b.igc.
  form.Commands().File->AskOpenFlightFiles = [&](bool desktopChoice, QStringList& names, QString& desktop) {
    offered.push_back(desktopChoice);
    names = {offered.size() == 1 ? a : b};
    desktop = desktopChoice ? QStringLiteral("Evening") : QString();
    return true;
  };
  QString applied;
  TFlightWin* target = nullptr;
  form.Commands().File->ApplyFlightDesktop = [&](const QString& name, TFlightWin* w) {
    applied = name;
    target = w;
  };
  form.Action("OpenFile")->trigger();
  Flush();
  ASSERT_EQ(form.mdiArea()->subWindowList().size(), 1);
  EXPECT_EQ(applied, "Evening");
  EXPECT_EQ(target, form.ActiveFlightWindow());

  QAction* add = form.Action("ActionFltAdd");
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add->text(), "A&dd Flight ...");
  // Adding a flight puts b.igc into the active window, so there is still one window, now with two
  // flights.
  add->trigger();
  Flush();
  EXPECT_EQ(offered, (std::vector<bool>{true, false}));
  ASSERT_EQ(form.mdiArea()->subWindowList().size(), 1);
  EXPECT_EQ(form.ActiveFlightWindow()->FlightCount(), 2);
}

TEST_F(FlightFiles, SaveAsOnAFlightWindowWritesTheChosenFormat) {
  form.Commands().File->AskOpenFlightFiles = [&](bool, QStringList& names, QString&) {
    names = {Make("a.igc")};
    return true;
  };
  form.Action("OpenFile")->trigger();
  Flush();
  ASSERT_EQ(form.mdiArea()->subWindowList().size(), 1);
  form.mdiArea()->setActiveSubWindow(form.mdiArea()->subWindowList().first());
  // The save dialog hook is global, so the previous hook is kept and put back right after the
  // save.
  const TFlightSaveDialog saved = FlightSaveDialog();
  // The dialog returns a ".txt" name with the CSV format chosen. The file written is "fixes.csv",
  // so the extension follows the format.
  FlightSaveDialog() = [&](QWidget*, const QString&, const QString&, const QString&, const QString&, int& format) {
    format = sfCsv;
    return dir.filePath("fixes.txt");
  };
  form.Action("SaveFile")->trigger();
  FlightSaveDialog() = saved;
  EXPECT_TRUE(QFile::exists(dir.filePath("fixes.csv")));
}
