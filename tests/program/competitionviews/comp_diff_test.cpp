// The line difference and the comparison dialog: row kinds, pairing inside a
// change block, the four counts, colours and the Previous/Next buttons.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QRandomGenerator>
#include <QTableWidget>

#include "competitionviews/comp_diff.h"
#include "competitionviews/comp_diff_dialog.h"

namespace {

// Tests the line diff engine and the comparison dialog built on it. TDiff::Execute takes two
// sequences of line hashes and yields rows, each with a kind and an old and a new index, plus four
// counts. A table of small cases fixes the kinds and counts, and a seeded random test checks that
// the rows replay both inputs in order. The dialog tests set the old and new texts and call
// Compare before reading the grid, status texts, cell colours and Previous/Next buttons. Kinds
// flattens a diff's rows into their kinds so a whole row list is compared in one assertion.
std::vector<TDiffKind> Kinds(const TDiff& d) {
  std::vector<TDiffKind> k;
  for (const TDiffRow& r : d.Rows()) k.push_back(r.Kind);
  return k;
}

// H gives every case the same way to spell its hash sequences, the empty one included, so the
// aggregate table stays uniform.
std::vector<uint32_t> H(std::initializer_list<uint32_t> v) { return v; }

TEST(LineDiff, RowsAndCounts) {
  using K = TDiffKind;
  // In "block pairs in order" the change block 2,3 against 7,8,9 pairs lines in order: 2 with 7
  // and 3 with 8 become Modify rows, and the left-over 9 becomes an Add, giving 2 matches (1 and
  // 4), 2 modifies, 1 add and 0 deletes.
  struct TCase {
    const char* Name;
    std::vector<uint32_t> A, B;
    std::vector<K> Rows;
    int Matches, Modifies, Adds, Deletes;
  } cases[] = {
      {"equal", H({1, 2, 3}), H({1, 2, 3}), {K::None, K::None, K::None}, 3, 0, 0, 0},
      {"one changed", H({1, 2, 3}), H({1, 9, 3}), {K::None, K::Modify, K::None}, 2, 1, 0, 0},
      {"added at end", H({1, 2}), H({1, 2, 3}), {K::None, K::None, K::Add}, 2, 0, 1, 0},
      {"deleted in middle", H({1, 2, 3}), H({1, 3}), {K::None, K::Delete, K::None}, 2, 0, 0, 1},
      {"block pairs in order", H({1, 2, 3, 4}), H({1, 7, 8, 9, 4}), {K::None, K::Modify, K::Modify, K::Add, K::None},
       2, 2, 1, 0},
      {"all new", H({}), H({5, 6}), {K::Add, K::Add}, 0, 0, 2, 0},
  };
  for (const TCase& c : cases) {
    TDiff d;
    ASSERT_TRUE(d.Execute(c.A, c.B)) << c.Name;
    EXPECT_EQ(Kinds(d), c.Rows) << c.Name;
    EXPECT_EQ(d.Stats().Matches, c.Matches) << c.Name;
    EXPECT_EQ(d.Stats().Modifies, c.Modifies) << c.Name;
    EXPECT_EQ(d.Stats().Adds, c.Adds) << c.Name;
    EXPECT_EQ(d.Stats().Deletes, c.Deletes) << c.Name;
  }
  // LineHash must tell letter case and extra blanks apart, so lines that differ only in those
  // count as changed.
  EXPECT_NE(LineHash(QStringLiteral("a: 1")), LineHash(QStringLiteral("A: 1"))) << "case counts";
  EXPECT_NE(LineHash(QStringLiteral("a: 1")), LineHash(QStringLiteral("a:  1"))) << "blanks count";
}

// Random edits: the rows always rebuild both texts in order, and the
// changes found are never more than the edits made.
TEST(LineDiff, RowsRebuildBothTextsAndStayMinimal) {
  // The fixed seed makes all 200 rounds repeat on every run, so a round number reported by a
  // failure can be replayed.
  QRandomGenerator rng(7);
  for (int round = 0; round < 200; ++round) {
    std::vector<uint32_t> a;
    const int n = static_cast<int>(rng.bounded(60));
    // Values from 0 to 7 make repeated lines common, which tests matching among duplicates;
    // inserted values are 100 + e and never occur in a, so each insertion is a distinct new line.
    for (int i = 0; i < n; ++i) a.push_back(rng.bounded(8));
    std::vector<uint32_t> b = a;
    const int edits = static_cast<int>(rng.bounded(6));
    for (int e = 0; e < edits; ++e) {
      // On an empty b the index is 0 and only the insert branch can run, because erasing needs a
      // non-empty b.
      const size_t at = b.empty() ? 0 : rng.bounded(static_cast<quint32>(b.size()));
      if (rng.bounded(2) && !b.empty()) b.erase(b.begin() + static_cast<std::ptrdiff_t>(at));
      else b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), 100 + e);
    }
    TDiff d;
    ASSERT_TRUE(d.Execute(a, b));
    std::vector<uint32_t> ra, rb;
    for (const TDiffRow& r : d.Rows()) {
      // A negative index means the row has no line on that side; collecting the present indices in
      // row order must give back a and b exactly, so no line is skipped, repeated or reordered.
      if (r.OldIndex >= 0) ra.push_back(a[static_cast<size_t>(r.OldIndex)]);
      if (r.NewIndex >= 0) rb.push_back(b[static_cast<size_t>(r.NewIndex)]);
      if (r.Kind == TDiffKind::None) EXPECT_EQ(a[static_cast<size_t>(r.OldIndex)], b[static_cast<size_t>(r.NewIndex)]);
    }
    EXPECT_EQ(ra, a);
    EXPECT_EQ(rb, b);
    // Each edit touches one line, and a Modify stands for one deletion plus one insertion, so it
    // weighs 2; for example one erase and one insert at the same place may show as a single
    // Modify, weight 2, against 2 edits.
    EXPECT_LE(d.Stats().Adds + d.Stats().Deletes + 2 * d.Stats().Modifies, edits) << round;
  }
}

TEST(CompareDialog, EqualTextsShowOnlyUnchangedRows) {
  TCompDiffDialog dlg;
  // The text ends with a line break, yet three lines give three rows, so a trailing break adds no
  // empty row.
  const QString text = QStringLiteral("[day]\r\nstatus: 1\r\ntask: 3\r\n");
  dlg.SetOldText(text);
  dlg.SetNewText(text);
  dlg.Compare();
  EXPECT_EQ(dlg.Grid()->rowCount(), 3);
  EXPECT_EQ(dlg.StatusText(0), QStringLiteral(" Matches: 3"));
  EXPECT_EQ(dlg.StatusText(1), QStringLiteral(" Modifies: 0"));
  EXPECT_EQ(dlg.StatusText(2), QStringLiteral(" Adds: 0"));
  EXPECT_EQ(dlg.StatusText(3), QStringLiteral(" Deletes: 0"));
  EXPECT_EQ(dlg.CellColor(1, 1), QColor(Qt::white));
  // With no changes the changes-only view keeps one row and the button caption switches to offer
  // the full view back.
  dlg.ToggleChangesOnly();
  EXPECT_EQ(dlg.Grid()->rowCount(), 1) << "changes only keeps row 0";
  EXPECT_EQ(dlg.ToggleButton()->text(), QStringLiteral("Show everything"));
}

TEST(CompareDialog, ChangedAndNewLinesAreColouredAndReached) {
  TCompDiffDialog dlg;
  dlg.SetOldText(QStringLiteral("name: Open\r\nstatus: 1\r\nend\r\n"));
  dlg.SetNewText(QStringLiteral("name: Open\r\nstatus: 3\r\nend\r\nextra: x\r\n"));
  dlg.Compare();
  ASSERT_EQ(dlg.Grid()->rowCount(), 4);
  EXPECT_EQ(dlg.Engine().Rows()[1].Kind, TDiffKind::Modify);
  // A modified row colours its old text column and its new text column alike, while an added row
  // gets a different colour on the new side only.
  EXPECT_EQ(dlg.CellColor(1, 1), QColor(170, 255, 170));
  EXPECT_EQ(dlg.CellColor(1, 3), QColor(170, 255, 170));
  EXPECT_EQ(dlg.CellColor(3, 3), QColor(170, 170, 255));
  EXPECT_EQ(dlg.Grid()->item(3, 0), nullptr) << "a new line has empty old columns";
  EXPECT_EQ(dlg.Grid()->item(3, 3)->text(), QStringLiteral("extra: x"));
  // Next is on while a change lies after the current row and Previous only when one lies before
  // it; reaching row 3, the last change, turns Next off.
  EXPECT_TRUE(dlg.NextButton()->isEnabled());
  EXPECT_FALSE(dlg.PrevButton()->isEnabled());
  dlg.NextChange();
  EXPECT_EQ(dlg.Grid()->currentRow(), 1);
  dlg.NextChange();
  EXPECT_EQ(dlg.Grid()->currentRow(), 3);
  EXPECT_FALSE(dlg.NextButton()->isEnabled());
  dlg.PreviousChange();
  EXPECT_EQ(dlg.Grid()->currentRow(), 1);
}

TEST(CompareDialog, AnEmptySavedTextLeavesTheButtonsOff) {
  TCompDiffDialog dlg;
  dlg.SetOldText(QString());
  dlg.SetNewText(QStringLiteral("a: 1\r\nb: 2\r\n"));
  dlg.Compare();
  // Against an empty old text both new lines appear as rows, yet both navigation buttons stay
  // disabled.
  EXPECT_EQ(dlg.Grid()->rowCount(), 2);
  EXPECT_EQ(dlg.Grid()->item(0, 3)->text(), QStringLiteral("a: 1"));
  EXPECT_FALSE(dlg.PrevButton()->isEnabled());
  EXPECT_FALSE(dlg.NextButton()->isEnabled());
}

}  // namespace
