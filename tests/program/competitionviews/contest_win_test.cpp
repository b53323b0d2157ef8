// The competition window over a small container written for each test: the
// day list's columns and rows, sorting, the caption by lock state, the
// pilot list's copy and type-ahead, opening (and refusing) files with their
// log lines, saving with the class list, and the save question.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QCryptographicHash>
#include <QImage>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPointer>
#include <QRegularExpression>
#include <functional>
#include <QTableView>
#include <QTemporaryDir>

#include "../competition/competition_fixture.h"
#include "binding/json_records.h"
#include "competition/contest.h"
#include "competition/rp_service.h"
#include "competitionviews/contest_win.h"
#include "competitionviews/day_rows.h"
#include "core/app_paths.h"
#include "core/color_symbols.h"
#include "core/prompt.h"
#include "core/setting.h"
#include "igc_text.h"
#include "small_competition.h"
#include "widgets/drag_formats.h"
#include "widgets/main_window.h"

namespace {

QString ReadAll(const QString& path) {
  QFile f(path);
  // An empty string stands for a file that cannot be opened, so Log() reads as empty before
  // anything was logged.
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

struct ContestWindow : ::testing::Test {
  TModelScope Model;
  TScriptedPrompt Prompt{{}, mrOk};
  TPromptScope PromptScope{&Prompt};
  TSettingValues Settings;
  QTemporaryDir Root;
  QString Path;
  std::vector<QString> Problems;
  QPointer<TContestWin> Win;

  // Each test gets its own data root with a logs dir, and the container goes into a comp subfolder
  // of it.
  void SetUp() override {
    SetDataRootOverride(Root.path());
    QDir().mkpath(GetLogsDir());
    QDir(Root.path()).mkpath(QStringLiteral("comp"));
    Path = Root.filePath(QStringLiteral("comp/open.qzcx"));
  }
  void TearDown() override {
    delete Win.data();
    SetDataRootOverride(QString());
  }
  TContestWin& Open(const QString& path, int64_t classId = 5) {
    Win = new TContestWin(Settings);
    // Load problems are recorded by caption instead of being shown.
    Win->OnLoadProblem = [this](const QString& caption, const QString&) { Problems.push_back(caption); };
    Win->resize(900, 600);
    Win->LoadFromFile(path, classId);
    return *Win;
  }
  QStringList Headers(const TContestWin& w) const {
    QStringList h;
    // DayModel() is only offered on a non-const window.
    auto& model = const_cast<TContestWin&>(w).DayModel();
    for (int c = 0; c < model.columnCount(); ++c) h << model.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    return h;
  }
  QString Log() const { return ReadAll(GetLogsDir() + QStringLiteral("/rp2.log")); }
};

TEST_F(ContestWindow, ColumnsFollowTheClassKind) {
  ASSERT_TRUE(WriteSmallCompetition(Path));
  TContestWin& w = Open(Path);
  // A plain class shows these twelve columns; the first is an empty caption.
  EXPECT_EQ(Headers(w), (QStringList{"", "CN", "Pilot", "Start", "Finish", "Duration", "Speed", "Distance",
                                     "Penalties", "Points", "Total ", "Warning"}));
  // Of the small competition's two days, index 1 is shown.
  EXPECT_EQ(w.CurrentDay(), 1) << "the last day is shown";
  EXPECT_EQ(w.ContestView(), kContestDayView);

  const QString hang = Root.filePath(QStringLiteral("comp/hang.qzcx"));
  ASSERT_TRUE(WriteSmallCompetition(hang, true));
  // The first window goes before the second is opened in its place.
  delete Win.data();
  TContestWin& h = Open(hang);
  EXPECT_EQ(Headers(h).size(), 17);
  EXPECT_EQ(Headers(h)[4], QStringLiteral("SS.Start"));
  // Durations of hang gliders run between the speed-section times.
  TcdEntry* e = h.DayEntry(0);
  ASSERT_NE(e, nullptr);
  e->scored_start = 36000, e->scored_finish = 40000, e->sSpeedStart = 36600, e->sSpeedFinish = 39600;
  // Column 7 of a hang-glider row uses the speed-section times: 39600 - 36600 = 3000 s, shown as
  // 00:50:00. Start to finish would be 4000 s.
  EXPECT_EQ(h.DayModel().data(h.DayModel().index(0, 7), Qt::DisplayRole).toString(), QStringLiteral("00:50:00"));
}

TEST(DayRows, CellsWarningsAndMemo) {
  TcdEntry e;
  e.rank = -1;
  // Start 23:50 and finish 00:20 give 30 minutes across midnight: 1200 + 86400 - 85800 = 1800 s. A
  // rank of -1 shows "HC" in column 0.
  e.scored_start = 23 * 3600 + 50 * 60;
  e.scored_finish = 20 * 60;
  EXPECT_EQ(DayCellText(e, 0, false), QStringLiteral("HC"));
  EXPECT_EQ(DayCellText(e, 7, false), QStringLiteral("00:30:00"));
  e.scored_finish = -1;
  EXPECT_EQ(DayCellText(e, 7, false), QString()) << "no duration without both times";
  EXPECT_TRUE(FlightMissing(e));
  EXPECT_EQ(MissingFlightColor(), LightenColor(0x0000FFFF, 60));

  struct TCase {
    const char* Name;
    std::function<void(TcdEntry&)> Set;
    QString Column;
  } cases[] = {
      {"free text alone", [](TcdEntry& x) { x.w_waypoint = QStringLiteral("Points B not rounded ok."); },
       QStringLiteral("Points B not rounded ok.")},
      {"security failed", [](TcdEntry& x) { x.w_failed_validation = 1, x.integrity = TcdEntry::inBad; },
       QStringLiteral("Security FAILED!")},
      {"security unknown", [](TcdEntry& x) { x.w_failed_validation = 1, x.integrity = TcdEntry::inNotApproved; },
       QStringLiteral("Security ???")},
      {"two items", [](TcdEntry& x) { x.w_no_enl = 1, x.w_gps_fix_rate = 1; }, QStringLiteral("No ENL, Fix rate")},
      {"none", [](TcdEntry&) {}, QString()},
  };
  for (const TCase& c : cases) {
    TcdEntry x;
    c.Set(x);
    EXPECT_EQ(WarningColumnText(x), c.Column) << c.Name;
  }

  TcdEntry m;
  m.w_altitude_correction = 12.5;
  m.w_high_enl = 1;
  m.w_gps_fix_rate = 1;
  // The arguments 500 and 10 are printed into the memo as the ENL limit and the interval, here
  // "ENL>500" and "> 10sec".
  const QString memo = WarningMemoText(m, 500, 10);
  EXPECT_TRUE(memo.startsWith(QStringLiteral("Alt correction is "))) << memo.toStdString();
  EXPECT_TRUE(memo.contains(QStringLiteral("High ENL values found (ENL>500), Recording interval > 10sec  \r")))
      << "the last comma becomes a blank: " << memo.toStdString();
}

TEST_F(ContestWindow, RowsComeFromTheDayAndTheCnCellShowsAMissingFlight) {
  ASSERT_TRUE(WriteSmallCompetition(Path));
  TContestWin& w = Open(Path);
  // One row per entry of the shown day, three in all.
  ASSERT_EQ(w.DayModel().rowCount(), 3);
  EXPECT_EQ(w.DayModel().data(w.DayModel().index(0, 2), Qt::DisplayRole).toString(), QStringLiteral("Anna Berg"));
  const QColor yellow = w.DayModel().data(w.DayModel().index(0, 1), Qt::BackgroundRole).value<QColor>();
  const uint32_t c = MissingFlightColor();
  // The colour value holds red in its low byte, then green, then blue.
  EXPECT_EQ(yellow, QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
  w.DayEntry(0)->status |= TcdEntry::stEvaluated;
  // Once the entry is evaluated, the CN cell has no background.
  EXPECT_FALSE(w.DayModel().data(w.DayModel().index(0, 1), Qt::BackgroundRole).isValid());
  const TContestDay* day = w.CurrentContestDay();
  // The first label starts with the day's short date and its status text, each followed by " - ".
  EXPECT_TRUE(w.LabelText(0).startsWith(QLocale().toString(QDate(2024, 7, 2), QLocale::ShortFormat) +
                                        QStringLiteral(" - ") + day->GetStatusText() + QStringLiteral(" - ")))
      << w.LabelText(0).toStdString();
  EXPECT_TRUE(w.LabelText(1).contains(QStringLiteral("Home"))) << w.LabelText(1).toStdString();
}

TEST_F(ContestWindow, AHeaderClickSortsByTheTagAndKeepsTheSelectedEntry) {
  ASSERT_TRUE(WriteSmallCompetition(Path));
  TContestWin& w = Open(Path);
  const TcdEntry* dorn = nullptr;
  for (int r = 0; r < 3; ++r)
    if (w.DayEntry(r)->contestant->FirstPilot()->LastName == QLatin1String("Dorn")) {
      dorn = w.DayEntry(r);
      // Dorn is made the current row before sorting, so the test can check that the selection
      // follows the entry and not the row number.
      w.DayList()->selectionModel()->setCurrentIndex(w.DayModel().index(r, 0),
                                                     QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
  ASSERT_NE(dorn, nullptr);
  w.DayColumnClick(2);  // "Pilot": tag 1, ascending first
  EXPECT_EQ(w.DayEntry(0)->contestant->FirstPilot()->LastName, QStringLiteral("Berg"));
  EXPECT_EQ(w.DayEntry(2)->contestant->FirstPilot()->LastName, QStringLiteral("Fink"));
  EXPECT_EQ(w.DayEntry(w.DayList()->currentIndex().row()), dorn);
  w.DayColumnClick(2);  // again: descending
  EXPECT_EQ(w.DayEntry(0)->contestant->FirstPilot()->LastName, QStringLiteral("Fink"));
  EXPECT_EQ(w.DayEntry(w.DayList()->currentIndex().row()), dorn);
  // After the second click, the sort indicator sits on the clicked section.
  EXPECT_EQ(w.DayList()->horizontalHeader()->sortIndicatorSection(), 2);
  w.DayColumnClick(0);  // not sortable: the order stays
  EXPECT_EQ(w.DayEntry(0)->contestant->FirstPilot()->LastName, QStringLiteral("Fink"));
}

TEST_F(ContestWindow, TheCaptionFollowsTheLockState) {
  ASSERT_TRUE(WriteSmallCompetition(Path));
  TContestWin& w = Open(Path);
  // Without credentials the class is read-only, and the caption says so after the file and class
  // names.
  EXPECT_EQ(w.windowTitle(), QStringLiteral("open - Club (read-only)"));
  w.SetOffline(true);
  EXPECT_EQ(w.windowTitle(), QStringLiteral("open - Club (Offline mode)"));
  w.SetCredentials(QStringLiteral("u"), QStringLiteral("p"), false, QStringLiteral("Berg"), QStringLiteral("Anna"),
                   QStringLiteral("42"), 5);
  w.UpdateCaption();
  // With credentials and evaluation set automatically, the caption shows Auto evaluate; switching
  // it off leaves the plain names.
  EXPECT_EQ(w.windowTitle(), QStringLiteral("open - Club (Auto evaluate)"));
  w.SetAutoEvaluate(false);
  EXPECT_EQ(w.windowTitle(), QStringLiteral("open - Club"));
  QString holder;
  EXPECT_TRUE(w.HasCredentials(holder));
  // The holder's name is first name, then last name.
  EXPECT_EQ(holder, QStringLiteral("Anna Berg"));
  IContestWin& publishing = w;
  EXPECT_EQ(publishing.GetUsername(), QStringLiteral("u"));
  EXPECT_EQ(publishing.GetToken(), QStringLiteral("42"));
  // The window is still offline from SetOffline(true). Going online through the interface leaves
  // the caption as it was.
  EXPECT_TRUE(publishing.Offline());
  publishing.GoOnline();
  EXPECT_EQ(w.windowTitle(), QStringLiteral("open - Club"));
}

TEST_F(ContestWindow, CopyWritesTheClipboardOnceAndTypeAheadWraps) {
  ASSERT_TRUE(WriteSmallCompetition(Path));
  TContestWin& w = Open(Path);
  w.SetView(kContestPilotView);
  w.PilotColumnClick(2);  // by last name: Berg, Dorn, Fink
  ASSERT_EQ(w.PilotAt(0)->FirstPilot()->LastName, QStringLiteral("Berg"));
  // Column 7 shows "100" for Berg at first. A handicap of 0.987654 is shown with four decimals,
  // 0.9877, in the local format.
  EXPECT_EQ(w.PilotModel().data(w.PilotModel().index(0, 7), Qt::DisplayRole).toString(), QStringLiteral("100"));
  w.PilotAt(0)->Glider->Handicap = 0.987654;
  EXPECT_EQ(PilotCellText(*w.PilotAt(0), 7), QLocale().toString(0.9877, 'f', 4));
  w.EntryList()->selectionModel()->select(w.PilotModel().index(0, 0),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
  w.EntryList()->selectionModel()->select(w.PilotModel().index(1, 0),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
  QApplication::clipboard()->clear();
  int writes = 0;
  QObject::connect(QApplication::clipboard(), &QClipboard::dataChanged, &w, [&] { ++writes; });
  for (int i = 0; i < 2; ++i) {  // Ctrl+C twice
    QKeyEvent key(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier, QStringLiteral("c"));
    QCoreApplication::sendEvent(w.EntryList(), &key);
  }
  // Two Ctrl+C presses with the same selection change the clipboard only once.
  EXPECT_EQ(writes, 1);
  const QStringList lines = QApplication::clipboard()->text().split(QStringLiteral("\r\n"));
  // Two rows, each ended by CRLF, split into three parts, the last empty. Each row has nine
  // tab-separated fields, the last name third.
  ASSERT_EQ(lines.size(), 3);
  EXPECT_EQ(lines[0].split(u'\t').size(), 9);
  EXPECT_EQ(lines[0].split(u'\t')[2], QStringLiteral("Berg"));

  w.EntryList()->selectionModel()->setCurrentIndex(w.PilotModel().index(2, 0),
                                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  // With Fink (row 2) current, "do" finds Dorn at row 1. "x" finds nothing and gives -1.
  EXPECT_EQ(w.TypeAhead(QStringLiteral("do")), 1) << "wraps to the top, ignoring case";
  EXPECT_EQ(w.TypeAhead(QStringLiteral("x")), -1);
  QKeyEvent f(QEvent::KeyPress, Qt::Key_F, Qt::NoModifier, QStringLiteral("f"));
  QCoreApplication::sendEvent(w.EntryList(), &f);
  EXPECT_EQ(w.EntryList()->currentIndex().row(), 2) << "typing searches the last names";
}

TEST_F(ContestWindow, AQzcFileIsNeverReadAndTheWindowCloses) {
  const QString old = Root.filePath(QStringLiteral("comp/old.qzc"));
  QFile f(old);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("[Contest]\r\n");
  f.close();
  Win = new TContestWin(Settings);
  // The window deletes itself when it closes, so the QPointer turns null once the deferred delete
  // is processed.
  Win->setAttribute(Qt::WA_DeleteOnClose);
  Win->OnLoadProblem = [this](const QString& caption, const QString&) { Problems.push_back(caption); };
  Win->show();
  // A .qzc file is refused before it is read: the load fails and the window closes with one
  // problem caption.
  EXPECT_FALSE(Win->LoadFromFile(old, 5));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(Win.isNull()) << "the window closes";
  ASSERT_EQ(Problems.size(), 1u);
  EXPECT_EQ(Problems[0], QStringLiteral("Volantis Competition encountered problems"));
  const QString log = Log();
  // The refusal is logged after something else and before the FAILED line, and the QZCX reader is
  // never called.
  const int refused = log.indexOf(QStringLiteral("LoadFromFile: .qzc format not supported"));
  EXPECT_GT(refused, 0) << log.toStdString();
  EXPECT_GT(log.indexOf(QStringLiteral("LoadFromFile FAILED")), refused);
  EXPECT_FALSE(log.contains(QStringLiteral("LoadFromQZCX")));
}

TEST_F(ContestWindow, AnUnknownClassIdShowsTheFirstClassWithEveryStepLogged) {
  ASSERT_TRUE(WriteSmallCompetition(Path));
  // Class 999 does not exist, so the first class, id 5, is shown.
  TContestWin& w = Open(Path, 999);
  EXPECT_EQ(w.Contest()->Header.Id, 5);
  const QString log = Log();
  for (const char* step : {"LoadFromFile ENTER | file=", "LoadFromQZCX returned | ok=True",
                           "LoadFromFile calling LoadClass | classId=999", "LoadClass ENTER | idx=0 | totalClasses=1",
                           "LoadClass class loaded | classId=5 | contestants=3", "LoadFromFile EXIT | elapsed="})
    EXPECT_TRUE(log.contains(QString::fromLatin1(step))) << step << "\n" << log.toStdString();
  EXPECT_TRUE(QRegularExpression(QStringLiteral("EXIT \\| elapsed=\\d+ms")).match(log).hasMatch());
  // With a single class, index 3 is logged as invalid and class 5 stays shown.
  w.LoadClass(3);
  EXPECT_TRUE(Log().contains(QStringLiteral("LoadClass EXIT: invalid index | idx=3")));
  EXPECT_EQ(w.Contest()->Header.Id, 5);
}

TEST_F(ContestWindow, ContestLoadedRepaintsTheDayList) {
  ASSERT_TRUE(WriteSmallCompetition(Path));
  TContestWin& w = Open(Path);
  int resets = 0;
  QObject::connect(&w.DayModel(), &QAbstractItemModel::modelReset, &w, [&] { ++resets; });
  // The posted message must reach the window, which then resets the day model exactly once.
  PostMainMessage(&w, UM_CONTESTLOADED, 1337, 1337);
  QCoreApplication::sendPostedEvents(&w);
  EXPECT_EQ(resets, 1);
}

TEST_F(ContestWindow, SaveRewritesTheClassListAndSaveAsKeepsTheOpenedFile) {
  std::unique_ptr<TRPDB> db = MakeSmallCompetition();
  // A second class, id 9 named Std, is set up before the competition is saved.
  auto* other = new TContest(db.get());
  other->Header.Id = 9;
  other->ClassName = QStringLiteral("Std");
  db->FFileName = Path;
  ASSERT_TRUE(db->SaveToFile(Path));
  TContestWin& w = Open(Path, 9);
  ASSERT_EQ(w.windowTitle(), QStringLiteral("open - Std (read-only)"));
  ASSERT_TRUE(w.SaveContestFile());
  QFile file(Path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  TClassInfoList list;
  int64_t openId = 0;
  bool test = true;
  // The saved file's class list has two classes, and the shown one (id 9) is named first.
  ASSERT_TRUE(TRPService::ReadUploadVersions(list, file.readAll(), openId, test));
  EXPECT_EQ(openId, 9) << "the shown class comes first";
  EXPECT_FALSE(test);
  EXPECT_EQ(list.size(), 2u);
  file.close();

  const QString copy = Root.filePath(QStringLiteral("comp/copy"));
  // The hook gets the base name without extension and returns a path without one; ".qzcx" is
  // appended to it.
  w.OnSaveAsName = [&](const QString& name, const QString&) {
    EXPECT_EQ(name, QStringLiteral("open"));
    return copy;
  };
  w.SaveAs();
  EXPECT_TRUE(QFile::exists(copy + QStringLiteral(".qzcx")));
  EXPECT_EQ(w.windowTitle(), QStringLiteral("open - Std (read-only)"));
  // Save As writes the copy but leaves the window on the opened file. A later save recreates Path
  // and does not touch the copy's modification time.
  EXPECT_EQ(w.Database()->FFileName, QFileInfo(Path).absoluteFilePath());
  const QDateTime before = QFileInfo(copy + QStringLiteral(".qzcx")).lastModified();
  QFile::remove(Path);
  ASSERT_TRUE(w.SaveContestFile());
  EXPECT_TRUE(QFile::exists(Path)) << "later saves go to the opened file";
  EXPECT_EQ(QFileInfo(copy + QStringLiteral(".qzcx")).lastModified(), before);
}

struct SaveQuestion : ContestWindow {
  // The answers are used front first. Once the list is empty every question is answered mrCancel.
  std::vector<int> Answers;
  std::vector<QString> Asked;
  // Counts of the comparison and publish hooks.
  int Compared = 0, Published = 0;
  void Wire(TContestWin& w) {
    w.OnAskSave = [this](const QString& text, bool) {
      Asked.push_back(text);
      const int a = Answers.empty() ? mrCancel : Answers.front();
      if (!Answers.empty()) Answers.erase(Answers.begin());
      return a;
    };
    w.OnCompare = [this](const QString&, const QString&) { ++Compared; };
    w.OnPublish = [this](TContestWin&) { ++Published; };
    // The window gets credentials with a token; in the caption test such credentials end the
    // read-only state.
    w.SetCredentials(QStringLiteral("u"), QStringLiteral("p"), false, {}, {}, QStringLiteral("1"), 5);
  }
  // The class and the whole competition report a change.
  void Change(TContestWin& w) { w.Contest()->Contestants().GetContestant(0)->FirstPilot()->LastName = "Bergmann"; }
};

TEST_F(SaveQuestion, TheTextNamesTheChangeAndTheFile) {
  ASSERT_TRUE(WriteSmallCompetition(Path));
  TContestWin& w = Open(Path);
  // The two arguments are the saved and current text. The question names the change and asks to
  // save to the file named open.
  const QString text = w.SaveQuestionText(QStringLiteral("[a]\r\nx: 1\r\n"), QStringLiteral("[a]\r\nx: 2\r\n"));
  EXPECT_TRUE(text.startsWith(QStringLiteral("Changes were made in '"))) << text.toStdString();
  EXPECT_TRUE(text.endsWith(QStringLiteral(".\nDo you want to save the changes to open and upload to Ridgepost?")))
      << text.toStdString();
}

TEST_F(SaveQuestion, AnswersWhileClosing) {
  ASSERT_TRUE(WriteSmallCompetition(Path));
  {  // Details: the comparison, then the question again once it is closed.
    // The first answer asks for the comparison, so close() fails. The question comes back through
    // a posted event, and mrNo then closes and deletes the window without publishing.
    TContestWin& w = Open(Path);
    w.setAttribute(Qt::WA_DeleteOnClose);
    Wire(w);
    Change(w);
    Answers = {5, mrNo};
    w.show();
    EXPECT_FALSE(w.close());
    EXPECT_EQ(Compared, 1);
    EXPECT_EQ(Asked.size(), 1u);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(Asked.size(), 2u);
    EXPECT_TRUE(Win.isNull()) << "No closes without saving";
    EXPECT_EQ(Published, 0);
  }
  {  // Cancel keeps the window.
    // The earlier window deleted itself, so Open makes a new one.
    Asked.clear();
    TContestWin& w = Open(Path);
    Wire(w);
    Change(w);
    Answers = {mrCancel};
    w.show();
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.isVisible());
  }
  {  // Yes saves and publishes.
    // The window kept open by the Cancel case is deleted before the next one opens.
    delete Win.data();
    TContestWin& w = Open(Path);
    Wire(w);
    Change(w);
    Answers = {mrYes};
    w.show();
    // mrYes closes, publishes once, and the file reread from disk holds the renamed pilot.
    EXPECT_TRUE(w.close());
    EXPECT_EQ(Published, 1);
    std::unique_ptr<TRPDB> back = std::make_unique<TRPDB>();
    QFile file(Path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QString errors;
    ASSERT_TRUE(back->LoadFromQZCX(file, errors, false));
    bool found = false;
    for (int i = 0; i < back->GetClass(0)->Contestants().Count(); ++i)
      found |= back->GetClass(0)->Contestants().GetContestant(i)->FirstPilot()->LastName == QLatin1String("Bergmann");
    EXPECT_TRUE(found) << "the change was saved";
  }
}

TEST_F(SaveQuestion, DetailsOnAClassSwitchAsksAgainAtOnce) {
  ASSERT_TRUE(WriteSmallCompetition(Path));
  TContestWin& w = Open(Path);
  Wire(w);
  Change(w);
  w.Contest()->ClassChanged();
  // Called directly, QuerySaveChanges asks again inside the same call after the comparison, so two
  // questions come from one call. Cancel returns false and a later No returns true.
  Answers = {5, mrCancel};
  EXPECT_FALSE(w.QuerySaveChanges()) << "cancelled";
  EXPECT_EQ(Compared, 1);
  EXPECT_EQ(Asked.size(), 2u);
  Answers = {mrNo};
  EXPECT_TRUE(w.QuerySaveChanges());
}

TEST_F(ContestWindow, DaysAndPilotsAreDeleted) {
  std::unique_ptr<TRPDB> db = MakeSmallCompetition();
  // The first day is removed before saving, so the window opens with one day.
  db->GetClass(0)->RemoveDay(0);
  db->FFileName = Path;
  ASSERT_TRUE(db->SaveToFile(Path));
  TContestWin& w = Open(Path);
  ASSERT_EQ(w.Days().size(), 1u);
  w.DeleteCurrentDay();
  EXPECT_TRUE(w.Days().empty());
  // Deleting the last day switches to the pilot page.
  EXPECT_EQ(w.ContestView(), kContestPilotView) << "no day left: the pilots page";

  // Sorted by last name, rows 0 and 1 are Berg and Dorn, so Fink remains.
  w.PilotColumnClick(2);
  for (int r : {0, 1})
    w.EntryList()->selectionModel()->select(w.PilotModel().index(r, 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
  w.DeleteSelectedPilots();
  ASSERT_EQ(w.Contest()->Contestants().Count(), 1);
  EXPECT_EQ(w.PilotAt(0)->FirstPilot()->LastName, QStringLiteral("Fink"));
  EXPECT_EQ(w.PilotModel().rowCount(), 1);
}

TEST_F(ContestWindow, PilotListsAreExportedAndImported) {
  ASSERT_TRUE(WriteSmallCompetition(Path));
  TContestWin& w = Open(Path);
  const QString csv = Root.filePath(QStringLiteral("pilots.csv"));
  {
    QFile out(csv);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    ASSERT_TRUE(w.ExportPilots(out, false));
  }
  // The file is rewritten with an empty class of the same id (the third argument here gives no
  // contestants), and the import must bring back the three exported pilots.
  std::unique_ptr<TRPDB> db = MakeSmallCompetition(false, 5, 0);
  db->FFileName = Path;
  ASSERT_TRUE(db->SaveToFile(Path));
  delete Win.data();
  TContestWin& empty = Open(Path);
  ASSERT_EQ(empty.Contest()->Contestants().Count(), 0);
  QString error;
  EXPECT_TRUE(empty.ImportPilots(csv, false, error)) << error.toStdString();
  EXPECT_EQ(empty.Contest()->Contestants().Count(), 3);
  EXPECT_EQ(empty.PilotModel().rowCount(), 3);
}

}  // namespace

namespace {

TEST_F(ContestWindow, TaskPicturesAreSavedAndRecordedWithTheirHash) {
  ASSERT_TRUE(WriteSmallCompetition(Path));
  TContestWin& w = Open(Path);
  const int active = w.CurrentDay();
  // One picture per day: both are written and the shown day stays the same.
  EXPECT_EQ(w.SaveDayTaskImage(), 2);
  EXPECT_EQ(w.CurrentDay(), active);
  for (int i = 0; i < 2; ++i) {
    const TContestDay* day = w.Contest()->GetDay(i);
    // Each picture lies next to the competition file under the day's task image name, is 600 by
    // 400, and is recorded once in the task with the MD5 of its bytes in hex.
    const QString file = QFileInfo(Path).dir().filePath(day->GetTaskImageName());
    QImage picture(file);
    ASSERT_FALSE(picture.isNull()) << file.toStdString();
    EXPECT_EQ(picture.size(), QSize(600, 400));
    ASSERT_EQ(day->GetTask().Images.size(), 1u);
    EXPECT_EQ(day->GetTask().Images[0].FileName, day->GetTaskImageName());
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(day->GetTask().Images[0].Hash, DigestToHex(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Md5)));
  }
  EXPECT_EQ(w.SaveDayTaskImage(), 2);
  EXPECT_EQ(w.Contest()->GetDay(0)->GetTask().Images.size(), 1u) << "saved again, recorded once";
}

}  // namespace

namespace {

// The main window as far as opening files goes: records the names and
// whether each file was there when asked.
struct TOpeningMain final : IMainWindow {
  std::vector<QStringList> Calls;
  // Counts the names that existed when the call came, over all calls.
  int Present = 0;
  bool OpenFileList(const QStringList& names, bool) override {
    Calls.push_back(names);
    for (const QString& n : names) Present += QFile::exists(n) ? 1 : 0;
    return true;
  }
};

TEST_F(ContestWindow, TwoSelectedRowsOpenTheirFlightsTogetherAndLeaveNoCopy) {
  ASSERT_TRUE(WriteSmallCompetition(Path));
  TContestWin& w = Open(Path);
  for (int r = 0; r < 2; ++r) {
    const QString igc = QFileInfo(Path).dir().filePath(QStringLiteral("f%1.igc").arg(r));
    // Each of the two rows gets its own written IGC file and is added to the selection.
    ASSERT_FALSE(WriteIgcFile(igc).isEmpty());
    w.DayEntry(r)->SetFlightFile(igc);
    w.DayList()->selectionModel()->select(w.DayModel().index(r, 0),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
  TOpeningMain main;
  // The main window is swapped only for this call and put back at once.
  IMainWindow* before = SetMainWindow(&main);
  const int opened = w.ViewSelectedFlights();
  SetMainWindow(before);
  EXPECT_EQ(opened, 2);
  ASSERT_EQ(main.Calls.size(), 1u) << "one call: one new flight window";
  EXPECT_EQ(main.Calls[0].size(), 2);
  EXPECT_EQ(main.Present, 2);
  // The names passed were temporary files: present during the call and removed after it.
  for (const QString& f : main.Calls[0]) EXPECT_FALSE(QFile::exists(f)) << "no temporary IGC file remains";
}

}  // namespace

namespace {

// Writes the small competition with some results to $VOLANTIS_LOOK_QZCX for
// a look at the window by hand (run with --gtest_also_run_disabled_tests).
TEST(ContestWindowLook, DISABLED_WriteSmallCompetition) {
  // Without the variable the test is skipped.
  const QString path = qEnvironmentVariable("VOLANTIS_LOOK_QZCX");
  if (path.isEmpty()) GTEST_SKIP() << "VOLANTIS_LOOK_QZCX names the file";
  TModelScope model;
  std::unique_ptr<TRPDB> db = MakeSmallCompetition();
  TContestDay* day = db->GetClass(0)->GetDay(1);
  for (int i = 0; i < day->Count(); ++i) {
    TcdEntry* e = day->GetEntry(i);
    // Entry i starts at 12:00 plus 10 min × i and flies 3 h plus 5 min × i. Its distance is 151200
    // - 20000 × i, and speed is distance over duration: for i = 0, 151200 / 10800 = 14.
    e->scored_start = 12 * 3600 + 600 * i;
    e->scored_finish = e->scored_start + 3 * 3600 + 300 * i;
    e->scored_distance = 151200 - 20000 * i;
    e->scored_speed = e->scored_distance / (e->scored_finish - e->scored_start);
    e->takeoff = 11 * 3600;
    if (i == 1) e->w_no_enl = 1, e->w_gps_fix_rate = 1;
    // Entry 2 stays unevaluated, so its CN cell shows the missing-flight colour.
    if (i != 2) e->status |= TcdEntry::stEvaluated;
  }
  // Four info lines, the last two empty.
  day->info = QStringList{QStringLiteral("Task opened 12:00"), QStringLiteral("Weather: cumulus to 1800 m"),
                          QString(), QString()};
  db->FFileName = path;
  ASSERT_TRUE(db->SaveToFile(path));
}

}  // namespace

namespace {

// A picture of each page of the window for a look by hand:
// $VOLANTIS_LOOK_DIR/{day,pilots,map}.png from $VOLANTIS_LOOK_QZCX.
TEST(ContestWindowLook, DISABLED_PagesAsPictures) {
  const QString dir = qEnvironmentVariable("VOLANTIS_LOOK_DIR"), file = qEnvironmentVariable("VOLANTIS_LOOK_QZCX");
  if (dir.isEmpty() || file.isEmpty()) GTEST_SKIP() << "VOLANTIS_LOOK_DIR and VOLANTIS_LOOK_QZCX";
  TSettingValues settings;
  TContestWin w(settings);
  w.resize(1100, 700);
  w.show();
  // Class id -1 is not a class, so, as with an unknown id, the first class is shown.
  ASSERT_TRUE(w.LoadFromFile(file, -1));
  const struct {
    uint8_t View;
    const char* Name;
  } pages[] = {{kContestPilotView, "pilots"}, {kContestDayView, "day"}, {kContestMapView, "map"}};
  for (const auto& p : pages) {
    // The day page shows the last day, and its second row is made current so a selected row
    // appears in the picture.
    if (p.View == kContestDayView) w.SetCurrentDay(w.Contest()->Count() - 1);
    w.SetView(p.View);
    // Events are processed before and after the selection, so layout and paint are done before the
    // grab.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    if (p.View == kContestDayView && w.DayModel().rowCount() > 1)
      w.DayList()->selectionModel()->setCurrentIndex(w.DayModel().index(1, 0), QItemSelectionModel::ClearAndSelect |
                                                                                   QItemSelectionModel::Rows);
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    EXPECT_TRUE(w.grab().save(QDir(dir).filePath(QString::fromLatin1(p.Name) + QStringLiteral(".png"))));
  }
}

}  // namespace

namespace {

TEST_F(ContestWindow, ANewDayIsEditedAndGoesAgainOnCancel) {
  ASSERT_TRUE(WriteSmallCompetition(Path));
  TContestWin& w = Open(Path);
  w.NewDay();
  // Without an OnEditDay hook the new day is kept, giving three days.
  EXPECT_EQ(w.Days().size(), 3u) << "without a day dialog the new day stays";
  bool answer = false;
  int asked = 0;
  w.OnEditDay = [&](TContestWin&, TContestDay& day) {
    ++asked;
    // The hook is asked with the new day already current. Cancel removes it again, OK keeps it
    // with one entry per contestant.
    EXPECT_EQ(&day, w.CurrentContestDay());
    return answer;
  };
  w.NewDay();  // Cancel
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(w.Days().size(), 3u);
  EXPECT_EQ(w.ContestView(), kContestDayView);
  answer = true;
  w.NewDay();  // OK
  EXPECT_EQ(w.Days().size(), 4u);
  EXPECT_EQ(w.CurrentContestDay()->Count(), 3) << "one entry per contestant";

  // Deleting the first of several days selects the new first day.
  w.SetCurrentDay(0);
  // After the first day is deleted, day 0 is current again.
  w.DeleteCurrentDay();
  EXPECT_EQ(w.Days().size(), 3u);
  EXPECT_EQ(w.CurrentDay(), 0);
}

}  // namespace

TEST_F(ContestWindow, ATaskFromOutsideTheProgramIsNotTakenForTheDay) {
  ASSERT_TRUE(WriteSmallCompetition(Path));
  TContestWin& w = Open(Path);
  // The window is set offline before the drop.
  w.SetOffline(true);
  QMimeData data;
  // The payload has the task drag format but a foreign content.
  data.setData(QLatin1String(kTaskDragFormat), QByteArray("0x1234"));
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  // The drop is refused whether the second argument is false or true.
  EXPECT_FALSE(w.DropDayTask(&drop, false));
  EXPECT_FALSE(w.DropDayTask(&drop, true));
}
