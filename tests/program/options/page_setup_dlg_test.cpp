// The page setup dialog: its sheets for each kind of window, the rules of
// its edits, the contest column order, Cancel, OK and paging its preview.
#include "options/page_setup_dlg.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>

#include "../mapviews/wp_task_win_fixture.h"
#include "competition/cd_entry.h"
#include "competition/contest.h"
#include "competition/contest_day.h"
#include "competition/contestant.h"
#include "flightviews/flight_win.h"
#include "print_fixtures.h"
#include "widgets/print_preview.h"

using namespace print_test;
using namespace wptask_test;

namespace {

// Three nearby waypoints; the task window below uses them as the closed task 0-1-2-0, and the list
// window shows them with no task.
const std::vector<TWpDef> kPoints = {{"ALPHA", 46.00, 14.00}, {"BRAVO", 46.30, 14.40}, {"CHARLIE", 45.80, 14.50}};

class PageSetupDlg : public WpTaskWinFixture {
 protected:
  // The contest owns the day once it is added, so the raw pointer kept in day stays valid as long
  // as contest lives.
  void SetUp() override {
    WpTaskWinFixture::SetUp();
    page.Orientation = 0;
    day = new TContestDay(&contest);
    contest.AddDay(std::unique_ptr<TContestDay>(day));
    // Each of the three contestants is registered with the contest and then given an entry on the
    // day, so the contest sheet has rows to show.
    for (int i = 0; i < 3; ++i) {
      auto c = std::make_unique<TContestant>();
      TContestant* added = c.get();
      contest.Contestants().Add(std::move(c));
      day->AddEntry(std::make_unique<TcdEntry>(added));
    }
  }
  // The child widget passed in decides which kind of printout the processor makes; a fixed test
  // font keeps text widths the same on every machine.
  std::unique_ptr<TPrintProcessor> Processor(QWidget* child) {
    auto p = std::make_unique<TPrintProcessor>(page, settings, device, child);
    p->FontFamily = TestFontFamily();
    return p;
  }
  // A contest printout has no child window: ContestWindow and ContestSource select it instead,
  // here for the fixture's day without the pilots page.
  std::unique_ptr<TPrintProcessor> ContestProcessor() {
    auto p = Processor(nullptr);
    p->ContestWindow = true;
    p->ContestSource = {&contest, day, false, nullptr};
    return p;
  }
  template <typename T>
  T* Find(TPageSetupDlg& d, const char* name) {
    T* w = d.findChild<T*>(QLatin1String(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  void Type(QLineEdit* edit, const QString& text) {
    // QLineEdit::setText clears the modified flag, so the flag is set again before editingFinished
    // to make the dialog treat the text as typed by the user.
    edit->setText(text);
    edit->setModified(true);
    Q_EMIT edit->editingFinished();
  }

  QTemporaryDir dir;
  QSettings store{dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat};
  TPageSettings page;
  TFixedPrinter device{{1240, 1754, 30, 30, 150, 150}};
  TContest contest;
  TContestDay* day = nullptr;
};

}  // namespace

TEST_F(PageSetupDlg, EachKindOfWindowShowsItsSheets) {
  TFlightWin flight(nullptr, settings);
  TWpTaskWin* tasks = Open(kPoints, {{0, 1, 2, 0}}, 2, 2);
  TWpTaskWin* list = Open(kPoints, {}, 2, 1);
  auto flightP = Processor(&flight), tasksP = Processor(tasks), listP = Processor(list), contestP = ContestProcessor();
  struct TCase {
    TPrintProcessor* processor;
    QStringList sheets;
  } cases[] = {
      {flightP.get(), {"General", "Route", "Graphs", "Statistics"}},
      {contestP.get(), {"General", "Task", "Contest"}},
      {listP.get(), {"General", "Waypoint"}},
      {tasksP.get(), {"General", "Task", "Task Note"}},
  };
  // Each dialog is built and destroyed within one pass, so the sheets of one kind never carry over
  // to the next.
  for (const TCase& c : cases) {
    TPageSetupDlg d(*c.processor, settings, store);
    EXPECT_EQ(d.SheetCaptions(), c.sheets);
  }
}

TEST_F(PageSetupDlg, ARouteScaleOfTwentyThousandIsRefused) {
  TFlightWin flight(nullptr, settings);
  page.RouteFit = false;  // a fitted scale would follow the flight
  auto p = Processor(&flight);
  TPageSetupDlg d(*p, settings, store);
  auto* scale = Find<QLineEdit>(d, "RouteScaleEdit");
  EXPECT_EQ(scale->text(), QStringLiteral("500000"));
  // 20000 is refused and the edit shows the previous value again; 20001 is taken, so the lowest
  // accepted scale lies just above 20000.
  Type(scale, QStringLiteral("20000"));
  EXPECT_EQ(scale->text(), QStringLiteral("500000")) << "the previous scale comes back";
  EXPECT_EQ(page.RouteScale, 500000);
  Type(scale, QStringLiteral("20001"));
  EXPECT_EQ(page.RouteScale, 20001);
  EXPECT_FALSE(page.RouteFit);
  auto* rows = Find<QSpinBox>(d, "GraphRowSpin");
  // The spin box takes 5, but the processor refuses it, and the dialog sets the box back to the
  // stored 2 rows.
  rows->setValue(5);
  EXPECT_EQ(page.GraphRows, 2);
  EXPECT_EQ(rows->value(), 2) << "five rows snap back";
}

TEST_F(PageSetupDlg, UncheckingEveryWaypointColumnLeavesTheName) {
  TWpTaskWin* list = Open(kPoints, {}, 2, 1);
  auto p = Processor(list);
  TPageSetupDlg d(*p, settings, store);
  auto* columns = Find<QListWidget>(d, "WpListCheck");
  ASSERT_EQ(columns->count(), 10);
  // Even with all ten unchecked, the first column, the name, stays checked and the set keeps the
  // value 1.
  for (int i = 0; i < 10; ++i) columns->item(i)->setCheckState(Qt::Unchecked);
  EXPECT_EQ(page.WpListSet, 1);
  EXPECT_EQ(columns->item(0)->checkState(), Qt::Checked);
  // The waypoint header edit writes the right-hand header text.
  Type(Find<QLineEdit>(d, "EditWpHeader"), QStringLiteral("Club list"));
  EXPECT_EQ(page.HeaderRight, QStringLiteral("Club list"));
}

TEST_F(PageSetupDlg, MovingAContestColumnUpChangesThePrintedOrder) {
  auto p = ContestProcessor();
  TPageSetupDlg d(*p, settings, store);
  auto* columns = Find<QListWidget>(d, "CnList");
  ASSERT_EQ(columns->count(), 21) << "a current day lists every column";
  EXPECT_EQ(columns->item(1)->data(Qt::UserRole).toInt(), cnCid) << "the chosen columns lead in their order";
  // Moving row 1 up swaps cnCid with the leading cnRank, and the current row follows the moved
  // item.
  columns->setCurrentRow(1);
  Find<QPushButton>(d, "BtnCnUp")->click();
  EXPECT_EQ(columns->currentRow(), 0);
  ASSERT_FALSE(page.ContestDaySet.empty());
  EXPECT_EQ(page.ContestDaySet[0], cnCid);
  EXPECT_EQ(page.ContestDaySet[1], cnRank);
  // The processor reads the page's column list directly, so the new order reaches the printout
  // with no further step.
  EXPECT_EQ(p->ContestColumns()[0], cnCid);
  // Unchecking a column drops it from the printout.
  columns->item(0)->setCheckState(Qt::Unchecked);
  // With cnCid unchecked, cnRank is back at the front of the day set.
  EXPECT_EQ(page.ContestDaySet[0], cnRank);
}

TEST_F(PageSetupDlg, CancelPutsBackTheOpeningMarginsAndOkSavesThem) {
  auto p = ContestProcessor();
  {
    TPageSetupDlg d(*p, settings, store);
    auto* top = Find<QSpinBox>(d, "TopSpin");
    // The spin box counts whole millimetres and the page stores hundredths, so 25 becomes 2500.
    top->setValue(25);
    Q_EMIT top->editingFinished();
    EXPECT_EQ(page.Margins[1], 2500);
    d.reject();
  }
  EXPECT_EQ(page.Margins[1], 1000) << "also on a first change, with nothing saved";
  // Cancel writes nothing to the store, so no PageSet group appears.
  EXPECT_FALSE(store.childGroups().contains(QStringLiteral("PageSet")));
  {
    TPageSetupDlg d(*p, settings, store);
    auto* left = Find<QSpinBox>(d, "LeftSpin");
    left->setValue(15);
    Q_EMIT left->editingFinished();
    d.accept();
  }
  EXPECT_EQ(page.Margins[0], 1500);
  // accept saves the page to the store, and a fresh TPageSettings then loads it back.
  EXPECT_TRUE(store.childGroups().contains(QStringLiteral("PageSet")));
  TPageSettings stored;
  stored.Load(store);
  EXPECT_EQ(stored.Margins[0], 1500);
}

TEST_F(PageSetupDlg, PageDownOnTheLastPageShowsPageOne) {
  // With both the task sheet and the results on, the three entries fit on one results page after
  // the task sheet, which makes two pages.
  page.ContestPrintSet = (1u << pkTask) | (1u << pkResults);
  auto p = ContestProcessor();
  TPageSetupDlg d(*p, settings, store);
  auto* group = d.findChild<QWidget*>(QStringLiteral("PreviewGroup"));
  ASSERT_EQ(p->PageCount(), 2);
  // Key releases are sent to the dialog itself, which pages its preview.
  const auto key = [&d](int k) {
    QKeyEvent e(QEvent::KeyRelease, k, Qt::NoModifier);
    QApplication::sendEvent(&d, &e);
  };
  key(Qt::Key_PageDown);
  EXPECT_EQ(d.Preview()->Page(), 2);
  // Paging down from the last page wraps round to page 1, and paging up from page 1 wraps round to
  // the last.
  key(Qt::Key_PageDown);
  EXPECT_EQ(d.Preview()->Page(), 1);
  key(Qt::Key_PageUp);
  EXPECT_EQ(d.Preview()->Page(), 2);
  // The preview group's title names the current page and the page count.
  EXPECT_EQ(group->property("title").toString(), QStringLiteral("Page 2 of 2"));
}
