// The day properties dialog over the small competition: the message to
// pilots for changed glider days (asked again after an empty answer), the
// change log, the status items, the QNH rules, final days, hang-glider
// days that ask nothing, and a lock that cannot be entered.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDateEdit>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>

#include "competition/contest.h"
#include "competition/contest_day.h"
#include "competitionviews/contest_win.h"
#include "competitionviews/day_prop_dlg.h"
#include "core/date_utils.h"
#include "core/display_numbers.h"
#include "dialog_fixture.h"
#include "mapviews/route_edit_frame.h"
#include "pump_until.h"

namespace {

// Fixture that opens the small competition in a window and hands each test the first day; every
// test builds its own dialog over that day.
struct DayPropDialog : TDialogFixture {
  // Shows the class with id 5 and selects day 0. The returned reference points into the window's
  // contest, so it is valid only while Win lives. hangGliders picks the hang-glider variant of the
  // competition.
  TContestDay& Open(bool hangGliders = false) {
    ShowCompetition(MakeSmallCompetition(hangGliders), 5);
    Win->SetCurrentDay(0);
    return *Win->CurrentContestDay();
  }
};

TEST_F(DayPropDialog, ChangesOfAGliderDayAreExplainedToThePilotsAndLogged) {
  TContestDay& day = Open();
  // The revision is read before the dialog opens, so the later check can expect exactly one
  // increment from the accepted save.
  const int revision = day.Header.Revision;
  // Moving the date one day later and also changing the altitude gives two altered fields, which
  // the prompt's hint lists in that order.
  const QDate date = SerialToDateTime(day.GetDate()).date().addDays(1);
  TDayPropDlg dialog(day, *Win);
  Find<QDateEdit>(dialog, "DateCnDay")->setDate(date);
  Find<QLineEdit>(dialog, "EditAltitude")->setText(QStringLiteral("450"));
  // The answers are used in order. The blank answer goes to the first OK, and the padded one goes
  // to the OK that the dialog repeats by itself.
  Prompt.PushText(QStringLiteral("  "));  // confirmed empty
  Prompt.PushText(QStringLiteral(" Start moved "));

  // With only whitespace as the message, OK returns false and writes nothing. Date, altitude and
  // change log keep their old state.
  EXPECT_FALSE(dialog.OkBtnClick());
  ASSERT_EQ(Prompt.Captions.size(), 1u);
  EXPECT_EQ(Prompt.Captions[0], QStringLiteral("Pilots want to know what has changed"));
  EXPECT_TRUE(Prompt.Prompts[0].endsWith(
      QStringLiteral("Hint: the following fields have been altered\r\nContest day date, Takeoff altitude")))
      << Prompt.Prompts[0].toStdString();
  ASSERT_EQ(Prompt.Messages.size(), 1u);
  EXPECT_EQ(Prompt.Messages[0], QStringLiteral("You have to enter a message for pilots to save changes."));
  EXPECT_TRUE(day.ChangeLog.empty()) << "nothing stored after the empty answer";
  // The new date minus one day is the day's original date, so this shows the edited date was not
  // written.
  EXPECT_EQ(SerialToDateTime(day.GetDate()).date(), date.addDays(-1));

  // The OK handling runs again by itself.
  ASSERT_TRUE(PumpUntil([&] { return dialog.result() == QDialog::Accepted; }));
  // A second caption shows the question was asked again. The stored note is the second answer with
  // its surrounding spaces trimmed.
  EXPECT_EQ(Prompt.Captions.size(), 2u);
  ASSERT_EQ(day.ChangeLog.size(), 1u);
  const TChangeLogEntry& logged = day.ChangeLog[0];
  EXPECT_EQ(logged.Notes, QStringLiteral("Start moved"));
  // The accepted save bumps the header revision by one. The log entry takes that revision as its
  // version, and the header's modified time as both its created and modified times.
  EXPECT_EQ(day.Header.Revision, revision + 1);
  EXPECT_EQ(logged.Version, revision + 1);
  EXPECT_EQ(logged.Created, day.Header.Modified);
  EXPECT_EQ(logged.Modified, day.Header.Modified);
  EXPECT_EQ(SerialToDateTime(day.GetDate()).date(), date);
  EXPECT_DOUBLE_EQ(day.GetTakeoffAlt(), 450);
}

TEST_F(DayPropDialog, HangGliderDaysAskNothing) {
  TContestDay& day = Open(true);
  {
    // Absent pilots and the deadline are no change to explain.
    TDayPropDlg dialog(day, *Win);
    // The dialog opens on the task tab, and for hang-glider days the starts tab is never created.
    EXPECT_EQ(dialog.Pages()->indexOf(Find<QWidget>(dialog, "TabTask")), dialog.Pages()->currentIndex());
    EXPECT_EQ(dialog.findChild<QWidget*>(QStringLiteral("TabStarts")), nullptr);
    Find<QLineEdit>(dialog, "EditAbsent")->setText(QStringLiteral("4"));
    Find<QLineEdit>(dialog, "EditDeadline")->setText(QStringLiteral("16:30:00"));
    EXPECT_TRUE(dialog.OkBtnClick());
    EXPECT_EQ(day.AbsentPilots, 4);
    // "16:30:00" is stored as seconds since midnight: 16*3600 + 30*60 = 59400.
    EXPECT_EQ(day.TaskDeadline, 16 * 3600 + 30 * 60);
    EXPECT_TRUE(day.ChangeLog.empty());
  }
  // A date change is a logged change. For hang gliders no message is asked, and the entry's note
  // is a single space.
  TDayPropDlg dialog(day, *Win);
  Find<QDateEdit>(dialog, "DateCnDay")->setDate(QDate(2024, 7, 9));
  EXPECT_TRUE(dialog.OkBtnClick());
  EXPECT_TRUE(Prompt.Captions.empty()) << "no question for hang gliders";
  ASSERT_EQ(day.ChangeLog.size(), 1u);
  EXPECT_EQ(day.ChangeLog[0].Notes, QStringLiteral(" "));
}

TEST_F(DayPropDialog, StatusItemsAndFinalDays) {
  // Each pair is a radio item index and a day status. Item 0 maps to status 4 and items 1..4 map
  // to statuses 0..3, and both directions are checked.
  const int pairs[5][2] = {{0, 4}, {1, 0}, {2, 1}, {3, 2}, {4, 3}};
  for (const auto& p : pairs) {
    EXPECT_EQ(TDayPropDlg::ItemToStatus(p[0]), p[1]);
    EXPECT_EQ(TDayPropDlg::StatusToItem(p[1]), p[0]);
  }
  TContestDay& day = Open();
  TDayPropDlg dialog(day, *Win);
  // By the table, item 4 is status 3. Choosing it disables route editing and QNH, while the status
  // buttons stay usable.
  QRadioButton* final = Find<QRadioButton>(dialog, "RgDayStatusItem4");
  final->click();
  EXPECT_FALSE(Find<QWidget>(dialog, "RouteEdit")->isEnabled());
  EXPECT_FALSE(Find<QWidget>(dialog, "EditQnh")->isEnabled());
  EXPECT_TRUE(Find<QWidget>(dialog, "RgDayStatusItem1")->isEnabled()) << "the status stays editable";
  EXPECT_TRUE(final->isEnabled());
  // Item 3 (status 2) enables route editing again.
  Find<QRadioButton>(dialog, "RgDayStatusItem3")->click();
  EXPECT_TRUE(Find<QWidget>(dialog, "RouteEdit")->isEnabled());
  // Item 0 maps to status 4, and the day then reports dsPractice.
  Find<QRadioButton>(dialog, "RgDayStatusItem0")->click();
  EXPECT_TRUE(dialog.OkBtnClick()) << "a status alone needs no message";
  EXPECT_EQ(day.GetStatus(), TContestDay::dsPractice);
}

TEST_F(DayPropDialog, QnhIsStoredOnlyInsideItsRange) {
  TContestDay& day = Open();
  const struct {
    const char* Text;
    double Stored;
  } cases[] = {{"1013.25", 1013.25}, {"1200", 1013.25}, {"", -16384}};
  for (const auto& c : cases) {
    TDayPropDlg dialog(day, *Win);
    Find<QLineEdit>(dialog, "EditQnh")->setText(ToDisplayNumber(QString::fromLatin1(c.Text)));
    // A message is queued each round in case the change asks for one. OkBtnClick's result is
    // ignored; only the stored QNH is checked.
    Prompt.PushText(QStringLiteral("QNH"));
    dialog.OkBtnClick();
    EXPECT_DOUBLE_EQ(day.GetQnh(), c.Stored) << c.Text;
  }
}

TEST_F(DayPropDialog, NothingIsStoredWithoutTheLockOrTheMessage) {
  TContestDay& day = Open();
  // The original date is kept so the cancelled save below can be shown to leave it untouched.
  const double date = day.GetDate();
  {
    TDayPropDlg dialog(day, *Win);
    // When the lock function returns false, OK stops before any prompt. No caption is recorded and
    // the dialog is not accepted.
    dialog.LockContest = [] { return false; };  // the user gave up waiting
    Find<QDateEdit>(dialog, "DateCnDay")->setDate(QDate(2024, 7, 9));
    EXPECT_FALSE(dialog.OkBtnClick());
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(Prompt.Captions.empty());
  }
  TDayPropDlg dialog(day, *Win);
  Find<QDateEdit>(dialog, "DateCnDay")->setDate(QDate(2024, 7, 9));
  // The cancel answer makes the message prompt fail. The map-edit button then neither stores the
  // new date nor requests a map edit.
  Prompt.PushCancel();
  dialog.MapEditBtnClick();
  EXPECT_FALSE(dialog.MapEditRequested());
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(day.GetDate(), date);
  EXPECT_TRUE(day.ChangeLog.empty());
  // Locking succeeds here, which shows the cancelled save released the contest lock. The test
  // unlocks so the next save can take it.
  EXPECT_TRUE(Win->LockContest()) << "the lock was left";
  Win->UnlockContest();

  // Stored, "&Map Edit" edits the day's task on the window's map.
  Prompt.PushText(QStringLiteral("new date"));
  // With a message queued, the same button stores the day and requests a map edit. After deleting
  // point 1 and ending the edit, the day's own task holds 3 points, so the window's edit reaches
  // the day.
  dialog.MapEditBtnClick();
  ASSERT_TRUE(dialog.MapEditRequested());
  Win->StartDayTaskEdit();
  EXPECT_TRUE(Win->RouteEditing());
  Win->EditTask()->DeletePoint(1);
  Win->EndRouteEdit();
  EXPECT_EQ(day.GetTask().Count(), 3);
}

}  // namespace
