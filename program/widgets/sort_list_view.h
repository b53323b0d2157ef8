// A report list that keeps a sort column and direction, shows the sort arrow
// in the header and, unless the owner sorts itself, orders its rows.
#pragma once

#include <QTreeWidget>
#include <functional>

class TExListView : public QTreeWidget {
  Q_OBJECT
 public:
  explicit TExListView(QWidget* parent = nullptr);

  bool ShowSortArrow() const noexcept { return FShowSortArrow; }
  // Shows the arrow and makes a header click choose the sort column.
  void SetShowSortArrow(bool show);
  bool ShowHorzScroll() const noexcept { return FShowHorzScroll; }
  void SetShowHorzScroll(bool show);

  // -1 for none.
  int SortColumn() const noexcept { return FSortColumn; }
  // The current column again (or none) reverses the direction; another column
  // becomes the sort column with direction 1 (or GetDefSortDir's) when
  // IsSortColumn lets it, else there is no sort column.
  void SetSortColumn(int column);
  // 1 ascending, -1 descending; any value <= 0 counts as descending.
  int SortDir() const noexcept { return FSortDir; }
  void SetSortDir(int dir);
  // Sets column (-1 none) and direction as they stand, without a click's
  // toggling, and shows the arrow for them.
  void SetSortState(int column, int dir);
  // Shows or hides the arrow at the sort column.
  void SetArrow(bool show);

  // Whether the view orders its rows by the sort column's text itself; owners
  // with their own order turn it off and sort in OnColumnClick.
  bool AutoSort = true;

  std::function<void(TExListView*, int column, bool& canSort)> IsSortColumn;
  std::function<void(TExListView*, int column, int& defDir)> GetDefSortDir;
  // A header click, after the sort column was chosen.
  std::function<void(TExListView*, int column)> OnColumnClick;

 private:
  void HeaderClicked(int column);
  void ApplySort();

  bool FShowSortArrow = false;
  bool FShowHorzScroll = true;
  int FSortColumn = -1;
  int FSortDir = 1;
};
