/*
 * Checks TExListView's header-click sorting. A click asks IsSortColumn whether the column may
 * sort, takes the first direction from GetDefSortDir and flips it on repeated clicks, then sets
 * the sort column before OnColumnClick runs. Sorting and the header arrow happen only while
 * SetShowSortArrow is on, and rows are reordered only with AutoSort. The fixture holds three rows
 * deliberately out of order.
 */
#include "widgets/sort_list_view.h"

#include <gtest/gtest.h>

#include <QHeaderView>

namespace {

class ExListViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    View.setColumnCount(2);
    View.setHeaderLabels({"Name", "Points"});
    for (const auto& [name, points] : std::vector<std::pair<QString, QString>>{
             {"Bergen", "3"}, {"Aachen", "1"}, {"Celle", "2"}})
      new QTreeWidgetItem(&View, QStringList{name, points});
    View.SetShowSortArrow(true);
  }
  QStringList Column(int c) const {
    QStringList out;
    for (int i = 0; i < View.topLevelItemCount(); ++i) out << View.topLevelItem(i)->text(c);
    return out;
  }
  // Emits the header signal directly, as a real click would.
  void ClickHeader(int column) { Q_EMIT View.header()->sectionClicked(column); }

  TExListView View;
};

TEST_F(ExListViewTest, TwoHeaderClicksSortAscendingThenDescending) {
  std::vector<int> clicked;
  View.OnColumnClick = [&](TExListView* v, int c) {
    clicked.push_back(c);
    // The sort column is already set when the owner hears of the click.
    EXPECT_EQ(v->SortColumn(), c);  // chosen before the owner hears of it
  };
  ClickHeader(0);
  EXPECT_EQ(View.SortColumn(), 0);
  EXPECT_EQ(View.SortDir(), 1);
  EXPECT_EQ(Column(0), (QStringList{"Aachen", "Bergen", "Celle"}));
  EXPECT_TRUE(View.header()->isSortIndicatorShown());
  EXPECT_EQ(View.header()->sortIndicatorOrder(), Qt::AscendingOrder);
  ClickHeader(0);
  // A second click on the same column turns 1 into -1, descending.
  EXPECT_EQ(View.SortDir(), -1);
  EXPECT_EQ(Column(0), (QStringList{"Celle", "Bergen", "Aachen"}));
  EXPECT_EQ(View.header()->sortIndicatorOrder(), Qt::DescendingOrder);
  ClickHeader(1);
  EXPECT_EQ(View.SortColumn(), 1);
  // A new column starts ascending again. Points compare as text, which for single digits matches
  // number order.
  EXPECT_EQ(View.SortDir(), 1);
  EXPECT_EQ(Column(1), (QStringList{"1", "2", "3"}));
  EXPECT_EQ(clicked, (std::vector<int>{0, 0, 1}));
}

TEST_F(ExListViewTest, OwnerChoosesColumnsAndFirstDirection) {
  View.IsSortColumn = [](TExListView*, int c, bool& can) { can = c != 1; };
  // The first click on any column now sorts descending.
  View.GetDefSortDir = [](TExListView*, int, int& dir) { dir = -1; };
  ClickHeader(0);
  EXPECT_EQ(View.SortColumn(), 0);
  EXPECT_EQ(View.SortDir(), -1);
  EXPECT_EQ(Column(0), (QStringList{"Celle", "Bergen", "Aachen"}));
  ClickHeader(1);  // refused: no sort column, no arrow
  // The refused column clears the sort column and hides the arrow.
  EXPECT_EQ(View.SortColumn(), -1);
  EXPECT_FALSE(View.header()->isSortIndicatorShown());
}

TEST_F(ExListViewTest, WithoutTheArrowClicksDoNotSort) {
  // With the arrow off, a click still reaches OnColumnClick but changes no sort state.
  View.SetShowSortArrow(false);
  int clicks = 0;
  View.OnColumnClick = [&](TExListView*, int) { ++clicks; };
  ClickHeader(0);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(View.SortColumn(), -1);
  EXPECT_EQ(Column(0), (QStringList{"Bergen", "Aachen", "Celle"}));
  // AutoSort off: the column is chosen but the rows stay as they are.
  View.AutoSort = false;
  View.SetShowSortArrow(true);
  ClickHeader(0);
  EXPECT_EQ(View.SortColumn(), 0);
  EXPECT_EQ(Column(0), (QStringList{"Bergen", "Aachen", "Celle"}));  // the owner sorts
}

}  // namespace
