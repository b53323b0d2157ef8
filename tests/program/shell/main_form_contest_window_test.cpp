// The competition window in the main window: a .qzcx through the file
// opener, the kind of the active child and the commands over it, and the
// idle pass on an injected clock.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QFileInfo>
#include <QMenu>
#include <QMdiSubWindow>
#include <QStatusBar>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QPrinter>
#include <QTableView>
#include <QTemporaryDir>

#include "../competition/competition_fixture.h"
#include "competition/contest.h"
#include "competition/contest_win.h"
#include "competition/data_utils.h"
#include "binding/json_records.h"
#include "competition/rp_service.h"
#include "competitionviews/comp_welcome_win.h"
#include "competitionviews/contest_win.h"
#include "core/app_paths.h"
#include "core/file_opener.h"
#include "core/main_messages.h"
#include "core/prompt.h"
#include "core/setting.h"
#include "planning/route.h"
#include "planning/wp_container.h"
#include "planning/task.h"
#include "shell/command_modules.h"
#include "shell/contest_menu.h"
#include "shell/file_commands.h"
#include "shell/main_form.h"
#include "igc_text.h"
#include "small_competition.h"
#include "widgets/drag_formats.h"

namespace {

// Each case gets its own data root in a temporary directory and a form built over it. Path names a
// container inside that root's comp folder.
struct MainFormContestWindow : ::testing::Test {
  TModelScope Model;
  TSettingValues Settings;
  TScriptedPrompt Prompt{{}, mrOk};
  std::unique_ptr<TPromptScope> Scope;
  QTemporaryDir Root;
  std::unique_ptr<TMainForm> Form;
  QString Path;

  void SetUp() override {
    // The data root is redirected before the form is built, so log and competition paths resolve
    // inside Root. The logs folder is created up front.
    SetDataRootOverride(Root.path());
    QDir().mkpath(GetLogsDir());
    Scope = std::make_unique<TPromptScope>(&Prompt);
    Form = std::make_unique<TMainForm>(Settings);
    QDir(Root.path()).mkpath(QStringLiteral("comp"));
    Path = Root.filePath(QStringLiteral("comp/open.qzcx"));
    QCoreApplication::sendPostedEvents();
  }
  void TearDown() override {
    // The form is destroyed while the override is still set, so its teardown still sees the
    // temporary root.
    Form.reset();
    SetDataRootOverride(QString());
  }
  // Only MDI children whose widget is a competition window are counted. Flight and other windows
  // are skipped.
  QList<TContestWin*> Windows() const {
    QList<TContestWin*> found;
    for (QMdiSubWindow* s : Form->mdiArea()->subWindowList())
      if (auto* w = qobject_cast<TContestWin*>(s->widget())) found << w;
    return found;
  }
};

// Opening the container yields one competition window for its only class. That window becomes the
// global current window and the first recent file, and no message box is shown.
TEST_F(MainFormContestWindow, AContainerOpensThroughTheOpenerWithItsClass) {
  ASSERT_TRUE(WriteSmallCompetition(Path));
  Form->OpenFiles(JoinOpenList({Path}), true);
  ASSERT_EQ(Windows().size(), 1);
  TContestWin* w = Windows().first();
  EXPECT_EQ(w->Contest()->ClassName, QStringLiteral("Club"));
  EXPECT_EQ(ContestWin(), w);
  EXPECT_EQ(CurrentContestWin(), static_cast<IContestWin*>(w)) << "publishing reaches the window";
  EXPECT_TRUE(Prompt.Messages.empty()) << "no \"Not yet openable\"";
  EXPECT_EQ(Form->RecentFiles().value(0), Path);
  // The competition window is asked before the map window it also is.
  EXPECT_EQ(Form->ActiveChildKind(), TChildKind::Contest);
  Form->Commands().Contest->UpdateContestActions();
  EXPECT_TRUE(Form->Action(QStringLiteral("ActionCnPublish"))->isVisible());
  // The days box holds three items: the pilot list plus the container's two days.
  EXPECT_EQ(Form->Commands().Contest->DaysBox()->count(), 3) << "pilot list and two days";

  // Opening the same file again brings the window forward, no second one.
  Form->OpenFiles(JoinOpenList({Path}), true);
  EXPECT_EQ(Windows().size(), 1);

  // "Assign task to day" acts on the current day.
  TWpContainer wps;
  // A one-route container holding a two-point task is built. AssignDayTask copies it to the
  // window's current day, which then has two points.
  TRteContainer routes(&wps);
  TTask task;
  task.AddNewPoint(QStringLiteral("A"), 0.80, 0.20);
  task.AddNewPoint(QStringLiteral("B"), 0.81, 0.21);
  routes.Add(std::make_unique<TRte>(&routes, 0));
  routes.SetTask(0, &task, true);
  ASSERT_TRUE(Form->Commands().Contest->Hooks.HasCurrentDay());
  Form->Commands().Contest->Hooks.AssignDayTask(routes, 0);
  EXPECT_EQ(w->CurrentContestDay()->GetTask().Count(), 2);
}

// Each run of the welcome window is recorded with its mode and class names. Only the pick-class
// mode is answered, by choosing the name in pick and logging in. Every other mode is rejected.
TEST_F(MainFormContestWindow, TheWelcomeWindowOpensFromTheMenuTheTileTheReloadAndAFileOfSeveralClasses) {
  struct TRun {
    int Mode;
    QStringList Classes;
  };
  std::vector<TRun> runs;
  QString pick;
  Form->Commands().Contest->RunWelcome = [&](TCompWelcomeWin& w) {
    QStringList names;
    for (int i = 0; i < w.ClassList()->count(); ++i) names << w.ClassList()->itemText(i);
    runs.push_back({w.Mode(), names});
    if (w.Mode() != TCompWelcomeWin::kModePickClass) return int(QDialog::Rejected);
    w.ClassList()->setCurrentIndex(names.indexOf(pick));
    w.ButtonLoginClick();
    return w.result();
  };
  QAction* open = Form->findChild<QAction*>(QStringLiteral("ActionOpenCompetition"));
  ASSERT_NE(open, nullptr);
  EXPECT_TRUE(Form->findChild<QMenu*>(QStringLiteral("FileMenu"))->actions().contains(open));
  // The menu action and the home-screen hook each run the welcome window once, both in open mode,
  // which accounts for the two recorded runs.
  open->trigger();
  ASSERT_TRUE(Form->Dialogs.CompetitionWelcome) << "the home screen's Ridgepost tile";
  Form->Dialogs.CompetitionWelcome();
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].Mode, TCompWelcomeWin::kModeOpen);
  EXPECT_EQ(runs[1].Mode, TCompWelcomeWin::kModeOpen);

  // A file of two classes asks which one (its class list written by a save).
  std::unique_ptr<TRPDB> db = MakeSmallCompetition();
  // A second contest with id 9 and class "Std" is added to the database before saving, so the
  // container now holds two classes.
  auto* other = new TContest(db.get());
  other->Header.Id = 9;
  other->ClassName = QStringLiteral("Std");
  db->FFileName = Path;
  ASSERT_TRUE(db->SaveToFile(Path));
  {
    // The writer window is scoped so that it is closed before the form opens the same file.
    TContestWin writer(Settings);
    ASSERT_TRUE(writer.LoadFromFile(Path, 5));
    ASSERT_TRUE(writer.SaveContestFile());
  }
  pick = QStringLiteral("Std");
  // Because the file holds two classes, opening it runs the welcome window in pick-class mode with
  // both names. The chosen "Std" class is then loaded into the single window.
  Form->OpenFiles(JoinOpenList({Path}), true);
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[2].Mode, TCompWelcomeWin::kModePickClass);
  EXPECT_EQ(runs[2].Classes, (QStringList{QStringLiteral("Club"), QStringLiteral("Std")}));
  ASSERT_EQ(Windows().size(), 1);
  EXPECT_EQ(Windows().first()->Contest()->ClassName, QStringLiteral("Std"));

  // "Reload from Ridgepost" posted by the window fetches the class again.
  PostMainMessage(Form.get(), UM_RELOADCONTEST);
  QCoreApplication::sendPostedEvents();
  ASSERT_EQ(runs.size(), 4u);
  EXPECT_EQ(runs[3].Mode, TCompWelcomeWin::kModeReload);
}

TEST_F(MainFormContestWindow, AFetchedCompetitionReplacesTheOpenOneAfterItsSaveQuestion) {
  // The container is written to the path the program itself uses for a competition named "Open".
  // The fetched record then points at it with class 9 and the lock taken.
  const QString path = ContestContainerPath(QStringLiteral("Open"), false);
  ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
  std::unique_ptr<TRPDB> db = MakeSmallCompetition(false, 9);
  db->FFileName = path;
  ASSERT_TRUE(db->SaveToFile(path));
  const TClassInfoList classes = TRPService::DBClasses2LClasses(*db);
  TFetchedCompetition f;
  f.Path = path;
  f.ClassId = 9;
  f.Locked = true;
  f.User = QStringLiteral("org@example.org");
  f.Password = QStringLiteral("Pw-1");
  f.AccountId = QStringLiteral("4242");
  // Classes points at a local list, which must still exist when OpenFetchedCompetition runs.
  f.Classes = &classes;
  ASSERT_TRUE(Form->Commands().Contest->OpenFetchedCompetition(f));
  ASSERT_EQ(Windows().size(), 1);
  TContestWin* w = Windows().first();
  // A locked fetch leaves the window holding credentials and writable, so its title has no
  // read-only mark. The file also becomes the first recent entry.
  EXPECT_TRUE(w->HasCredentials()) << "the lock taken by the welcome window";
  EXPECT_FALSE(w->windowTitle().contains(QStringLiteral("(read-only)"))) << w->windowTitle().toStdString();
  EXPECT_EQ(Form->RecentFiles().value(0), path);

  // A change: the save question comes before the welcome window.
  w->NewDay();
  int asked = 0, runs = 0, published = 0;
  int answer = mrCancel;
  w->OnAskSave = [&](const QString&, bool) {
    ++asked;
    return answer;
  };
  w->OnPublish = [&](TContestWin&) { ++published; };
  Form->Commands().Contest->RunWelcome = [&](TCompWelcomeWin&) {
    ++runs;
    return int(QDialog::Rejected);
  };
  QAction* open = Form->findChild<QAction*>(QStringLiteral("ActionOpenCompetition"));
  // Answering Cancel asks once and never reaches the welcome window.
  open->trigger();
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(runs, 0) << "Cancel keeps the open competition";
  // The reload after a newer version online: Yes saves here, never uploads.
  answer = mrYes;
  // With Yes, the reload asks once more and then runs the welcome window. The publish callback is
  // never called.
  Form->Commands().Contest->ReloadContestWindow(false, 9, 7);
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(published, 0);
  // Answered: the fetched competition replaces the window without a second question.
  w->NewDay();
  answer = mrNo;
  // After No is given, the open command asks (third question). The fetched competition then
  // replaces the window without asking again, and there is still one window.
  open->trigger();
  EXPECT_EQ(asked, 3);
  ASSERT_TRUE(Form->Commands().Contest->OpenFetchedCompetition(f));
  EXPECT_EQ(asked, 3);
  EXPECT_EQ(Windows().size(), 1);
}

TEST_F(MainFormContestWindow, ADamagedContainerOpensNothingAndSaysSoInOneLine) {
  QFile f(Path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // The file carries the container's extension but not its format.
  f.write("not a zip at all");
  f.close();
  Form->OpenFiles(JoinOpenList({Path}), true);
  EXPECT_TRUE(Windows().isEmpty());
  // The failure produces no message box. Instead the status bar names the file, and the path is
  // not added to the recent files.
  EXPECT_TRUE(Prompt.Messages.empty());
  EXPECT_TRUE(Form->statusBar()->currentMessage().contains(QStringLiteral("open.qzcx")))
      << Form->statusBar()->currentMessage().toStdString();
  EXPECT_FALSE(Form->RecentFiles().contains(Path));
}

TEST_F(MainFormContestWindow, TheIdlePassSearchesOnceASecondThenPublishes) {
  ASSERT_TRUE(WriteSmallCompetition(Path));
  Form->OpenFiles(JoinOpenList({Path}), true);
  ASSERT_EQ(Windows().size(), 1);
  TContestWin* w = Windows().first();
  TContestCommands& c = *Form->Commands().Contest;
  // The idle pass reads time in milliseconds from this injected clock, and the table below moves
  // it.
  qint64 now = 5000;
  c.IdleClock = [&] { return now; };
  int searches = 0, publishes = 0;
  c.SearchHook = [&](TContestWin& win) {
    EXPECT_FALSE(win.IdleDone) << "the flag is clear while searching";
    ++searches;
    return false;
  };
  c.AutoPublishHook = [&](TContestWin& win) {
    EXPECT_TRUE(win.IdleDone);
    ++publishes;
  };
  // The rows trace the rules. A search needs automatic evaluation and more than 1000 ms since the
  // last search: 5000 is 5000 after 0, 5500 is only 500 after 5000, and 6600 is 1600 after 5000.
  // Publishing is asked on every pass except offline or held.
  struct TStep {
    qint64 Now;
    bool Auto, Offline, Hold;
    int Searches, Publishes;
  } steps[] = {
      {5000, true, false, false, 1, 1},   // first pass: more than a second since 0
      {5500, true, false, false, 1, 2},   // within the second: no search, publishing still asked
      {6600, true, false, false, 2, 3},
      {8000, false, false, false, 2, 4},  // automatic evaluation off
      {9500, true, true, false, 3, 4},    // offline: nothing published
      {11000, true, false, true, 4, 4},   // held back
  };
  for (const TStep& s : steps) {
    now = s.Now;
    w->SetAutoEvaluate(s.Auto);
    w->SetOffline(s.Offline);
    w->HoldPublish = s.Hold;
    c.AppIdle();
    EXPECT_EQ(searches, s.Searches) << s.Now;
    EXPECT_EQ(publishes, s.Publishes) << s.Now;
    // Every pass ends with IdleDone set, while the search hook sees it clear.
    EXPECT_TRUE(w->IdleDone);
  }
}

}  // namespace

namespace {

TEST_F(MainFormContestWindow, DayRowsDraggedOutGiveTheirFlightsOnlyFromOurDayList) {
  ASSERT_TRUE(WriteSmallCompetition(Path));
  Form->OpenFiles(JoinOpenList({Path}), true);
  ASSERT_EQ(Windows().size(), 1);
  TContestWin* w = Windows().first();
  for (int r = 0; r < 2; ++r) {
    const QString igc = Root.filePath(QStringLiteral("comp/f%1.igc").arg(r));
    ASSERT_FALSE(WriteIgcFile(igc).isEmpty());
    // Each of the two day rows gets a written flight file and is added to the list's selection.
    w->DayEntry(r)->SetFlightFile(igc);
    w->DayList()->selectionModel()->select(w->DayModel().index(r, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
  // The drag data is built from row 0 alone, yet two files come back, so the flights follow the
  // list's selected rows.
  std::unique_ptr<QMimeData> data(w->DayModel().mimeData({w->DayModel().index(0, 0)}));
  ASSERT_TRUE(data->hasFormat(QString::fromLatin1(kDayRowsFormat)));
  // Data carrying the day-rows format gives nothing unless its source is this day list's viewport.
  // Plain data from that viewport gives nothing either.
  EXPECT_TRUE(Form->DroppedRowFlights(Form.get(), data.get()).isEmpty()) << "another source";
  EXPECT_TRUE(Form->DroppedRowFlights(nullptr, data.get()).isEmpty()) << "a drag from outside the program";
  QMimeData plain;
  EXPECT_TRUE(Form->DroppedRowFlights(w->DayList()->viewport(), &plain).isEmpty());
  const QStringList files = Form->DroppedRowFlights(w->DayList()->viewport(), data.get());
  ASSERT_EQ(files.size(), 2);
  // Each returned file exists on disk and is deleted afterwards.
  for (const QString& f : files) {
    EXPECT_TRUE(QFile::exists(f));
    QFile::remove(f);
  }
}

}  // namespace

// File > Print of a competition window prints its day's results as one PDF
// job named after the window; the page setup shows the competition's sheets.
TEST_F(MainFormContestWindow, ItsResultsPrintThroughTheFileMenu) {
  Form->show();  // start-up makes the page settings
  QCoreApplication::sendPostedEvents();
  ASSERT_TRUE(WriteSmallCompetition(Path));
  Form->OpenFiles(JoinOpenList({Path}), true);
  ASSERT_EQ(Windows().size(), 1);
  TContestWin* w = Windows().first();
  ASSERT_NE(w->CurrentContestDay(), nullptr);
  TFileCommands& file = *Form->Commands().File;
  // With no default printer reported, printing goes through the replaced dialog. The dialog
  // receives the page count offered and a chosen output file.
  file.Periphery.HasDefaultPrinter = [] { return false; };
  int offered = 0;
  file.Periphery.PrintDialog = [&](QPrinter& printer, int&, int&, int count) {
    offered = count;
    printer.setOutputFileName(Root.filePath(QStringLiteral("chosen.pdf")));
    return true;
  };
  Form->Action(QStringLiteral("ActionPrint"))->trigger();
  EXPECT_EQ(offered, 1) << "Results alone: one page of a few entries";
  // The PDF is expected in the chosen file's folder, named after the window title rather than
  // after the chosen file name.
  QFile pdf(Root.filePath(QStringLiteral("Volantis - %1.pdf").arg(w->windowTitle())));
  ASSERT_TRUE(pdf.open(QIODevice::ReadOnly)) << pdf.fileName().toStdString();
  EXPECT_EQ(pdf.read(5), "%PDF-");
}
