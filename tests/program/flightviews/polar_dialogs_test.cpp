// The polar list, the selection dialog and the editor.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include "core/units.h"
#include "flights/polar.h"
#include "flightviews/polar_dialog.h"
#include "flightviews/polar_list_frame.h"
#include "flightviews/polar_sel.h"
#include "find_child.h"

namespace {

// Reads through the frame's own data by row, so the name follows the list's current sort.
QString NameAt(const TFrmPolarList& f, int row) { return f.PolarListData()->GetPolar(row)->Name; }

// Linear search on the exact name; returns -1 when absent, which tests then pass on as a row.
int RowOf(const TPolarList& list, const QString& name) {
  for (int i = 0; i < list.Count(); ++i)
    if (list.GetPolar(i)->Name == name) return i;
  return -1;
}

QStringList SelectedNames(const TFrmPolarList& f) {
  QStringList names;
  for (const QModelIndex& i : Child<TPolarListView>(f, "PolarList")->selectionModel()->selectedRows()) names << NameAt(f, i.row());
  // Sorted so that comparisons don't depend on the order in which the view reports selected rows.
  names.sort();
  return names;
}

TEST(PolarList, SortingKeepsSelectionAndFocus) {
  TPolarList list;
  list.LoadBuiltIn();
  TFrmPolarList frame;
  frame.resize(400, 300);
  frame.SetPolarList(&list);
  frame.show();
  EXPECT_EQ(NameAt(frame, 0), QStringLiteral(" 15m class"));
  // Select Atos and LS 8, focus on LS 8.
  auto* sm = Child<TPolarListView>(frame, "PolarList")->selectionModel();
  const QAbstractItemModel* m = Child<TPolarListView>(frame, "PolarList")->model();
  sm->select(m->index(RowOf(list, QStringLiteral("Atos")), 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  // Setting the current index with Select also adds LS 8 to the selection, giving two selected
  // rows.
  sm->setCurrentIndex(m->index(RowOf(list, QStringLiteral("LS 8")), 0),
                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
  const QStringList selected = SelectedNames(frame);
  ASSERT_EQ(selected, (QStringList{QStringLiteral("Atos"), QStringLiteral("LS 8")}));

  // Sorting must carry the selection and the focused row to wherever the polars land.
  frame.PolarListColumnClick(2);  // "Stall speed", ascending
  EXPECT_EQ(SelectedNames(frame), selected);
  EXPECT_EQ(NameAt(frame, Child<TPolarListView>(frame, "PolarList")->currentIndex().row()), QStringLiteral("LS 8"));
  // After sorting, the focused row is scrolled into view: its rectangle overlaps the viewport.
  EXPECT_TRUE(Child<TPolarListView>(frame, "PolarList")->viewport()->rect().intersects(Child<TPolarListView>(frame, "PolarList")->visualRect(Child<TPolarListView>(frame, "PolarList")->currentIndex())));
  EXPECT_LE(list.GetPolar(0)->Vmin, list.GetPolar(list.Count() - 1)->Vmin);
  // Equal stall speeds by name, ascending, in both directions.
  auto namesAscendWithinEqualSpeeds = [&] {
    for (int i = 1; i < list.Count(); ++i)
      if (list.GetPolar(i)->Vmin == list.GetPolar(i - 1)->Vmin &&
          QString::compare(list.GetPolar(i - 1)->Name, list.GetPolar(i)->Name, Qt::CaseInsensitive) > 0)
        return false;
    return true;
  };
  EXPECT_TRUE(namesAscendWithinEqualSpeeds());
  frame.PolarListColumnClick(2);  // again: reversed
  EXPECT_GE(list.GetPolar(0)->Vmin, list.GetPolar(list.Count() - 1)->Vmin);
  EXPECT_TRUE(namesAscendWithinEqualSpeeds());
  EXPECT_EQ(Child<TPolarListView>(frame, "PolarList")->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
  EXPECT_EQ(SelectedNames(frame), selected);
  // The best glide starts descending.
  frame.PolarListColumnClick(3);
  EXPECT_GE(list.GetPolar(0)->GetMaxLD(), list.GetPolar(1)->GetMaxLD());
}

TEST(PolarList, TypingFindsTheFirstMatchingName) {
  TPolarList list;
  list.LoadBuiltIn();
  TFrmPolarList frame;
  frame.SetPolarList(&list);
  // Typing finds the first name starting with the typed letters, and selects it.
  Child<TPolarListView>(frame, "PolarList")->keyboardSearch(QStringLiteral("ls"));
  const TPolar* p = frame.SelectedPolar();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->Name, QStringLiteral("LS 1"));
  // A text no name matches gives -1.
  EXPECT_EQ(frame.PolarListDataFind(QStringLiteral("zz"), 0, true), -1);
  // Wrapping from beyond the last match comes back to the first one.
  EXPECT_EQ(frame.PolarListDataFind(QStringLiteral("ask"), RowOf(list, QStringLiteral("W.Wing Talon")), true),
            RowOf(list, QStringLiteral("ASK 13")));
  EXPECT_EQ(frame.PolarListDataFind(QStringLiteral("ask"), RowOf(list, QStringLiteral("W.Wing Talon")), false), -1);
}

TEST(PolarList, TheSameCopyReachesTheClipboardOnce) {
  TPolarList list;
  list.AddValues(QStringLiteral("Glider"), 1.5, -2.5, 1.25, 20, 30);
  TFrmPolarList frame;
  frame.SetPolarList(&list);
  frame.SelectRow(0);
  int changes = 0;
  // Counting clipboard changes between connect and disconnect shows the second identical copy does
  // not set the clipboard again.
  const auto c = QObject::connect(QApplication::clipboard(), &QClipboard::dataChanged, [&] { ++changes; });
  frame.CopySelection();
  frame.CopySelection();
  QObject::disconnect(c);
  EXPECT_EQ(changes, 1);
  // A selected polar is copied as one line of 7 tab-separated fields ending in CRLF.
  const QStringList fields = QApplication::clipboard()->text().split(u'\t');
  ASSERT_EQ(fields.size(), 7);
  EXPECT_EQ(fields[0], QStringLiteral("Glider"));
  EXPECT_TRUE(fields[6].endsWith(QStringLiteral("\r\n")));
}

// The user's units for one test.
struct TUnitScope {
  // Copies the process-wide settings at construction and writes them back in the destructor, so
  // unit changes don't leak into later tests.
  TUnitSettings saved = UnitSettings();
  ~TUnitScope() { UnitSettings() = saved; }
};

TEST(PolarEditor, ReferenceSpeedsFollowTheSpeedUnit) {
  TUnitScope scope;
  UnitSettings().UnitStrGsp = QStringLiteral("kts");
  // The speed label and its factor are set together; the dialog shows speeds with both.
  UnitSettings().UnitVal.gsp = static_cast<float>(1 / 0.5147724242);
  TPolarList list;
  list.LoadBuiltIn();
  TPolarDialog dialog(&list);
  // The three reference speeds are shown in the chosen unit, with its label and no space.
  EXPECT_EQ(dialog.EditV[0]->text(), QStringLiteral("50kts"));
  EXPECT_EQ(dialog.EditV[1]->text(), QStringLiteral("65kts"));
  EXPECT_EQ(dialog.EditV[2]->text(), QStringLiteral("80kts"));
  ASSERT_NE(dialog.EditedPolar(), nullptr);
  // The editor starts on the first polar of the list.
  EXPECT_EQ(dialog.EditedPolar()->Name, QStringLiteral(" 15m class"));
}

TEST(PolarEditor, CalculateFitsThePointsAndEditsReachThePolar) {
  TPolarList list;
  list.LoadBuiltIn();
  TPolarDialog dialog(&list);
  TPolar* p = dialog.EditedPolar();
  ASSERT_NE(p, nullptr);
  // Kept by value to compare the refitted polar with the original.
  const TPolar before = *p;
  // Name edits reach the polar at once, without Calculate or OK.
  Child<QLineEdit>(dialog, "EditGlider")->setText(QStringLiteral("Mine"));
  EXPECT_EQ(p->Name, QStringLiteral("Mine"));
  // The sinks at the three speeds as shown: the fit returns the polar.
  dialog.ButtonCalculateClick();
  // (The shown sinks are rounded to 0.01 m/s.)
  EXPECT_NEAR(p->GetSink(1, 30), before.GetSink(1, 30), 0.01);
  EXPECT_NEAR(p->GetSink(1, 40), before.GetSink(1, 40), 0.01);
  // Changing one sink and recalculating makes the new curve pass through exactly that value at its
  // reference speed.
  dialog.EditW[1]->setText(QStringLiteral("2m/s"));
  dialog.ButtonCalculateClick();
  EXPECT_NEAR(p->GetSink(1, dialog.ReferenceSpeed(1)), 2, 1e-6);
}

TEST(PolarEditor, CancelLeavesTheListAsInTheFile) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("Volantis.plr"));
  TPolarList list;
  list.AddValues(QStringLiteral("One"), 1.5, -2.5, 1.25, 20, 30);
  list.AddValues(QStringLiteral("Two"), 1.6, -2.6, 1.35, 21, 31);
  for (const bool ok : {false, true}) {
    // A zero-delay single shot runs once the modal dialog opened by Edit is in its own event loop,
    // so the lambda finds it as the active modal widget.
    QTimer::singleShot(0, [ok] {
      auto* d = qobject_cast<TPolarDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(d, nullptr);
      d->AddBtnClick();
      Child<QLineEdit>(*d, "EditGlider")->setText(QStringLiteral("Added"));
      // Row 2 is the polar just added after One and Two.
      Child<TFrmPolarList>(*d, "Frame")->SelectRow(2);
      d->EditA->setText(QStringLiteral("9"));
      // Emitting editingFinished commits the typed value as leaving the field would.
      Q_EMIT d->EditA->editingFinished();
      ok ? d->accept() : d->reject();
    });
    EXPECT_EQ(TPolarDialog::Edit(list, path, nullptr), ok);
    // The reject run comes first, so it shows both the addition and the edit of A undone, and the
    // accept run starts from the original two polars.
    if (!ok) {
      ASSERT_EQ(list.Count(), 2);
      EXPECT_EQ(list.GetPolar(0)->Name, QStringLiteral("One"));
      EXPECT_EQ(list.GetPolar(1)->A, 1.6);
    } else {
      EXPECT_EQ(list.Count(), 3);
      EXPECT_NE(RowOf(list, QStringLiteral("Added")), -1);
    }
  }
}

TEST(PolarSel, GivesTheSelectedPolar) {
  TPolarList list;
  list.LoadBuiltIn();
  TPolarSel sel(&list);
  // Nothing is selected yet, so no polar is returned.
  EXPECT_EQ(sel.GetSelectedPolar(), nullptr);
  Child<TFrmPolarList>(sel, "Frame")->SelectRow(RowOf(list, QStringLiteral("ASK 21")));
  ASSERT_NE(sel.GetSelectedPolar(), nullptr);
  EXPECT_EQ(sel.GetSelectedPolar()->Name, QStringLiteral("ASK 21"));
}

}  // namespace
