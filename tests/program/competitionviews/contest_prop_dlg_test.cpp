// The class properties dialog over the small competition: the publish
// interval and score-back time as shown and stored, the pages by class
// kind, new, cloned, built-in and used scripts, the search folders, the
// logo kept across OK, the external editor's file read back, and a lock
// that cannot be entered.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <condition_variable>
#include <mutex>

#include "competition/contest.h"
#include "competition/contest_day.h"
#include "competition/competition_hooks.h"
#include "competition/scoring_scripts.h"
#include "competition/script_scoring.h"
#include "competitionviews/contest_prop_dlg.h"
#include "competitionviews/contest_win.h"
#include "core/app_paths.h"
#include "core/display_numbers.h"
#include "core/image_utils.h"
#include "dialog_fixture.h"
#include "fake_scoring_service.h"
#include "pump_until.h"

namespace {

// Keeps the text of each script error in order and answers RunAgain with false, so a failing
// script is not run again. The script test at the end of NewClonedBuiltInAndUsedScripts expects
// the list to stay empty.
struct TErrorRecorder final : IScriptErrorView {
  std::vector<QString> Errors;
  bool RunAgain(QStringList&, const TScriptErrorInfo& error) override {
    Errors.push_back(error.Text());
    return false;
  }
};

struct ClassPropertiesDialog : TDialogFixture {
  // Four scripts: the first built in, the second used by the first day.
  TContest& Open(bool hangGliders = false) {
    // ShowCompetition shows class 5 of the small competition and returns that class, so every
    // dialog in these tests edits the class the window shows.
    TContest& c = ShowCompetition(MakeSmallCompetition(hangGliders), 5);
    const char* names[4] = {"Builtin", "X", "Y", "Z"};
    for (int i = 0; i < 4; ++i) {
      auto s = std::make_unique<TScoringScript>();
      // Index 0 gets id 3 and the others get 0x100001 to 0x100003. The tests below treat index 0
      // as the built-in script: its editor is read only and it cannot be deleted.
      s->Id = i == 0 ? 3 : 0x100000 + i;
      // Each script is three lines: a Program header with its name, begin, and end. The names come
      // back later as "Clone_of_X" after a clone and as the editor file "Y.pas".
      s->Lines = {QStringLiteral("Program %1;").arg(QLatin1String(names[i])), QStringLiteral("begin"),
                  QStringLiteral("end.")};
      c.Scripts.Add(std::move(s));
    }
    // The first day keeps its date and becomes preliminary. Its last argument is a script index: 1
    // points the day at script X, which is why deleting X is refused later.
    c.GetDay(0)->AssignStored(TContestDay::dsPreliminary, c.GetDay(0)->GetDate(), -16384, -16384, 1);
    return c;
  }
};

TEST_F(ClassPropertiesDialog, PublishIntervalAndScoreBackTime) {
  TContest& c = Open(true);
  // Stored is AvtoPublishTime before the dialog opens. Ticked and Minutes are what the dialog
  // shows, Tick is what the test sets, and After is the value stored on OK. The first case shows
  // the tick is the sign: -600 seconds shows unticked as 10 minutes, and ticking stores +600.
  const struct {
    int Stored;
    bool Ticked;
    int Minutes;
    bool Tick;
    int After;
  } cases[] = {{-600, false, 10, true, 600}, {30, true, 1, false, 60}, {30, true, 1, true, 60},
               {30, true, 1, false, -60}};
  // Each case opens a fresh dialog on the same class, so every row starts from its own Stored
  // value.
  for (size_t k = 0; k < std::size(cases); ++k) {
    const auto& p = cases[k];
    c.AvtoPublishTime = p.Stored;
    TContestPropDlg dialog(c, *Win);
    QCheckBox* check = Find<QCheckBox>(dialog, "CheckAutoPublish");
    EXPECT_EQ(check->isChecked(), p.Ticked) << k;
    EXPECT_EQ(Find<QSpinBox>(dialog, "SpinPublish")->value(), p.Minutes) << k;
    // Case 1 leaves the box as shown. OK still rewrites the value from the spin box: 30 seconds
    // shows as 1 minute and comes back as 60. Case 3 shows the same 1 minute unticked stored as
    // -60.
    if (k != 1) check->setChecked(p.Tick);
    ASSERT_TRUE(dialog.OkBtnClick());
    EXPECT_EQ(c.AvtoPublishTime, p.After) << k;
  }
  // 150 seconds is 2.5 minutes, shown in the local decimal format through ToDisplayNumber.
  c.ScoreBackTime = 150;
  TContestPropDlg dialog(c, *Win);
  EXPECT_EQ(Find<QLineEdit>(dialog, "EditScoreBackTime")->text(), ToDisplayNumber(QStringLiteral("2.5")));
  ASSERT_TRUE(dialog.OkBtnClick());
  EXPECT_EQ(c.ScoreBackTime, 150) << "2.5 is no whole number of minutes";
  // These two flags are expected set after OK on the hang-glider class.
  EXPECT_TRUE(c.AvtoSaveFlight);
  EXPECT_TRUE(c.UseBinFiles);
}

TEST(ClassTimeZone, OffsetAtTheStartDateInWholeHours) {
  const double summer = 43250, winter = 43100;  // 2018-05-30, 2018-01-01
  // Each case gives a zone, a date and the expected text. The offset is the one in force on that
  // date, so Berlin shows +2 in summer and +1 in winter. A zone name that is not known comes back
  // alone, without an offset.
  const struct {
    const char* Zone;
    double Date;
    const char* Text;
  } cases[] = {{"Europe/Berlin", summer, "Europe/Berlin (UTC +2)"},
               {"Europe/Berlin", winter, "Europe/Berlin (UTC +1)"},
               {"America/New_York", summer, "America/New_York (UTC -4)"},
               {"Asia/Kolkata", summer, "Asia/Kolkata (UTC +6)"},  // 5:30 rounds up
               {"UTC", summer, "UTC (UTC +0)"},
               {"Nowhere/Land", summer, "Nowhere/Land"}};
  for (const auto& c : cases)
    EXPECT_EQ(TimeZoneText(QString::fromLatin1(c.Zone), c.Date), QString::fromLatin1(c.Text)) << c.Zone;
}

TEST_F(ClassPropertiesDialog, PagesFollowTheClassKind) {
  // Each pass opens a new small competition, once as a plain class and once as a hang-glider
  // class. The nominal page and the starts page then swap, and the ranking checkbox changes its
  // caption.
  for (const bool hang : {false, true}) {
    TContest& c = Open(hang);
    TContestPropDlg dialog(c, *Win);
    EXPECT_EQ(dialog.findChild<QWidget*>(QStringLiteral("TabNominal")) != nullptr, hang);
    EXPECT_EQ(dialog.findChild<QWidget*>(QStringLiteral("TabStarts")) != nullptr, !hang);
    EXPECT_EQ(Find<QCheckBox>(dialog, "CheckSubmitToRL")->text(),
              hang ? QStringLiteral("Submit to WPRS") : QStringLiteral("Require Ranking List ID"));
  }
}

TEST_F(ClassPropertiesDialog, NewClonedBuiltInAndUsedScripts) {
  TContest& c = Open();
  TContestPropDlg dialog(c, *Win);
  QComboBox* list = Find<QComboBox>(dialog, "ComboScripts");
  QPlainTextEdit* editor = Find<QPlainTextEdit>(dialog, "MemoScript");
  dialog.Pages()->setCurrentWidget(Find<QWidget>(dialog, "TabScript"));
  // The built-in script: read only, not deletable.
  EXPECT_TRUE(editor->isReadOnly());
  // The dialog opens with index 0 selected, which is the built-in script.
  EXPECT_FALSE(Find<QPushButton>(dialog, "BtnDelScr")->isEnabled());

  // The new script goes at the end and is named after its 1-based position: with four scripts it
  // is Scoring_Script_5. It gets a 75-line template, is selected, and the editor becomes writable
  // for it.
  dialog.BtnNewScrClick();
  ASSERT_EQ(dialog.Scripts().Count(), 5);
  const QStringList fresh = dialog.Scripts().GetScript(4)->Lines;
  EXPECT_EQ(fresh.size(), 75);
  EXPECT_EQ(fresh.first(), QStringLiteral("Program Scoring_Script_5;"));
  EXPECT_EQ(fresh.last(), QStringLiteral("end."));
  EXPECT_EQ(list->currentIndex(), 4);
  EXPECT_FALSE(editor->isReadOnly());

  // After each setCurrentIndex the test calls ComboScriptsChange itself, so the dialog takes the
  // new selection before the button handler runs.
  list->setCurrentIndex(1);
  dialog.ComboScriptsChange();
  // The clone of X is appended at index 5, after the new script, and its header becomes "Program
  // Clone_of_X;".
  dialog.BtnClnScrClick();
  EXPECT_EQ(dialog.Scripts().GetScript(5)->Lines.first(), QStringLiteral("Program Clone_of_X;"));

  // Script 1 is the first day's.
  list->setCurrentIndex(1);
  // X is used by the first day, so the delete is refused with the single prompt message checked
  // below, and all six scripts stay.
  dialog.ComboScriptsChange();
  dialog.BtnDelScrClick();
  ASSERT_EQ(Prompt.Messages.size(), 1u);
  EXPECT_EQ(Prompt.Messages[0], QStringLiteral("Can not delete selected script,\rbecause it is used in a contest day."));
  EXPECT_EQ(dialog.Scripts().Count(), 6);
  list->setCurrentIndex(0);
  dialog.ComboScriptsChange();
  // Deleting the built-in script at index 0 is also refused; the count stays at six.
  dialog.BtnDelScrClick();
  EXPECT_EQ(dialog.Scripts().Count(), 6) << "built-in scripts stay";

  // The class gets the scripts on OK, and the new one compiles and runs.
  ASSERT_TRUE(dialog.OkBtnClick());
  // Until OK the dialog works on its own script list, dialog.Scripts(). The class holds all six
  // only after OK.
  ASSERT_EQ(c.Scripts.Count(), 6);
  TScriptScoring scoring;
  // The script scoring engine is installed only for this run. The previous one is restored before
  // the expectation, so a failure does not leave it in place.
  IContestScoring* previous = SetContestScoring(&scoring);
  TErrorRecorder errors;
  // For the life of this scope, script errors go to the recorder instead of a window.
  TScriptErrorViewScope view(&errors);
  TContestDay* day = c.GetDay(1);
  // Day 1 keeps its status and date but is pointed at script index 4, the new template, which must
  // compile and run without an error.
  day->AssignStored(day->GetStatus(), day->GetDate(), -16384, -16384, 4);
  day->RunScript();
  SetContestScoring(previous);
  EXPECT_TRUE(errors.Errors.empty()) << errors.Errors.front().toStdString();
}

TEST_F(ClassPropertiesDialog, FoldersLogoAndTheEditedScript) {
  TContest& c = Open();
  // Only the stored logo path is set here; the test later checks that OK without a new logo leaves
  // this path as it is.
  c.Logo = Root.filePath(QStringLiteral("old.png"));
  {
    TContestPropDlg dialog(c, *Win);
    // PickFolder is replaced, so no folder dialog opens. The add button then takes the flights
    // folder, and after OK the search paths hold exactly that one folder.
    dialog.PickFolder = [&](const QString&) { return Root.filePath(QStringLiteral("flights")); };
    dialog.SpdButtonAddClick();
    Settings.CompScriptEditor = QCoreApplication::applicationFilePath();  // a file that exists
    QString started;
    // StartEditor is replaced: it records the file it was given and reports success without
    // starting anything.
    dialog.StartEditor = [&](const QString&, const QString& file) {
      started = file;
      return true;
    };
    QComboBox* list = Find<QComboBox>(dialog, "ComboScripts");
    // Index 2 is script Y, so the file written for the editor is Y.pas in the private temp dir.
    list->setCurrentIndex(2);
    dialog.Pages()->setCurrentWidget(Find<QWidget>(dialog, "TabScript"));
    dialog.BtnEditEditorClick();
    ASSERT_FALSE(started.isEmpty());
    EXPECT_TRUE(started.startsWith(GetPrivateTempDir()));
    EXPECT_TRUE(started.endsWith(QStringLiteral("/Y.pas"))) << started.toStdString();
    QFile edited(started);
    ASSERT_TRUE(edited.open(QIODevice::WriteOnly));
    // The file is written as the external editor would leave it, with CRLF line ends.
    // ReloadEditedScript reads it back, and the memo shows the same three lines with plain LF
    // ends.
    edited.write("Program Y2;\r\nbegin\r\nend.");
    edited.close();
    dialog.ReloadEditedScript();
    EXPECT_EQ(Find<QPlainTextEdit>(dialog, "MemoScript")->toPlainText(), QStringLiteral("Program Y2;\nbegin\nend."));
    // OK copies the reloaded lines into script 2 of the class.
    ASSERT_TRUE(dialog.OkBtnClick());
  }
  // The dialog is gone at this point, so the class's values are read after the dialog has been
  // destroyed.
  EXPECT_EQ(c.SearchPaths, QStringList{Root.filePath(QStringLiteral("flights"))});
  EXPECT_EQ(c.Scripts.GetScript(2)->Lines.first(), QStringLiteral("Program Y2;"));
  EXPECT_EQ(c.Logo, Root.filePath(QStringLiteral("old.png"))) << "no new logo: the stored one stays";
  {
    TContestPropDlg dialog(c, *Win);
    // The delete-logo command clears the logo, and OK stores the empty path.
    dialog.PopupDeleteLogoClick();
    ASSERT_TRUE(dialog.OkBtnClick());
  }
  EXPECT_TRUE(c.Logo.isEmpty());

  TContestPropDlg dialog(c, *Win);
  // LockContest answering false makes OK fail. OK returns false, the dialog is not accepted, and
  // the flipped NeedLegs box is not written back.
  dialog.LockContest = [] { return false; };
  Find<QCheckBox>(dialog, "CheckNeedLegs")->setChecked(!c.NeedLegs);
  const bool before = c.NeedLegs;
  EXPECT_FALSE(dialog.OkBtnClick());
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(c.NeedLegs, before);
}


// The service actions against the loopback service (test server,
// competition 77, class 9).
struct ClassServiceActions : ClassPropertiesDialog {
  // The loopback fake of the scoring service. Each test installs its routes and reads the requests
  // back from Server().
  TFakeScoringService Service;
  // The folder of the competition file; downloaded flights land in a subfolder of it.
  QString Folder;
  TContest& OpenOnService(int days, int entriesPerDay) {
    // The competition id 77 and class 9 match the paths the routes below answer.
    std::unique_ptr<TRPDB> db = MakeSmallCompetition(false, 9, 3);
    db->FHeader.Id = 77;
    QDir().mkpath(Root.filePath(QStringLiteral("comp")));
    db->FFileName = Root.filePath(QStringLiteral("comp/open.qzcx"));
    Folder = Root.filePath(QStringLiteral("comp"));
    TContest& c = *db->GetClass(0);
    while (c.Count() < days) c.NewDay();
    // Entry ids run on across days in order, each with flight file F<id>.igc. With 3 days of 20
    // entries the ids are 1 to 60, the range ServeFlights(60) answers.
    int64_t id = 1;
    for (int d = 0; d < c.Count(); ++d) {
      TContestDay* day = c.GetDay(d);
      while (day->Count() < entriesPerDay) day->AddEntry(std::make_unique<TcdEntry>(c.Contestants().GetContestant(0)));
      for (int i = 0; i < day->Count(); ++i) {
        day->GetEntry(i)->Header.Id = id;
        day->GetEntry(i)->SetFlightFile(QStringLiteral("F%1.igc").arg(id));
        ++id;
      }
    }
    // Names that would leave the folder land under their plain names.
    c.GetDay(0)->GetEntry(0)->SetFlightFile(QStringLiteral("../x.igc"));
    // The first entry's name climbs out of the folder and the second is an absolute path. After a
    // download both must exist under their plain names inside the download folder.
    c.GetDay(0)->GetEntry(1)->SetFlightFile(Root.filePath(QStringLiteral("abs.igc")));
    ShowCompetition(std::move(db), 9, false);
    // Test mode puts the window on the test server; MigrationTargetsTheOtherServer relies on that.
    Win->SetTestMode(true);
    return *Win->Contest();
  }
  // One route per flight id. Each answers 200 with a zip holding one file, <id>.igc, whose content
  // is a single line.
  void ServeFlights(int count) {
    std::map<std::string, loopback::HttpResponse> routes;
    for (int id = 1; id <= count; ++id)
      routes.emplace("GET /rpt/v1/contests/77/download?contest_data=0&flight=" + std::to_string(id),
                     loopback::HttpResponse::Status(
                         200, ZipListToStream({{QStringLiteral("%1.igc").arg(id), "AXXX\r\n"}}).toStdString()));
    Service.Serve(routes);
  }
  int Downloads() {
    int n = 0;
    // Counts every request whose path contains "/download?", whatever its answer was.
    for (const auto& r : Service.Server().Requests()) n += r.path.find("/download?") != std::string::npos;
    return n;
  }
};

TEST_F(ClassServiceActions, TheLockDisplayAndADrop) {
  TContest& c = OpenOnService(1, 3);
  const struct {
    const char* Token;
    const char* First;
    QString Owner, Button;
    QColor Colour;
  } cases[] = {{"42", "Ann", QStringLiteral("Ann Lee"), QStringLiteral("Drop"), QColor(0, 128, 0)},
               {"", "Bob", QStringLiteral("Bob Lee"), QStringLiteral("Claim"), QColor(128, 0, 0)}};
  for (const auto& k : cases) {
    // The empty-token case also passes an empty user and password.
    Win->SetCredentials(k.Token[0] ? QStringLiteral("me") : QString(), k.Token[0] ? QStringLiteral("pw") : QString(),
                        true, QStringLiteral("Lee"), QString::fromLatin1(k.First), QString::fromLatin1(k.Token), 9);
    TContestPropDlg dialog(c, *Win);
    QLabel* owner = Find<QLabel>(dialog, "LabelOwner");
    EXPECT_EQ(owner->text(), k.Owner);
    EXPECT_EQ(Find<QPushButton>(dialog, "ButtonClaim")->text(), k.Button);
    EXPECT_EQ(owner->palette().color(QPalette::WindowText), k.Colour);
  }
  {
    // A second window that was never given credentials shows "Unknown" as the owner.
    auto fresh = std::make_unique<TContestWin>(Settings);
    fresh->ShowDatabase(MakeSmallCompetition(false, 9), 9);
    TContestPropDlg dialog(*fresh->Contest(), *fresh);
    EXPECT_EQ(Find<QLabel>(dialog, "LabelOwner")->text(), QStringLiteral("Unknown"));
  }
  // Only the DELETE of the class lock is answered, so the Drop below sends exactly that request.
  Service.Serve({{"DELETE /rpt/v1/contests/77/classes/9/lock", loopback::HttpResponse::Status(200, "{}")}});
  Win->SetCredentials(QStringLiteral("me"), QStringLiteral("pw"), true, QStringLiteral("Lee"), QStringLiteral("Ann"),
                      QStringLiteral("42"), 9);
  TContestPropDlg dialog(c, *Win);
  QPushButton* claim = Find<QPushButton>(dialog, "ButtonClaim");
  dialog.ButtonClaimClick();
  EXPECT_FALSE(claim->isEnabled()) << "busy while the job runs";
  // The claim button stays disabled while the background job runs and is enabled again once it
  // ends; PumpUntil processes events until then.
  ASSERT_TRUE(PumpUntil([&] { return claim->isEnabled(); }));
  EXPECT_EQ(Find<QLabel>(dialog, "LabelOwner")->text(), QStringLiteral("No-one"));
  EXPECT_EQ(claim->text(), QStringLiteral("Claim"));
}

TEST_F(ClassServiceActions, AClaimSignsInAndTakesTheLock) {
  TContest& c = OpenOnService(1, 3);
  // Only the PUT of the class lock is answered; it is the request a successful claim sends.
  Service.Serve({{"PUT /rpt/v1/contests/77/classes/9/lock", loopback::HttpResponse::Status(200, "{}")}});
  TContestPropDlg dialog(c, *Win);
  EXPECT_TRUE(Find<QPushButton>(dialog, "OkBtn")->isEnabled() == false) << "read-only without the lock";
  bool signedIn = false;
  // The sign-in stub always fills in the same credentials but returns signedIn. The first click
  // therefore acts as a cancelled sign-in and sends no request at all.
  dialog.SignIn = [&](TContestWin&, TServiceSignIn& out) {
    out = {QStringLiteral("me"), QStringLiteral("pw"), QStringLiteral("42"), QStringLiteral("Ann"),
           QStringLiteral("Lee")};
    return signedIn;
  };
  dialog.ButtonClaimClick();  // the sign-in was cancelled
  EXPECT_TRUE(Service.Server().Requests().empty());
  signedIn = true;
  QPushButton* claim = Find<QPushButton>(dialog, "ButtonClaim");
  // With the sign-in accepted, the claim stores the credentials in the window, takes the lock and
  // switches the button to Drop. It also enables OK, because the dialog's access mode follows the
  // lock.
  dialog.ButtonClaimClick();
  ASSERT_TRUE(PumpUntil([&] { return claim->isEnabled(); }));
  EXPECT_EQ(claim->text(), QStringLiteral("Drop"));
  EXPECT_EQ(Find<QLabel>(dialog, "LabelOwner")->text(), QStringLiteral("Ann Lee"));
  EXPECT_TRUE(Win->HasCredentials());
  EXPECT_TRUE(Find<QPushButton>(dialog, "OkBtn")->isEnabled()) << "the access mode follows the lock";
}

TEST_F(ClassServiceActions, SubmittedFlightsAreDownloadedEntryByEntry) {
  TContest& c = OpenOnService(3, 20);
  ASSERT_EQ(c.Count(), 3);
  ServeFlights(60);
  TContestPropDlg dialog(c, *Win);
  // The stub reports competition 77 and account 42 and returns its test flag as the result.
  dialog.StoredLogin = [](bool test, int64_t& competition, int64_t& account) {
    competition = 77, account = 42;
    return test;
  };
  std::vector<int> counted;
  // Expected: one progress signal per entry, with done counting from 1 to 60 and the total fixed
  // at 60 (3 days × 20 entries).
  QObject::connect(&dialog, &TContestPropDlg::DownloadProgress, [&](int done, int total) {
    EXPECT_EQ(total, 60);
    counted.push_back(done);
  });
  dialog.DldBtnClick();
  ASSERT_TRUE(PumpUntil([&] { return !dialog.Downloading(); }));
  ASSERT_EQ(counted.size(), 60u);
  for (int i = 0; i < 60; ++i) EXPECT_EQ(counted[i], i + 1);
  // After the last entry the button gets its caption back and a single message names the target
  // folder.
  EXPECT_EQ(Find<QPushButton>(dialog, "DldBtn")->text(), QStringLiteral("Download original flights"));
  ASSERT_EQ(Prompt.Messages.size(), 1u);
  EXPECT_EQ(Prompt.Messages[0], QStringLiteral("Flights saved to ") + Folder + QStringLiteral("/Original IGC Files from Ridgepost/"));
  const QString saved = Folder + QStringLiteral("/Original IGC Files from Ridgepost/");
  EXPECT_TRUE(QFileInfo::exists(saved + QStringLiteral("F60.igc")));
  EXPECT_TRUE(QFileInfo::exists(saved + QStringLiteral("x.igc")));
  EXPECT_TRUE(QFileInfo::exists(saved + QStringLiteral("abs.igc")));
  // "../x.igc" resolved against the comp folder would be Root/x.igc. The test checks it was
  // written inside the download folder instead.
  EXPECT_FALSE(QFileInfo::exists(Root.filePath(QStringLiteral("x.igc"))));
}

TEST_F(ClassServiceActions, AClickStopsTheDownloadAfterTheCurrentEntry) {
  TContest& c = OpenOnService(3, 20);
  std::mutex m;
  std::condition_variable cv;
  bool reached = false, go = false;
  int seen = 0;
  // This runs on the service's thread. Only download requests are counted, because the
  // short-circuit skips ++seen for other paths. The third download blocks until the test sets go,
  // which keeps a known entry in flight.
  Service.BeforeReply = [&](const loopback::HttpRequest& r) {
    if (r.path.find("/download?") == std::string::npos || ++seen != 3) return;
    std::unique_lock<std::mutex> lock(m);
    reached = true;
    cv.notify_all();
    cv.wait(lock, [&] { return go; });
  };
  ServeFlights(60);
  TContestPropDlg dialog(c, *Win);
  dialog.StoredLogin = [](bool, int64_t& competition, int64_t& account) {
    competition = 77, account = 42;
    return true;
  };
  dialog.DldBtnClick();
  ASSERT_TRUE(PumpUntil([&] {
    std::lock_guard<std::mutex> lock(m);
    return reached;
  }));
  // Clicking the button while a download runs stops the job once the current entry is done.
  dialog.DldBtnClick();  // the click while the third entry loads
  {
    std::lock_guard<std::mutex> lock(m);
    go = true;
  }
  cv.notify_all();
  ASSERT_TRUE(PumpUntil([&] { return !dialog.Downloading(); }));
  // Only the three requests started before the stop are sent; the blocked third one still
  // completes.
  EXPECT_EQ(Downloads(), 3);
  EXPECT_TRUE(Prompt.Messages.empty()) << "no message after a cancel";
  EXPECT_EQ(Find<QPushButton>(dialog, "DldBtn")->text(), QStringLiteral("Download original flights"));
}

TEST_F(ClassServiceActions, MigrationTargetsTheOtherServer) {
  TContest& c = OpenOnService(1, 3);
  TContestPropDlg dialog(c, *Win);
  std::vector<bool> targets;
  bool result = true;
  // The stub records the target flag it is given and returns result. The first click reports
  // success and the second failure, so each prompt text is checked.
  dialog.Migrate = [&](TContestWin&, TContest&, bool test) {
    targets.push_back(test);
    return result;
  };
  dialog.MigBtnClick();
  result = false;
  dialog.MigBtnClick();
  // The window is on the test server, so both calls target production (test == false).
  EXPECT_EQ(targets, (std::vector<bool>{false, false})) << "from the test server to production";
  ASSERT_EQ(Prompt.Messages.size(), 2u);
  EXPECT_TRUE(Prompt.Messages[0].startsWith(
      QStringLiteral("Competition class successfully migrated to production server.\r\nYou are currently still working on test server.")));
  EXPECT_EQ(Prompt.Messages[1], QStringLiteral("Competition class could not be migrated to production server.\r\nPlease contact Pelmora for support."));
}

}  // namespace
