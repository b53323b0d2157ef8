// The save-selection dialog moves waypoints and tasks between the program's
// side and the file's side, with the ILEC fields.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSpinBox>

#include "core/file_types.h"
#include "mapviews/save_wp_rte_dialog.h"
#include "planning/planning_settings.h"
#include "planning/route.h"
#include "planning/waypoint.h"
#include "planning/wp_container.h"
#include "find_child.h"

namespace {

// Four waypoints are added as Bravo, alpha, Charlie and Delta, with elevations 400, 300, 200 and
// 100 (400 - 100 * i). The single task uses the first three, and the tests count on these numbers
// when they move items between the two sides.
class SaveWpRteDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The waypoint container and the route container point at each other; rtes is declared after
    // wps, so its constructor receives a container that is already built.
    wps.SetRteContainer(&rtes);
    TDuplicateMode mode = dmAddAll;
    const char* names[] = {"Bravo", "alpha", "Charlie", "Delta"};
    for (int i = 0; i < 4; ++i) {
      auto wp = std::make_unique<TWp>();
      wp->Name = QLatin1String(names[i]);
      wp->Lat = 0.8 + i * 0.01;
      wp->Lon = 0.2;
      wp->Elev = 400 - 100 * i;
      wps.AddWp(std::move(wp), mode);
    }
    // One task over Bravo, alpha and Charlie.
    auto rte = std::make_unique<TRte>(&rtes, 3);
    for (int i = 0; i < 3; ++i) rte->PutPts(i, wps.GetWp(i));
    rtes.Add(std::move(rte));
  }
  void TearDown() override { WpFileOptions() = saved; }
  // Initialised when the fixture is built, before any test body changes the global file options,
  // so TearDown can put them back after IlecFields writes into them.
  TWpFileOptions saved = WpFileOptions();
  TWpContainer wps;
  TRteContainer rtes{&wps};
};

TEST_F(SaveWpRteDialogTest, ATaskTakesItsWaypointsAndComesBackWithOne) {
  TSaveWpRteDialog dialog(wps, wfkQzp);
  // The QZP kind shows the task group and hides the ILEC panel, which the NDB kind in IlecFields
  // shows.
  EXPECT_TRUE(Child<QGroupBox>(dialog, "TaskGroup")->isVisibleTo(&dialog));
  EXPECT_FALSE(Child<QWidget>(dialog, "IlecPanel")->isVisibleTo(&dialog));
  ASSERT_EQ(dialog.ComputerRtes().size(), 1u);
  // With true every entry moves, as the limits test shows when all 300 waypoints reach the file.
  // The task takes its three waypoints along, leaving only Delta on the computer side.
  dialog.RteToFile(true);
  EXPECT_EQ(dialog.FileRtes().size(), 1u);
  EXPECT_EQ(dialog.FileWps().size(), 3u);
  EXPECT_EQ(dialog.ComputerWps().size(), 1u);
  EXPECT_TRUE(Child<QListWidget>(dialog, "WpDest")->item(0)->text().endsWith(QStringLiteral(" (used in task)")));
  // One of its waypoints back: the task comes back with it.
  Child<QListWidget>(dialog, "WpDest")->setCurrentRow(1);
  dialog.WpToComputer(false);
  EXPECT_TRUE(dialog.FileRtes().empty());
  EXPECT_EQ(dialog.ComputerRtes().size(), 1u);
  // Items returned to the computer side come back unselected, the task as well as the waypoint,
  // which ends up last in ComputerWps.
  EXPECT_FALSE(rtes.GetRte(0)->Selected());
  EXPECT_EQ(dialog.FileWps().size(), 2u);
  EXPECT_FALSE(wps.GetWp(dialog.ComputerWps().back())->Selected);
  // Sorting by elevation keeps each side's members.
  std::vector<TWp*> fileSide;
  for (const int i : dialog.FileWps()) fileSide.push_back(wps.GetWp(i));
  // Pointers are compared after sorting, so only membership counts, not the order the sort
  // produced; the total of 4 shows nothing was lost or doubled.
  dialog.SortItemClick(7);
  std::vector<TWp*> after;
  for (const int i : dialog.FileWps()) after.push_back(wps.GetWp(i));
  std::sort(fileSide.begin(), fileSide.end());
  std::sort(after.begin(), after.end());
  EXPECT_EQ(after, fileSide);
  EXPECT_EQ(dialog.ComputerWps().size() + dialog.FileWps().size(), 4u);
}

TEST_F(SaveWpRteDialogTest, ExceededLimitsShowInRed) {
  TDuplicateMode mode = dmAddAll;
  // 296 more waypoints named P000 to P295, plus the fixture's four, make the 300 in the label, 50
  // over the limit of 250.
  for (int i = 0; i < 296; ++i) {
    auto wp = std::make_unique<TWp>();
    wp->Name = QStringLiteral("P%1").arg(i, 3, 10, QLatin1Char('0'));
    wps.AddWp(std::move(wp), mode);
  }
  wps.FileFormat.MaxWaypoints = 250;
  // A task limit of 0 hides the task group.
  wps.FileFormat.MaxTasks = 0;
  TSaveWpRteDialog dialog(wps, wfkQzp);
  EXPECT_FALSE(Child<QGroupBox>(dialog, "TaskGroup")->isVisibleTo(&dialog));
  dialog.WpToFile(true);
  EXPECT_EQ(Child<QLabel>(dialog, "DestWpLabel")->text(), QStringLiteral("File: 300 waypoints, max is 250"));
  EXPECT_TRUE(Child<QLabel>(dialog, "DestWpLabel")->styleSheet().contains(QStringLiteral("red")));
  // The empty computer side shows no count at all.
  EXPECT_EQ(Child<QLabel>(dialog, "SrcWpLabel")->text(), QStringLiteral("Computer:"));
  dialog.WpToComputer(true);
  // With 0 waypoints, under the limit, the file label drops the maximum.
  EXPECT_EQ(Child<QLabel>(dialog, "DestWpLabel")->text(), QStringLiteral("File: 0 waypoints"));
}

TEST_F(SaveWpRteDialogTest, IlecFields) {
  // The description is 40 characters; the edit shows it over three lines, yet after OK it is
  // stored unchanged, without line breaks.
  WpFileOptions().IlecDesc = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd");
  WpFileOptions().IlecUtc = 0;
  WpFileOptions().IlecMag = 59.9;
  wps.SetHome(wps.GetWp(0));
  TSaveWpRteDialog dialog(wps, wfkNdb);
  ASSERT_TRUE(Child<QWidget>(dialog, "IlecPanel")->isVisibleTo(&dialog));
  EXPECT_EQ(Child<QPlainTextEdit>(dialog, "IlecDesc")->toPlainText().split(QLatin1Char('\n')).size(), 3);
  // One step is 30 minutes (1800 s), so a step down from 0 gives -0:30. Forty steps up would pass
  // +14:00 (50400 s) and eighty down would pass -14:00, so the value stops at each bound.
  dialog.UtcStep(-1);
  EXPECT_EQ(Child<QLineEdit>(dialog, "UTCEdit")->text(), QStringLiteral("-0:30"));
  for (int i = 0; i < 40; ++i) dialog.UtcStep(1);
  EXPECT_EQ(dialog.Utc(), 50400);
  for (int i = 0; i < 80; ++i) dialog.UtcStep(-1);
  EXPECT_EQ(dialog.Utc(), -50400);
  EXPECT_EQ(Child<QLineEdit>(dialog, "UTCEdit")->text(), QStringLiteral("-14:00"));
  // Two steps from 59.9 end exactly at 60.0.
  dialog.MagStep(1);
  dialog.MagStep(1);
  EXPECT_EQ(dialog.Mag(), 60.0);
  EXPECT_EQ(Child<QLineEdit>(dialog, "MagEdit")->text(), QStringLiteral("60.0"));

  // Typing into the home box completes the first match in any case.
  int beeps = 0;
  // Beep is a replaceable callback, so the test counts beeps instead of sounding them.
  dialog.Beep = [&beeps] { ++beeps; };
  Child<QComboBox>(dialog, "IlecHome")->lineEdit()->clear();
  // The typed "ch" matches Charlie regardless of case, and the completed tail stays selected so
  // further typing replaces it. "chx" matches nothing, so there is one beep and the text stays.
  dialog.IlecHomeKey(Qt::Key_C, QStringLiteral("c"));
  dialog.IlecHomeKey(Qt::Key_H, QStringLiteral("h"));
  EXPECT_EQ(Child<QComboBox>(dialog, "IlecHome")->currentText(), QStringLiteral("Charlie"));
  EXPECT_EQ(Child<QComboBox>(dialog, "IlecHome")->lineEdit()->selectedText(), QStringLiteral("arlie"));
  dialog.IlecHomeKey(Qt::Key_X, QStringLiteral("x"));
  EXPECT_EQ(beeps, 1);
  EXPECT_EQ(Child<QComboBox>(dialog, "IlecHome")->currentText(), QStringLiteral("Charlie"));
  // A name that matches nothing clears the home.
  Child<QComboBox>(dialog, "IlecHome")->setEditText(QStringLiteral("Nowhere"));
  // OK applies the home by name: "Nowhere" finds no waypoint, so the home set to Bravo above is
  // cleared, and the UTC value stepped down to its bound is written into the options.
  dialog.OkBtnClick();
  EXPECT_EQ(wps.Home(), nullptr);
  EXPECT_EQ(WpFileOptions().IlecDesc, QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd"));
  EXPECT_EQ(WpFileOptions().IlecUtc, -50400);
}

// The waypoint-limits dialog stores -5 as 0, while the name length of 12 is kept.
TEST_F(SaveWpRteDialogTest, TheLimitsDialogRefusesNegativeLimits) {
  wps.FileFormat.MaxWaypoints = 100;
  TWpSettings settings(wps);
  Child<QSpinBox>(settings, "MaxWpSpin")->setValue(-5);
  Child<QSpinBox>(settings, "MaxNameSpin")->setValue(12);
  settings.OkBtnClick();
  EXPECT_EQ(wps.FileFormat.MaxWaypoints, 0);
  EXPECT_EQ(wps.FileFormat.MaxNameLength, 12);
}

}  // namespace
