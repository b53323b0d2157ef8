// "Search for flights": rows from the worker, the status line, stopping and
// closing while the worker runs, and the stored criteria.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTreeWidget>

#include "../core/data_root.h"
#include "../flights/igc_test_support.h"
#include "flights/flight_digest.h"
#include "flightviews/flight_find_dialog.h"

namespace {

QByteArray Log(const QString& pilot) {
  QStringList lines{"AXXX001", "HFDTE310719", "HFPLTPILOTINCHARGE:" + pilot};
  for (int i = 0; i <= 120; ++i) {
    const bool flying = i > 6 && i < 114;
    lines << flight_test::BRecord(36000 + 10 * i, 46.5 + (flying ? i * 2e-4 : 0), 15.0, flying ? 800 : 500,
                                  flying ? 800 : 500);
  }
  return lines.join("\r\n").toLatin1();
}

class FltFindDialog : public testing::Test {
 protected:
  void SetUp() override {
    Tree = Root.Sibling("flights");
    QDir(Tree).mkpath("sub");
    WriteFileBytes(Tree + "/a.igc", Log("Anna Berg"));
    WriteFileBytes(Tree + "/b.igc", Log("Bert Huber"));
    WriteFileBytes(Tree + "/sub/c.igc", Log("Carla Anders"));
  }
  TTestDataRoot Root;
  QString Tree;
  TFindCache Cache;
  QSettings Store{Root.Sibling("s") + "/store.ini", QSettings::IniFormat};
};

}  // namespace

TEST_F(FltFindDialog, RowsStatusAndStoredCriteria) {
  {
    TFltFindDialog dialog(Cache, Store, {{"Home", 0.8, 0.26}}, "Home", Tree);
    EXPECT_EQ(dialog.PathEdit()->text(), Tree);  // the flight folder when none is stored
    EXPECT_EQ(dialog.TakeOffCombo()->currentText(), "Home");
    dialog.SubfolderBox()->setChecked(true);
    dialog.PilotBox()->setChecked(true);
    dialog.PilotEdit()->setText("AN");
    dialog.SearchClick();
    EXPECT_EQ(dialog.SearchButton()->text(), "&Stop");
    dialog.WaitForSearch();
    EXPECT_EQ(dialog.ResultList()->topLevelItemCount(), 2);  // Anna and Carla
    EXPECT_EQ(dialog.StatusLabel()->text(), "[2 files found]");
    EXPECT_EQ(dialog.SearchButton()->text(), "&Search");
    EXPECT_TRUE(dialog.OpenButton()->isEnabled());
    dialog.ResultList()->selectAll();
    const auto chosen = dialog.Selected();
    ASSERT_EQ(chosen.size(), 2u);
    EXPECT_EQ(chosen[0].Position, 0);
    dialog.done(QDialog::Accepted);
  }
  TFltFindDialog again(Cache, Store, {}, QString(), "/elsewhere");
  EXPECT_EQ(again.PathEdit()->text(), Tree);
  EXPECT_TRUE(again.SubfolderBox()->isChecked());
  EXPECT_EQ(again.PilotEdit()->text(), "AN");
  EXPECT_FALSE(again.TakeOffBox()->isEnabled());  // no waypoints
}

TEST_F(FltFindDialog, StopKeepsRowsAndClosingWaitsForTheWorker) {
  TFltFindDialog dialog(Cache, Store, {}, QString(), Tree);
  dialog.SubfolderBox()->setChecked(true);
  int reads = 0;
  dialog.SetReader([&](TIgcStringList& lines, const QString& path, int position) {
    if (++reads == 2) dialog.SearchClick();  // "&Stop" while the worker reads
    ReadFlightDigest(lines, path, position, false);
  });
  dialog.SearchClick();
  dialog.WaitForSearch();
  const int rows = dialog.ResultList()->topLevelItemCount();
  EXPECT_GE(rows, 1);
  EXPECT_LT(rows, 3);
  EXPECT_EQ(dialog.StatusLabel()->text(), QString("[%1 files found] - search aborted").arg(rows));

  // Closing in the middle of a search stops and waits for the worker.
  reads = 0;
  dialog.SetReader([&](TIgcStringList& lines, const QString& path, int position) {
    ++reads;
    ReadFlightDigest(lines, path, position, false);
  });
  Cache.Clear();
  dialog.SearchClick();
  dialog.done(QDialog::Rejected);
  EXPECT_FALSE(dialog.Searching());
}
