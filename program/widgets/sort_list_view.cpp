/*
 * Keeps its own sort column and direction instead of the tree widget's built-in sorting. Header
 * clicks reach SetSortColumn only while the arrow is shown; SetSortColumn asks IsSortColumn and
 * GetDefSortDir, redraws the indicator through SetArrow and orders rows through ApplySort when
 * AutoSort is on. SetSortState changes the state without sorting.
 */
#include "widgets/sort_list_view.h"

#include <QHeaderView>

TExListView::TExListView(QWidget* parent) : QTreeWidget(parent) {
  setRootIsDecorated(false);
  setUniformRowHeights(true);
  setAllColumnsShowFocus(true);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSortingEnabled(false);  // the order follows SortColumn and SortDir only
  header()->setSectionsClickable(true);
  header()->setSortIndicatorShown(false);
  connect(header(), &QHeaderView::sectionClicked, this, &TExListView::HeaderClicked);
}

void TExListView::SetShowSortArrow(bool show) {
  FShowSortArrow = show;
  SetArrow(show);
}

void TExListView::SetShowHorzScroll(bool show) {
  FShowHorzScroll = show;
  setHorizontalScrollBarPolicy(show ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

void TExListView::HeaderClicked(int column) {
  if (FShowSortArrow) SetSortColumn(column);
  if (OnColumnClick) OnColumnClick(this, column);
}

void TExListView::SetSortColumn(int column) {
  // An out-of-range column counts as none and so only reverses the direction.
  if (column < -1 || column >= columnCount()) column = -1;
  // FSortDir 1 becomes -1; 0 or any negative value becomes 1.
  if (column == FSortColumn || column == -1) {
    FSortDir = FSortDir > 0 ? -1 : 1;
  } else {
    // The old arrow is hidden before the callbacks run.
    SetArrow(false);
    bool canSort = true;
    if (IsSortColumn) IsSortColumn(this, column, canSort);
    if (canSort) {
      FSortColumn = column;
      FSortDir = 1;
      if (GetDefSortDir) GetDefSortDir(this, column, FSortDir);
    } else {
      // A refused column clears the sort column, so SetArrow hides the arrow and ApplySort does
      // nothing.
      FSortColumn = -1;
    }
  }
  SetArrow(true);
  ApplySort();
}

void TExListView::SetSortDir(int dir) {
  FSortDir = dir;
  SetArrow(true);
  ApplySort();
}

void TExListView::SetSortState(int column, int dir) {
  FSortColumn = column >= 0 && column < columnCount() ? column : -1;
  FSortDir = dir;
  SetArrow(true);
}

void TExListView::SetArrow(bool show) {
  const bool visible = show && FShowSortArrow && FSortColumn >= 0;
  header()->setSortIndicatorShown(visible);
  if (visible) header()->setSortIndicator(FSortColumn, FSortDir <= 0 ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void TExListView::ApplySort() {
  // With AutoSort off the owner orders rows; the state and arrow still change.
  if (!AutoSort || FSortColumn < 0) return;
  sortItems(FSortColumn, FSortDir <= 0 ? Qt::DescendingOrder : Qt::AscendingOrder);
}
