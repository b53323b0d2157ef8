// The waypoint list and the task list of a waypoint file: virtual lists
// whose rows ask the frame for their texts when drawn, sorted in the
// container by the clicked column, with the selection carried between the
// list and the waypoints' and tasks' own flags.
#pragma once

#include <QTreeWidgetItem>
#include <QWidget>
#include <functional>

#include "widgets/sort_list_view.h"

struct TSettingValues;
class QMimeData;
class TRteContainer;
class TWpContainer;

// A row that holds no texts: the owner gives them for (row, column).
class TVirtualListItem : public QTreeWidgetItem {
 public:
  using TTextOf = std::function<QString(int row, int column)>;
  TVirtualListItem(int row, const TTextOf* textOf) : QTreeWidgetItem(UserType), FRow(row), FTextOf(textOf) {}
  QVariant data(int column, int role) const override;
  int Row() const noexcept { return FRow; }

 private:
  int FRow;
  const TTextOf* FTextOf;  // the owner's, outlives the item
};

// The list of a frame: a sortable report whose rows are virtual.
class TVirtualListView : public TExListView {
  Q_OBJECT
 public:
  explicit TVirtualListView(QWidget* parent = nullptr);
  // Rows are added or removed at the end until there are count.
  void SetItemCount(int count);
  int ItemCount() const { return topLevelItemCount(); }
  bool IsSelected(int row) const;
  // Selects exactly the rows whose flag is set, in one change.
  void SelectRows(const std::function<bool(int row)>& selected);
  int FocusedRow() const;
  // The row becomes the current one without touching the selection.
  void SetFocusedRow(int row);
  // Scrolls the row into sight (nothing outside the list).
  void ScrollToRow(int row);
  int SelectedCount() const;
  // Selected rows in list order.
  std::vector<int> SelectedRows() const;
  // The incremental search of typed text; none: the view's own.
  std::function<int(const QString& text, int start, bool wrap)> OnDataFind;
  TVirtualListItem::TTextOf TextOf;
  // The format the list's drags carry (no data of their own: a drop reads
  // the source list's selection); empty: the list starts no drags.
  QString DragFormat;
  // Whether a drag from the source (the drag's own source object, null for
  // another program) may drop here, and the drop itself.
  std::function<bool(const QObject* source, const QMimeData* data)> OnDragAccept;
  std::function<void(const QObject* source, const QMimeData* data)> OnDrop;

 protected:
  void keyboardSearch(const QString& search) override;
  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dragMoveEvent(QDragMoveEvent* e) override;
  void dropEvent(QDropEvent* e) override;

 private:
  QString FSearch;
  qint64 FSearchTime = 0;
};

class TFrameWpList : public QWidget {
  Q_OBJECT
 public:
  TFrameWpList(TSettingValues& settings, QWidget* parent = nullptr);
  ~TFrameWpList() override;

  TVirtualListView* lv = nullptr;
  TWpContainer* Container() const noexcept { return FContainer; }
  void SetContainer(TWpContainer* container);
  void Refresh();
  void StoreSelection();
  void RestoreSelection();
  void SortByColumn();
  // Column of a sort kind, -1 none; sort kind of a column.
  static int ColumnOfKind(int kind) noexcept;
  static int KindOfColumn(int column) noexcept;
  // Every column sorts (the waypoints-and-tasks window's columns carry no tags).
  void SetUntagged();
  // The text of a cell, empty outside the container.
  QString ItemText(int row, int column) const;
  // The first waypoint from start on whose name begins with text (ignoring
  // case); with wrap the search goes on at 0 up to the item before start. -1 none.
  int FindItem(const QString& text, int start, bool wrap) const;

 private:
  void IsSortColumn(int column, bool& canSort) const;
  TSettingValues& FSettings;
  TWpContainer* FContainer = nullptr;
  bool FTagged = true;
};

class TFrameRteList : public QWidget {
  Q_OBJECT
 public:
  TFrameRteList(TSettingValues& settings, QWidget* parent = nullptr);

  TVirtualListView* lv = nullptr;
  TRteContainer* Container() const noexcept { return FContainer; }
  void SetContainer(TRteContainer* container);
  void Refresh();
  void StoreSelection();
  void RestoreSelection();
  void SortByColumn();
  static int ColumnOfKind(int kind) noexcept;
  static int KindOfColumn(int column) noexcept;
  QString ItemText(int row, int column) const;

 private:
  TSettingValues& FSettings;
  TRteContainer* FContainer = nullptr;
};
