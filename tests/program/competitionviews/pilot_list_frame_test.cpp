// The pilot list frame (sorting, type-ahead, copying), the pilot selection
// window and the program-wide list with its save at shutdown.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include "competitionviews/pilot_list_frame.h"
#include "core/app_paths.h"

namespace {

// Sends a press and then a release through sendEvent, which delivers each event at once, so the
// widget has handled the key by the time this returns and no event loop is needed.
void KeyClick(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QKeyEvent press(QEvent::KeyPress, key, mods);
  QApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, key, mods);
  QApplication::sendEvent(w, &release);
}

// Every pilot gets the model type LS4, so the copied text and the rows differ only in names, birth
// date and handicap. Ownership of the pilot moves into the list.
void Add(TPilotList& list, const QString& given, const QString& last, double handicap) {
  auto p = std::make_unique<TPilotGlider>();
  p->GivenName = given;
  p->LastName = last;
  p->Glider->Handicap = handicap;
  p->Glider->ModelType = QStringLiteral("LS4");
  list.AddUnique(std::move(p));
}

// Carl Adams, Ann Berg, Bea Berger, Dan Eck: sorted by last name on binding.
void Fill(TPilotList& list) {
  // The pilots are added out of order so that the last-name sort on binding is visible. Berg's
  // 100.0004 next to Eck's 100 sets up the handicap tie tested below.
  Add(list, QStringLiteral("Dan"), QStringLiteral("Eck"), 100);
  Add(list, QStringLiteral("Ann"), QStringLiteral("Berg"), 100.0004);
  Add(list, QStringLiteral("Bea"), QStringLiteral("Berger"), 98);
  Add(list, QStringLiteral("Carl"), QStringLiteral("Adams"), 107.5);
}

// Reads column 1 of every model row, top to bottom, so the result is the pilots' order as the view
// shows it.
QStringList Rows(const TFrmPilotList& frame) {
  QStringList rows;
  for (int r = 0; r < frame.PltList->model()->rowCount(); ++r)
    rows << frame.PltList->model()->index(r, 1).data().toString();
  return rows;
}

// Clears the old selection, then selects each listed row as a whole row through its column 0
// index. The current index is left where it was.
void SelectRows(TFrmPilotList& frame, std::initializer_list<int> rows) {
  auto* sm = frame.PltList->selectionModel();
  sm->clearSelection();
  for (int r : rows)
    sm->select(frame.PltList->model()->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

}  // namespace

TEST(PilotListFrame, ColumnsSortingAndSelectionFollowsThePilots) {
  TPilotList list;
  Fill(list);
  TFrmPilotList frame;
  frame.SetPilotList(&list);
  QAbstractItemModel* m = frame.PltList->model();
  ASSERT_EQ(m->columnCount(), 9);
  EXPECT_EQ(m->headerData(1, Qt::Horizontal).toString(), QStringLiteral("fName"));
  EXPECT_EQ(m->headerData(5, Qt::Horizontal).toString(), QStringLiteral("HCap"));
  EXPECT_EQ(Rows(frame), (QStringList{QStringLiteral("Adams"), QStringLiteral("Berg"), QStringLiteral("Berger"),
                                      QStringLiteral("Eck")}));
  EXPECT_EQ(frame.PltList->header()->sortIndicatorSection(), 1);
  // The handicap cell uses the current locale's shortest form, so the expected text is built the
  // same way rather than hard-coded.
  EXPECT_EQ(m->index(0, 5).data().toString(), QLocale().toString(107.5, 'g', QLocale::FloatingPointShortest));

  SelectRows(frame, {1});  // Berg
  // Sets the current index without changing the selection, so the test can check that both the
  // current row and the selection follow Berg after the sort.
  frame.PltList->selectionModel()->setCurrentIndex(m->index(1, 0), QItemSelectionModel::NoUpdate);
  // The handicap column: 100 and 100.0004 are equal and fall to the last name.
  frame.PltList->header()->sectionClicked(5);
  EXPECT_EQ(Rows(frame), (QStringList{QStringLiteral("Berger"), QStringLiteral("Berg"), QStringLiteral("Eck"),
                                      QStringLiteral("Adams")}));
  EXPECT_EQ(frame.CurrentRow(), 1);
  EXPECT_EQ(frame.PltList->selectionModel()->selectedRows().size(), 1);
  EXPECT_TRUE(frame.PltList->selectionModel()->isRowSelected(1));
  // Clicked again: descending.
  frame.PltList->header()->sectionClicked(5);
  // Descending reverses the handicap order, but the tie between Berg and Eck still falls to the
  // last name in ascending order.
  EXPECT_EQ(Rows(frame), (QStringList{QStringLiteral("Adams"), QStringLiteral("Berg"), QStringLiteral("Eck"),
                                      QStringLiteral("Berger")}));
  EXPECT_EQ(frame.PltList->header()->sortIndicatorOrder(), Qt::DescendingOrder);
}

TEST(PilotListFrame, TypeAheadByLastName) {
  TPilotList list;
  Fill(list);
  TFrmPilotList frame;
  frame.SetPilotList(&list);  // Adams, Berg, Berger, Eck
  // Each case is text, start row, wrap flag and expected row. The match is a case-insensitive
  // prefix of the last name, and the start row itself counts: "BERG" from row 2 finds Berger. "ad"
  // from row 2 finds Adams only when wrapping is allowed, and empty text finds nothing.
  struct TCase {
    const char* text;
    int start;
    bool wrap;
    int row;
  } cases[] = {
      {"ber", 0, true, 1}, {"BERG", 2, true, 2}, {"ad", 2, true, 0}, {"ad", 2, false, -1},
      {"zz", 0, true, -1}, {"e", 3, false, 3}, {"", 0, true, -1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(frame.FindPilot(QString::fromLatin1(c.text), c.start, c.wrap), c.row);
  }
  // The view's keyboard search uses the same lookup and moves the current row to Eck. A text with
  // no match leaves the current row in place.
  frame.PltList->keyboardSearch(QStringLiteral("ec"));
  EXPECT_EQ(frame.CurrentRow(), 3);
  frame.PltList->keyboardSearch(QStringLiteral("zz"));
  EXPECT_EQ(frame.CurrentRow(), 3) << "no match moves nothing";
}

TEST(PilotListFrame, CtrlCCopiesEightTabFieldsPerSelectedRowOnce) {
  TPilotList list;
  Fill(list);
  TFrmPilotList frame;
  frame.SetPilotList(&list);
  list.GetPilot(0)->BirthDate = 26356;
  list.GetPilot(0)->Country = QStringLiteral("FR");  // not copied
  // Rows 3 and 0 are selected in that order, yet the expected text lists Adams before Eck, so the
  // copy follows view order rather than selection order.
  SelectRows(frame, {3, 0});
  // Each row gives eight tab-separated fields: given name, last name, birth date in the locale's
  // short format, model and handicap, then three empty fields, each ended by CR LF. Dan has no
  // birth date, so his third field is empty.
  const QString expected =
      QStringLiteral("Carl\tAdams\t%1\tLS4\t%2\t\t\t\r\nDan\tEck\t\tLS4\t100\t\t\t\r\n")
          .arg(QLocale().toString(QDate(1972, 2, 27), QLocale::ShortFormat),
               QLocale().toString(107.5, 'g', QLocale::FloatingPointShortest));
  EXPECT_EQ(frame.SelectedText(), expected);
  for (const QString& line : frame.SelectedText().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
    EXPECT_EQ(line.split(QLatin1Char('\t')).size(), 8);

  QClipboard* clip = QApplication::clipboard();
  int changes = 0;
  QObject::connect(clip, &QClipboard::dataChanged, [&changes] { ++changes; });
  KeyClick(frame.PltList, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(clip->text(), expected);
  const int afterFirst = changes;
  EXPECT_GE(afterFirst, 1);
  // Ctrl+Insert with an unchanged selection must not emit dataChanged again, which shows the copy
  // skips text the clipboard already holds.
  KeyClick(frame.PltList, Qt::Key_Insert, Qt::ControlModifier);
  EXPECT_EQ(changes, afterFirst) << "the same text is not put again";
  SelectRows(frame, {1});
  KeyClick(frame.PltList, Qt::Key_C, Qt::ControlModifier);
  EXPECT_TRUE(clip->text().startsWith(QStringLiteral("Ann\tBerg\t")));
}

TEST(PilotSelection, EnterPicksTheSelectedPilotOrNoneEscapeCancels) {
  TPilotList list;
  Fill(list);
  {
    TPilotSel sel(nullptr, &list);
    EXPECT_EQ(sel.windowTitle(), QStringLiteral("Pilot list"));
    // The zero-delay timer runs the key press inside exec's event loop once the dialog is running.
    // Pressing Return with no selection still accepts, but yields no pilot.
    QTimer::singleShot(0, &sel, [&sel] { KeyClick(sel.FrmPilotList->PltList, Qt::Key_Return); });
    EXPECT_EQ(sel.exec(), QDialog::Accepted);
    EXPECT_EQ(sel.GetSelectedPilot(), nullptr);
  }
  {
    TPilotSel sel(nullptr, &list);
    QTimer::singleShot(0, &sel, [&sel] {
      // Row 2 is Berger in the sorted order, and either Return or Enter accepts it.
      SelectRows(*sel.FrmPilotList, {2});
      KeyClick(sel.FrmPilotList->PltList, Qt::Key_Enter);
    });
    EXPECT_EQ(sel.exec(), QDialog::Accepted);
    ASSERT_NE(sel.GetSelectedPilot(), nullptr);
    EXPECT_EQ(sel.GetSelectedPilot()->LastName, QStringLiteral("Berger"));
  }
  {
    TPilotSel sel(nullptr, &list);
    QTimer::singleShot(0, &sel, [&sel] {
      SelectRows(*sel.FrmPilotList, {2});
      // Escape rejects the dialog even though a pilot is selected.
      KeyClick(sel.FrmPilotList->PltList, Qt::Key_Escape);
    });
    EXPECT_EQ(sel.exec(), QDialog::Rejected);
  }
}

TEST(PilotSelection, ProgramListIsMadeOnFirstUseAndSavedOnlyThen) {
  QTemporaryDir dir;
  // The data root points at a temporary folder so the pilots file written here stays out of the
  // real data. FreePilotList drops any program-wide list left behind by an earlier test.
  SetDataRootOverride(dir.path());
  FreePilotList();
  const QString path = GetPilotsFilePath();
  EXPECT_FALSE(PilotListCreated());
  // Saving before the list was ever made reports success and creates no file.
  EXPECT_TRUE(SavePilotListIfCreated());
  EXPECT_FALSE(QFile::exists(path)) << "a list never used writes nothing";

  {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file must exist before the first GetPilotList so that the list is loaded from it.
    f.write("\"Zoe\",\"Zed\",*\r\n\"Al\",\"Abt\",*\r\n");
  }
  TPilotList& list = GetPilotList();
  EXPECT_TRUE(PilotListCreated());
  EXPECT_EQ(&GetPilotList(), &list);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.GetPilot(0)->LastName, QStringLiteral("Abt")) << "sorted by last name";
  // The list is re-sorted by given name before saving. The reloaded list is still expected by last
  // name (Abt, Mid, Zed), matching the last-name order seen on loading.
  list.Sort(pskGivenName, -1);
  Add(list, QStringLiteral("Mo"), QStringLiteral("Mid"), 100);
  ASSERT_TRUE(SavePilotListIfCreated());
  TPilotList back;
  back.LoadFromFile(path);
  ASSERT_EQ(back.Count(), 3);
  EXPECT_EQ(back.GetPilot(0)->LastName, QStringLiteral("Abt"));
  EXPECT_EQ(back.GetPilot(2)->LastName, QStringLiteral("Zed"));
  // Both calls reset the program-wide state so that later tests start without a list and with the
  // normal data root.
  FreePilotList();
  SetDataRootOverride(QString());
}

TEST(PilotDialog, EditAddAndRemoveChangeTheListAtOnce) {
  TPilotList list;
  Fill(list);
  {
    // Without an editor callback the dialog offers only Remove.
    TPilotDialog plain(nullptr, &list);
    EXPECT_EQ(plain.windowTitle(), QStringLiteral("Pilots"));
    EXPECT_EQ(plain.findChild<QPushButton*>(QStringLiteral("BtnEdit")), nullptr) << "no editor yet";
    EXPECT_EQ(plain.findChild<QPushButton*>(QStringLiteral("BtnAdd")), nullptr);
    EXPECT_NE(plain.findChild<QPushButton*>(QStringLiteral("BtnRemove")), nullptr);
  }
  bool answer = true;
  QString given = QStringLiteral("Eve");
  // The editor callback stands in for the pilot editor. It sets the given name, gives a new,
  // nameless pilot the last name "New", and its return value decides whether the edit counts.
  TPilotDialog dialog(nullptr, &list, [&](QWidget*, TPilotGlider& p) {
    p.GivenName = given;
    if (p.LastName.isEmpty()) p.LastName = QStringLiteral("New");
    return answer;
  });
  TFrmPilotList& frame = *dialog.FrmPilotList;  // Adams, Berg, Berger, Eck
  frame.PltList->setCurrentIndex(frame.PltList->model()->index(1, 0));
  // Return on row 1 (Berg) edits that pilot in place, and the view shows the new given name in
  // column 0 at once.
  KeyClick(frame.PltList, Qt::Key_Return);
  EXPECT_EQ(list.GetPilot(1)->GivenName, QStringLiteral("Eve"));
  EXPECT_EQ(frame.PltList->model()->index(1, 0).data().toString(), QStringLiteral("Eve"));

  dialog.findChild<QPushButton*>(QStringLiteral("BtnAdd"))->click();
  EXPECT_EQ(list.Count(), 5);
  // Insert adds "Eve New" again, but the count stays 5 because a pilot with the same names is not
  // added twice.
  KeyClick(frame.PltList, Qt::Key_Insert);  // the same pilot again
  EXPECT_EQ(list.Count(), 5);
  answer = false;
  given = QStringLiteral("Other");
  dialog.AddPilot();
  EXPECT_EQ(list.Count(), 5) << "cancelled";

  SelectRows(frame, {0, 2});
  // Delete removes the selected Adams and Berger, leaving Berg, Eck and the new pilot.
  KeyClick(frame.PltList, Qt::Key_Delete);
  EXPECT_EQ(Rows(frame), (QStringList{QStringLiteral("Berg"), QStringLiteral("Eck"), QStringLiteral("New")}));
}
