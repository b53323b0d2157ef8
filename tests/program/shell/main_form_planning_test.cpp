// The main window's planning commands: the airspace dialog of opened files
// and of Tools, and the question where an opened waypoint file goes.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSettings>
#include <QTemporaryDir>

#include "core/prompt.h"
#include "core/setting.h"
#include "mapviews/airspace_dialog.h"
#include "mapviews/wp_task_dialog.h"
#include "mapviews/wp_task_win.h"
#include "modal_answer.h"
#include "planning/airspace_container.h"
#include "planning/wp_container.h"
#include "shell/command_modules.h"
#include "shell/main_form.h"
#include "find_child.h"

namespace {

// Fails and closes any modal dialog that comes up while it lives.
class TNoModal {
 public:
  TNoModal() {
    QObject::connect(&FTimer, &QTimer::timeout, [] {
      if (QWidget* modal = QApplication::activeModalWidget()) {
        ADD_FAILURE() << "unexpected dialog " << modal->windowTitle().toStdString();
        if (auto* d = qobject_cast<QDialog*>(modal)) d->reject();
      }
    });
    FTimer.start(10);
  }

 private:
  QTimer FTimer;
};

class MainFormPlanning : public ::testing::Test {
 protected:
  void SetUp() override {
    QSettings store(QStringLiteral("Pelmora"), QStringLiteral("Volantis"));
    for (const char* group : {"Airspace", "AirspaceChecked", "AirspaceMaintained"}) store.remove(QLatin1String(group));
  }
  void TearDown() override { WpTaskContainers() = {}; }
  QString Make(const QString& name, const QByteArray& bytes) {
    QFile f(dir.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return f.fileName();
  }
  QString Points(const QString& name) {
    const QString path = dir.filePath(name);
    TWpContainer c;
    TDuplicateMode mode = dmAddAll;
    for (const char* n : {"Achmer", "Zwickau"}) {
      auto wp = std::make_unique<TWp>();
      wp->Name = QLatin1String(n);
      wp->Lat = 0.9;
      wp->Lon = 0.15;
      c.AddWp(std::move(wp), mode);
    }
    c.SaveQzp(path);
    return path;
  }
  static QList<TWpTaskWin*> Lists(TMainForm& form) {
    QList<TWpTaskWin*> out;
    for (QMdiSubWindow* w : form.mdiArea()->subWindowList())
      if (auto* t = qobject_cast<TWpTaskWin*>(w->widget())) out << t;
    return out;
  }
  // Answers the question with the item of the code, the repeat box as given.
  static std::function<void(QWidget*)> Choose(int code, bool repeat) {
    return [code, repeat](QWidget* modal) {
      auto* d = qobject_cast<TWpTaskDialog*>(modal);
      ASSERT_NE(d, nullptr);
      Child<QComboBox>(*d, "ComboBox1")->setCurrentIndex(static_cast<int>(d->Codes().indexOf(code)));
      Child<QCheckBox>(*d, "CheckRepeat")->setChecked(repeat);
      d->OkBtnClick();
    };
  }
  QTemporaryDir dir;
  TSettingValues settings;
  TScriptedPrompt prompt;
  TPromptScope scope{&prompt};
};

TEST_F(MainFormPlanning, AirspaceFilesOfOneOpeningShareOneDialog) {
  const QString a = Make(QStringLiteral("a.txt"), "AC D\nAN Alpha\nAL GND\nAH 3000ft\nV X=47:00:00 N 008:00:00 E\nDC 5\n");
  const QString b = Make(QStringLiteral("b.txt"), "AC R\nAN Bravo\nAL GND\nAH FL100\nV X=46:00:00 N 009:00:00 E\nDC 3\n");
  TMainForm form(settings);
  QCoreApplication::sendPostedEvents();
  int shown = 0;
  {
    TModalAnswer answer([&shown](QWidget* modal) {
      auto* dialog = qobject_cast<TAirspaceDialog*>(modal);
      ASSERT_NE(dialog, nullptr);
      ++shown;
      EXPECT_EQ(Child<QListWidget>(*dialog, "FileListBox")->count(), 2);
      dialog->OkBtnClick();
    });
    form.OpenFiles(JoinOpenList({a, b}), true);
  }
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(form.Commands().Airspace->Container()->Count(), 2);
  EXPECT_EQ(form.Commands().Airspace->Container()->CheckedFiles.size(), 2u);
  // Cancel on the next opening keeps neither the file nor its airspace.
  const QString c = Make(QStringLiteral("c.txt"), "AC C\nAN Charlie\nAL GND\nAH FL95\nV X=45:00:00 N 009:00:00 E\nDC 3\n");
  {
    TModalAnswer cancel([](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); });
    form.OpenFiles(JoinOpenList({c}), true);
  }
  EXPECT_EQ(form.Commands().Airspace->Container()->Count(), 2);
  EXPECT_EQ(form.Commands().Airspace->Container()->KnownFiles.size(), 2u);
  // Tools > Airspace opens the same dialog.
  QAction* command = form.findChild<QAction*>(QStringLiteral("AirspaceCommand"));
  ASSERT_NE(command, nullptr);
  TModalAnswer look([](QWidget* modal) {
    auto* dialog = qobject_cast<TAirspaceDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(Child<QListWidget>(*dialog, "FileListBox")->count(), 2);
    dialog->CancelBtnClick();
  });
  command->trigger();
}

TEST_F(MainFormPlanning, TheQuestionDecidesWhereAWaypointFileGoes) {
  const QString first = Points(QStringLiteral("first.qzp"));
  const QString second = Points(QStringLiteral("second.qzp"));
  TMainForm form(settings);
  QCoreApplication::sendPostedEvents();
  {
    // Cancel opens nothing.
    TModalAnswer cancel([](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); });
    form.OpenFiles(JoinOpenList({first}), true);
  }
  EXPECT_TRUE(Lists(form).isEmpty());
  EXPECT_TRUE(form.RecentFiles().isEmpty());
  {
    // "Overwrite" is never remembered.
    TModalAnswer overwrite(Choose(-1, true));
    form.OpenFiles(JoinOpenList({first}), true);
  }
  EXPECT_EQ(settings.WpOpenProc, 0);
  ASSERT_EQ(Lists(form).size(), 1);
  EXPECT_TRUE(Lists(form)[0]->IsMainFile());
  EXPECT_EQ(form.Waypoints()->Count(), 2);
  {
    TModalAnswer newWindow(Choose(1, true));
    form.OpenFiles(JoinOpenList({second}), true);
  }
  EXPECT_EQ(settings.WpOpenProc, 1);
  ASSERT_EQ(Lists(form).size(), 2);
  {
    // A file already shown only comes to the front, whatever the setting says.
    TNoModal none;
    settings.WpOpenProc = 0;
    form.OpenFiles(JoinOpenList({second}), true);
  }
  EXPECT_EQ(Lists(form).size(), 2);
  // Adding to the active window needs one: without it the question comes.
  form.mdiArea()->setActiveSubWindow(nullptr);
  settings.WpOpenProc = 3;
  {
    TModalAnswer cancel([](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); });
    form.OpenFiles(JoinOpenList({Points(QStringLiteral("third.qzp"))}), true);
  }
  EXPECT_EQ(Lists(form).size(), 2);
  // A file that cannot be read opens and raises nothing.
  settings.WpOpenProc = 1;
  // (a folder with a waypoint file's name: it exists but cannot be read)
  const QString broken = dir.filePath(QStringLiteral("folder.qzp"));
  ASSERT_TRUE(QDir().mkpath(broken));
  {
    TNoModal none;
    form.OpenFiles(JoinOpenList({broken}), true);
  }
  EXPECT_EQ(Lists(form).size(), 2);
}

}  // namespace
