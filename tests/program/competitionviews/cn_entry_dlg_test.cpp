// The day performance dialog over the small competition: the speed from
// typed times and distance (also across midnight), the task-time finish,
// what unticking clears on OK, a flight attached by Browse and evaluated by
// Recalculate, Cancel restoring the entry as opened, the raw record, and a
// lock that cannot be entered.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>

#include "competition/cd_entry.h"
#include "competition/contest.h"
#include "competition/contest_day.h"
#include "competitionviews/cn_entry_dlg.h"
#include "competitionviews/contest_win.h"
#include "core/display_numbers.h"
#include "core/units.h"
#include "dialog_fixture.h"
#include "igc_text.h"

namespace {

struct DayPerformanceDialog : TDialogFixture {
  TContestDay* Day = nullptr;

  TcdEntry& Open(bool hangGliders = false) {
    ShowCompetition(MakeSmallCompetition(hangGliders), 5).AvtoSaveFlight = false;
    Win->SetCurrentDay(0);
    Day = Win->CurrentContestDay();
    TcdEntry& e = *Day->GetEntry(0);
    e.takeoff = 11 * 3600;
    e.calculated_start = e.scored_start = e.timeout_start = 12 * 3600;
    e.calculated_finish = e.scored_finish = 14 * 3600;
    e.calculated_distance = e.scored_distance = 250000;
    e.calculated_speed = e.scored_speed = 250000 / 7200.0;
    return e;
  }
  static QString SpeedText(double mps) { return ToDisplayNumber(FormatSpeed(QStringLiteral("%.2f"), true, mps)); }
};

TEST_F(DayPerformanceDialog, SpeedFollowsTheTypedTimesAndDistance) {
  TcdEntry& e = Open();
  const struct {
    const char* Start;
    const char* Finish;
    double Mps;
  } cases[] = {{"12:00:00", "14:30:00", 300000 / 9000.0}, {"23:00:00", "01:00:00", 300000 / 7200.0}};
  for (const auto& c : cases) {
    TCnEntryDlg dialog(e, *Day, *Win);
    Type(dialog, "EditDistance", ToDisplayNumber(QStringLiteral("300km")));
    Type(dialog, "EditStart", QString::fromLatin1(c.Start));
    Type(dialog, "EditFinish", QString::fromLatin1(c.Finish));
    EXPECT_EQ(Find<QLineEdit>(dialog, "EditSpeed")->text(), SpeedText(c.Mps)) << c.Start;
  }
}

TEST_F(DayPerformanceDialog, TimesWrittenOnOk) {
  TcdEntry& e = Open();
  Day->StoredTask().Setting.TaskTime = 7200;
  {
    TCnEntryDlg dialog(e, *Day, *Win);
    Type(dialog, "EditStart", QStringLiteral("13:00:00"));
    ASSERT_TRUE(dialog.OkBtnClick());
    EXPECT_EQ(e.calculated_start, 13 * 3600);
    EXPECT_EQ(e.timeout_finish, 15 * 3600);
  }
  {
    // Gliders: the speed-section ticks are not theirs.
    e.SpeedStart = e.sSpeedStart = 100, e.SpeedDis = 5;
    TCnEntryDlg dialog(e, *Day, *Win);
    Find<QCheckBox>(dialog, "CheckSpdStart")->click();
    ASSERT_TRUE(dialog.OkBtnClick());
    EXPECT_EQ(e.sSpeedStart, 100);
    EXPECT_EQ(e.SpeedDis, 5);
  }
  TCnEntryDlg dialog(e, *Day, *Win);
  Find<QCheckBox>(dialog, "CheckTakeoff")->click();
  ASSERT_TRUE(dialog.OkBtnClick());
  EXPECT_EQ(e.takeoff, -1);
  EXPECT_EQ(e.scored_start, -1);
  EXPECT_EQ(e.scored_finish, -1);
  EXPECT_EQ(e.timeout_finish, -1);
  EXPECT_EQ(e.scored_distance, 0);
  EXPECT_EQ(e.calculated_speed, 0);
}

TEST_F(DayPerformanceDialog, BrowseAttachesAFlightAndCancelRestoresTheEntryAsOpened) {
  TcdEntry& e = Open();
  e.penalty = 12;
  const QString flight = WriteIgcFile(Root.filePath(QStringLiteral("AB.igc")));
  ASSERT_FALSE(flight.isEmpty());
  // The CN cell of the entry's row, wherever the ranking put it.
  const auto yellow = [&] {
    int row = 0;
    while (Win->DayEntry(row) && Win->DayEntry(row) != &e) ++row;
    return Win->DayModel().data(Win->DayModel().index(row, 1), Qt::BackgroundRole).isValid();
  };
  EXPECT_TRUE(yellow());
  {
    TCnEntryDlg dialog(e, *Day, *Win);
    dialog.PickFlightFile = [&](const QString&) { return flight; };
    dialog.BtnFileNameClick();
    EXPECT_EQ(e.GetFlightFile(), flight);
    EXPECT_TRUE(e.status & TcdEntry::stEvaluated);
    EXPECT_FALSE(yellow()) << "the day list shows the evaluated flight";
    ASSERT_TRUE(dialog.OkBtnClick());
  }
  TcdEntry opened;
  opened.Assign(e);
  TCnEntryDlg dialog(e, *Day, *Win);
  ASSERT_TRUE(dialog.BtnResetClick());
  EXPECT_EQ(e.takeoff, -1);
  ASSERT_TRUE(dialog.BtnCalcClick());  // the same flight again
  Type(dialog, "EditPenalty", QStringLiteral("40"));
  EXPECT_EQ(e.penalty, 40) << "a penalty change reaches the entry at once";
  ASSERT_TRUE(dialog.CancelBtnClick());
  EXPECT_EQ(e.penalty, 12);
  EXPECT_EQ(e.takeoff, opened.takeoff);
  EXPECT_EQ(e.scored_start, opened.scored_start);
  EXPECT_EQ(e.status, opened.status);
  EXPECT_EQ(e.GetFlightFile(), flight);
}

TEST_F(DayPerformanceDialog, WithoutTheLockNothingChangesAndTheDialogStays) {
  TcdEntry& e = Open();
  TCnEntryDlg dialog(e, *Day, *Win);
  dialog.LockContest = [] { return false; };
  Find<QCheckBox>(dialog, "CheckTakeoff")->click();
  EXPECT_FALSE(dialog.BtnResetClick());
  EXPECT_FALSE(dialog.OkBtnClick());
  EXPECT_FALSE(dialog.CancelBtnClick());
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(e.takeoff, 11 * 3600);
  EXPECT_EQ(e.scored_start, 12 * 3600);
}

TEST_F(DayPerformanceDialog, TheRawRecordKeepsOrderAndFullValues) {
  TcdEntry& e = Open();
  e.Header.Id = (int64_t{1} << 40) + 7;
  e.points = 812.375;
  e.integrity = TcdEntry::inNotApproved;
  e.w_high_enl = 1;
  TCnEntryDlg dialog(e, *Day, *Win);
  QString opened;
  dialog.OpenRawFile = [&](const QString& path) { opened = path; };
  const QString path = dialog.BtnRawClick();
  ASSERT_FALSE(path.isEmpty());
  EXPECT_EQ(opened, path);
  EXPECT_TRUE(path.endsWith(QStringLiteral("/result.json")));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray json = file.readAll();
  EXPECT_TRUE(json.startsWith("{\"id_result\":1099511627783,\"created_at\":")) << json.constData();
  EXPECT_TRUE(json.contains("\"points\":812.375,")) << json.constData();
  EXPECT_TRUE(json.contains("\"w_integrity\":\"not_approved\",\"w_high_enl\":1,")) << json.constData();
  EXPECT_TRUE(json.endsWith("\"comment\":\"\"}"));
  const char* order[] = {"\"igc_file\"", "\"points_total\"", "\"takeoff\"", "\"scored_start\"",
                         "\"leading_coefficient\"", "\"status_evaluated\"", "\"w_integrity\"", "\"w_user\""};
  int last = -1;
  for (const char* key : order) {
    const int at = json.indexOf(key);
    EXPECT_GT(at, last) << key;
    last = at;
  }
}

}  // namespace
