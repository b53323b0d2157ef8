// The pilot editor: typing into the ranking-list search against a loopback
// stand-in, the directory's wake-up, crew tabs, "Load from IGC", the
// contestant checks and OK under the competition's lock.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <atomic>

#include "../../support/loopback_http_server.h"
#include "../competition/competition_fixture.h"
#include "competition/contest.h"
#include "competition/contestant.h"
#include "competitionviews/pilot_editor.h"
#include "core/cthread.h"
#include "core/date_utils.h"
#include "core/prompt.h"
#include "fake_contest_window.h"
#include "igc_text.h"
#include "pump_until.h"
#include "small_competition.h"
#include "widgets/search_popup.h"

namespace {

// Fixture that runs pilot editors against a local HTTP server and a clock under the test's
// control. ClockMs starts at 1,000,000 ms, and tests add to it to cross the directory's wake-up
// interval.
struct PilotEditor : ::testing::Test {
  TModelScope Model;
  TScriptedPrompt Prompt{{}, mrOk};
  TPromptScope PromptScope{&Prompt};
  loopback::LoopbackHttpServer Server;
  std::atomic<int64_t> ClockMs{1'000'000};

  void SetUp() override {
    // Only paths containing "partialFullname=Ann" get the two pilots. Every other request,
    // wake-ups included, gets status 200 with an empty data list.
    Server.SetHandler([](const loopback::HttpRequest& r) {
      if (r.path.find("partialFullname=Ann") != std::string::npos)
        return loopback::HttpResponse::Status(
            200, R"({"status":200,"data":[{"pilotid":778,"firstname":"Ann","surname":"Berg","nationality":"SWE",)"
                 R"("homeclub":"Alleberg","dob":"1980-01-01"},{"pilotid":779,"firstname":"Anna","surname":"Bo",)"
                 R"("nationality":"NOR","homeclub":"Oslo","dob":"1975-03-04"}]})");
      return loopback::HttpResponse::Status(200, R"({"status":200,"data":[]})");
    });
    const QString base = QString::fromStdString(Server.Url("/"));
    // Both links point at the local server, so every request the editor makes is recorded there
    // and can be counted by Requests.
    SetPilotServiceLinks({base, base + QStringLiteral("wake?partialFullName=%s")});
    // The directory reads time from ClockMs, so the test moves past the wake-up interval by adding
    // to it rather than waiting.
    SetPilotDirectoryClock([this] { return ClockMs.load(); });
  }
  void TearDown() override {
    // Waits until every anonymous worker thread has ended, so no request outlives the fixture,
    // then restores the default links and clock.
    EXPECT_TRUE(PumpUntil([] { return TCThread::LiveAnonymousThreads() == 0; }));
    SetPilotServiceLinks({});
    SetPilotDirectoryClock(nullptr);
  }
  // Counts recorded requests whose path contains part, e.g. "rlpilot" for searches or
  // "wake-up-query" for wake-ups.
  size_t Requests(const std::string& part) const {
    size_t n = 0;
    for (const auto& r : Server.Requests()) n += r.path.find(part) != std::string::npos;
    return n;
  }
};

TEST(SearchTrigger, SendsOnThreeCharactersOrANumberAndNotTheSameTextAgain) {
  // Each case feeds its typed texts in order to one trigger and collects the queries Next returns
  // non-empty.
  const struct {
    std::vector<const char*> typed;
    std::vector<const char*> sent;
  } cases[] = {
      {{"a", "ab", "abc", "abcd", "abc"}, {"abc", "abcd", "abc"}},
      {{"abc", "ABC"}, {"abc", "ABC"}},  // equal, but three characters
      {{"abcd", "ABCD", "abcd"}, {"abcd"}},
      {{"7", "77", "ab"}, {"7", "77"}},
      {{"Ann B"}, {"Ann%20B"}},
  };
  // Traces from the cases. "a" and "ab" are too short to send. "abc" and "abcd" go out. Going back
  // to "abc" differs from the last sent "abcd", so it is sent again. "ABCD" after "abcd" is not
  // sent, but "abc" then "ABC" both are. Digits go out from one character on, so "7" and "77" are
  // sent while "ab" is not. A space is sent as %20.
  for (const auto& c : cases) {
    TSearchTrigger trigger;
    std::vector<QString> sent;
    for (const char* t : c.typed)
      if (const QString s = trigger.Next(QString::fromLatin1(t)); !s.isEmpty()) sent.push_back(s);
    std::vector<QString> want;
    for (const char* s : c.sent) want.push_back(QString::fromLatin1(s));
    EXPECT_EQ(sent, want) << c.typed.front();
  }
  // LeadingInteger reads digits only at the start: "12ab" gives 12, and "x12" gives 0 because it
  // begins with a letter.
  EXPECT_EQ(LeadingInteger(QStringLiteral("12ab")), 12);
  EXPECT_EQ(LeadingInteger(QStringLiteral("x12")), 0);
}

TEST_F(PilotEditor, TypingSearchesAndAPickFillsThePilotButNotAPlaceholderBirthDate) {
  TPilotGlider pilot;
  // The pilot starts with a birth date that the pick must keep, because the chosen entry's date
  // counts as none.
  pilot.BirthDate = DateTimeToSerial(QDateTime(QDate(1975, 2, 28), QTime(0, 0)));
  TPilotEdtDlg dialog(pilot);
  // Merely opening the first dialog sends one wake-up request.
  ASSERT_TRUE(PumpUntil([&] { return Requests("wake-up-query") == 1; })) << "the first dialog wakes the directory";
  // Each text is set and textEdited is emitted as typing would. "An" is too short, so three
  // searches go out: "Ann", "Ann " and "Ann" again, because each differs from the one sent before
  // it.
  for (const char* typed : {"An", "Ann", "Ann ", "Ann"}) {
    dialog.EditSearch->setText(QString::fromLatin1(typed));
    Q_EMIT dialog.EditSearch->textEdited(dialog.EditSearch->text());
  }
  EXPECT_EQ(dialog.SearchesSent(), 3);
  ASSERT_TRUE(PumpUntil([&] { return Requests("rlpilot") == 3 && dialog.SearchResults().size() == 2; }));
  ASSERT_EQ(dialog.PopupSearch->ListBox()->count(), 2);
  EXPECT_EQ(dialog.PopupSearch->ListBox()->item(0)->text(), QStringLiteral("Ann Berg"));

  dialog.PopupSearch->ListBox()->setCurrentRow(0);
  // Return in the search edit, with row 0 current, applies that pilot. The names and ranking id
  // 778 fill the fields, "SWE" is selected as "SE" in the country combo, and the search text is
  // cleared.
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(dialog.EditSearch, &enter);
  EXPECT_EQ(dialog.NameEdit->text(), QStringLiteral("Ann"));
  EXPECT_EQ(dialog.SurnameEdit->text(), QStringLiteral("Berg"));
  EXPECT_EQ(dialog.RankEdit->text(), QStringLiteral("778"));
  EXPECT_EQ(dialog.CountryCombo->currentData().toString(), QStringLiteral("SE"));
  EXPECT_EQ(dialog.Birth->date(), QDate(1975, 2, 28)) << "1980-01-01 stands for no date";
  EXPECT_TRUE(dialog.EditSearch->text().isEmpty());

  // ApplyRankListPilot can also be called directly, and a real date of birth replaces the shown
  // one.
  TRankListPilot other;
  other.DateOfBirth = QStringLiteral("1975-03-04");
  dialog.ApplyRankListPilot(other);
  EXPECT_EQ(dialog.Birth->date(), QDate(1975, 3, 4));

  // Within ten minutes no second wake-up; after them one more.
  { TPilotEdtDlg again(pilot); }
  // Eleven minutes are 660,000 ms, past the ten-minute interval, so the next dialog wakes the
  // directory once more.
  ClockMs += 11 * 60 * 1000;
  { TPilotEdtDlg later(pilot); }
  ASSERT_TRUE(PumpUntil([&] { return Requests("wake-up-query") == 2; }));
  // Events run 50 ms more to show that no third wake-up follows.
  RunEventsFor(50);
  EXPECT_EQ(Requests("wake-up-query"), 2u);
}

TEST_F(PilotEditor, AResultReachingAClosedDialogIsDropped) {
  TPilotGlider pilot;
  // The dialog is deleted while its search is in flight. The test passes if the worker ends and
  // its late answer does not touch the freed dialog.
  auto* dialog = new TPilotEdtDlg(pilot);
  dialog->EditSearch->setText(QStringLiteral("Ann"));
  Q_EMIT dialog->EditSearch->textEdited(dialog->EditSearch->text());
  delete dialog;
  EXPECT_TRUE(PumpUntil([] { return TCThread::LiveAnonymousThreads() == 0; }));
  RunEventsFor(20);
}

TEST_F(PilotEditor, PersonalModeStoresPilotAndGliderAndHidesTheCrew) {
  // A bare TPilotGlider opens the editor in personal mode, where crew tabs, the add button and the
  // recorder group stay hidden.
  TPilotGlider pilot;
  pilot.GivenName = QStringLiteral("Ann");
  pilot.Country = QStringLiteral("SE");
  pilot.Glider->ModelType = QStringLiteral("LS4");
  pilot.Glider->Handicap = 104;
  TPilotEdtDlg dialog(pilot);
  EXPECT_FALSE(dialog.PilotTabs->isVisibleTo(&dialog));
  EXPECT_FALSE(dialog.TabAddButton->isVisibleTo(&dialog));
  EXPECT_FALSE(dialog.GroupFR->isVisibleTo(&dialog));
  EXPECT_EQ(dialog.CountryCombo->currentData().toString(), QStringLiteral("SE"));
  // On save the surname is trimmed, and the rank "42x" is stored as 42, the digits at its start.
  dialog.SurnameEdit->setText(QStringLiteral(" Berg "));
  dialog.RankEdit->setText(QStringLiteral("42x"));
  dialog.EditReg->setText(QStringLiteral("D-1234"));
  dialog.OkBtnClick();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(pilot.LastName, QStringLiteral("Berg"));
  EXPECT_EQ(pilot.IgcRankingListId, 42);
  EXPECT_EQ(pilot.Country, QStringLiteral("SE"));
  EXPECT_EQ(pilot.BirthDate, 0) << "no date stays none";
  EXPECT_EQ(pilot.Glider->Registration, QStringLiteral("D-1234"));
  EXPECT_DOUBLE_EQ(pilot.Glider->Handicap, 104);
}

TEST_F(PilotEditor, ACrewOfThreeHidesAddAndClosingATabShowsIt) {
  TContestant contestant;
  contestant.FirstPilot()->GivenName = QStringLiteral("Ann");
  contestant.FirstPilot()->LastName = QStringLiteral("Berg");
  contestant.Glider->ModelType = QStringLiteral("LS4");
  // A contestant with no contest and no window. The add button is shown, but at first the single
  // tab cannot be closed.
  TPilotEdtDlg dialog(contestant, nullptr, nullptr);
  EXPECT_TRUE(dialog.TabAddButton->isVisibleTo(&dialog));
  EXPECT_FALSE(dialog.PilotTabs->tabsClosable());
  dialog.AddCrewMember();
  dialog.SurnameEdit->setText(QStringLiteral("Dorn"));
  // Editing the surname on the new tab renames that tab after it.
  Q_EMIT dialog.SurnameEdit->textEdited(QStringLiteral("Dorn"));
  EXPECT_EQ(dialog.PilotTabs->tabText(1), QStringLiteral("Dorn"));
  dialog.AddCrewMember();
  EXPECT_EQ(dialog.CrewCount(), 3);
  EXPECT_FALSE(dialog.TabAddButton->isVisibleTo(&dialog));
  // A fourth add is ignored, so the crew stays at three.
  dialog.AddCrewMember();
  EXPECT_EQ(dialog.CrewCount(), 3);

  // Closing the third tab brings the add button back. Returning to tab 0 shows the first pilot's
  // fields again.
  dialog.CloseCrewTab(2);
  EXPECT_TRUE(dialog.TabAddButton->isVisibleTo(&dialog));
  EXPECT_EQ(dialog.CrewCount(), 2);
  dialog.PilotTabs->setCurrentIndex(0);
  EXPECT_EQ(dialog.SurnameEdit->text(), QStringLiteral("Berg"));
  // OK stores two pilots without any message, and the first keeps its TPilotGlider type instead of
  // being replaced.
  dialog.OkBtnClick();
  EXPECT_TRUE(Prompt.Messages.empty());
  ASSERT_EQ(contestant.Pilots.size(), 2u);
  EXPECT_EQ(contestant.Pilots[1]->LastName, QStringLiteral("Dorn"));
  EXPECT_NE(dynamic_cast<TPilotGlider*>(contestant.Pilots[0].get()), nullptr) << "the first pilot keeps its kind";
}

TEST_F(PilotEditor, LoadFromIgcFillsTheFieldsAndAppendsTheRecorders) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("f.igc"));
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The sample log is patched so that its A record names a recorder and its headers carry the
    // pilot "Ann.Berg" and the glider "LS4".
    QByteArray text = IgcText();
    text.replace("AXXX001", "ALXN01234");
    text.replace("HFDTE150623\r\n", "HFDTE150623\r\nHFPLTPILOTINCHARGE:Ann.Berg\r\nHFGTYGLIDERTYPE:LS4\r\n");
    f.write(text);
  }
  TContestant contestant;
  // The existing recorder X1 stays first, and the ids read from the log are appended after it,
  // separated by commas.
  contestant.SetRecorders(QStringLiteral("X1"));
  TPilotEdtDlg dialog(contestant, nullptr, nullptr);
  ASSERT_TRUE(dialog.LoadFromIgc(path));
  EXPECT_EQ(dialog.EditFrid->text(), QStringLiteral("X1,L0YA,LXN-0YA"));
  EXPECT_EQ(dialog.NameEdit->text(), QStringLiteral("Ann"));
  EXPECT_EQ(dialog.SurnameEdit->text(), QStringLiteral("Berg"));
  EXPECT_EQ(dialog.EditGty->currentText(), QStringLiteral("LS4"));
  // The handicap spin box is filled from the glider type read from the log.
  EXPECT_GT(dialog.SpinIndex->value(), 0) << "the type proposes a handicap";
  EXPECT_EQ(dialog.PilotTabs->tabText(0), QStringLiteral("Berg"));

  // A missing file makes LoadFromIgc return false and leaves every field as it was.
  EXPECT_FALSE(dialog.LoadFromIgc(dir.filePath(QStringLiteral("none.igc"))));
  EXPECT_EQ(dialog.SurnameEdit->text(), QStringLiteral("Berg")) << "an unreadable log fills nothing";
}

TEST_F(PilotEditor, ChecksRefuseMissingIdsAndRecordersInUseAndOkStoresUnderTheLock) {
  std::unique_ptr<TRPDB> db = MakeSmallCompetition();
  TContest& contest = *db->GetClass(0);
  auto category = std::make_unique<TRPCategory>();
  category->Name = QStringLiteral("Junior");
  TRPCategory* junior = category.get();
  // "Junior" is the only category offered. Contestant 1 already holds the recorders the edited
  // contestant will try to reuse.
  db->FCategories.emplace(3, std::move(category));
  contest.Contestants().GetContestant(1)->SetRecorders(QStringLiteral("L0YA,LXN-0YA"));
  // With SubmitToRanklist on, the IGC id is required, so rank "0" fails the check before any lock
  // is asked.
  contest.SubmitToRanklist = true;
  TContestant& edited = *contest.Contestants().GetContestant(0);
  TFakeContest window;
  TPilotEdtDlg dialog(edited, &contest, &window);
  ASSERT_EQ(dialog.ComboCat->count(), 1);

  dialog.RankEdit->setText(QStringLiteral("0"));
  dialog.OkBtnClick();
  ASSERT_EQ(Prompt.Messages.size(), 1u);
  EXPECT_EQ(Prompt.Messages.back(), QStringLiteral("Please enter a value for: IGC Id"));
  EXPECT_EQ(window.Locks, 0);

  dialog.RankEdit->setText(QStringLiteral("778"));
  // The list is split on commas and trimmed, and matching ignores case. " lxn-0ya" matches
  // contestant 1's "LXN-0YA", and the message names that contestant's pilot.
  dialog.EditFrid->setText(QStringLiteral("Z1, lxn-0ya"));
  dialog.OkBtnClick();
  ASSERT_EQ(Prompt.Messages.size(), 2u);
  EXPECT_EQ(Prompt.Messages.back(), QStringLiteral("The flight recorder \"lxn-0ya\" is already in use by Carl Dorn"));

  dialog.EditFrid->setText(QStringLiteral(" Z1,Z2 "));
  dialog.ComboCat->item(0)->setCheckState(Qt::Checked);
  dialog.EditTag->setText(QStringLiteral(" t "));
  // With the lock refused, the checks pass and a lock is asked once. Nothing is stored, no unlock
  // follows, and the dialog stays open.
  window.GrantLock = false;
  dialog.OkBtnClick();
  EXPECT_EQ(window.Locks, 1);
  EXPECT_EQ(window.Unlocks, 0);
  EXPECT_TRUE(edited.Recorders.isEmpty()) << "nothing stored without the lock";
  EXPECT_NE(dialog.result(), QDialog::Accepted);

  // Once the lock is granted, OK takes a second lock and releases it once. It stores the trimmed
  // recorders, tag, ranking id and checked category without a new message.
  window.GrantLock = true;
  dialog.OkBtnClick();
  EXPECT_EQ(window.Locks, 2);
  EXPECT_EQ(window.Unlocks, 1);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(edited.Recorders, (QStringList{QStringLiteral("Z1"), QStringLiteral("Z2")}));
  EXPECT_EQ(edited.tag, QStringLiteral("t"));
  EXPECT_EQ(edited.FirstPilot()->IgcRankingListId, 778);
  EXPECT_EQ(edited.Categories, std::vector<TRPCategory*>{junior});
  EXPECT_EQ(Prompt.Messages.size(), 2u);
}

}  // namespace

namespace {

TEST_F(PilotEditor, HangGliderCompetitionsShowTheCivlIdInsteadOfTheIgcId) {
  // The same setup runs once as a glider competition and once as a hang-glider competition.
  for (const bool hang : {false, true}) {
    std::unique_ptr<TRPDB> db = MakeSmallCompetition(hang);
    TContest& contest = *db->GetClass(0);
    contest.SubmitToRanklist = true;
    TContestant& c = *contest.Contestants().GetContestant(0);
    // The CIVL id edit shows the pilot's value in both runs, even where that edit is hidden.
    c.FirstPilot()->CivlId = 4711;
    TPilotEdtDlg dialog(c, &contest, nullptr);
    EXPECT_EQ(dialog.CIVLEdit->isVisibleTo(&dialog), hang);
    EXPECT_EQ(dialog.RankEdit->isVisibleTo(&dialog), !hang);
    EXPECT_EQ(dialog.CheckPureGlider->isVisibleTo(&dialog), !hang);
    EXPECT_EQ(dialog.CIVLEdit->text(), QStringLiteral("4711"));
    EXPECT_EQ(dialog.ValidateContestant(), hang) << "an IGC id is asked for only where it is shown";
  }
}

}  // namespace
