// The list of glider polars as a sortable report (name, wing loading, stall
// speed, best glide), used inside the polar selection and editing dialogs.
// The list holds no rows of its own: it shows the bound polar list as it is.
#pragma once

#include <QString>
#include <QTableView>
#include <QWidget>

class TPolar;
class TPolarList;
class TPolarListModel;

// The report list: Ctrl+C / Ctrl+Insert and the incremental search go to the frame.
class TPolarListView : public QTableView {
  Q_OBJECT
 public:
  using QTableView::QTableView;
  void keyboardSearch(const QString& search) override;

 Q_SIGNALS:
  void CopyRequested();
  void SearchRequested(const QString& text);

 protected:
  void keyPressEvent(QKeyEvent* e) override;
};

class TFrmPolarList : public QWidget {
  Q_OBJECT
 public:
  explicit TFrmPolarList(QWidget* parent = nullptr);

  // Binds the list (not owned), shows all its rows and sorts it by name, ascending.
  void SetPolarList(TPolarList* list);
  TPolarList* PolarListData() const noexcept { return FList; }

  // Header click: sorts by the column (Glider 1, Min.Load 3, Stall speed 2,
  // max L/D 4), the first time ascending (max L/D descending), then
  // reversing; the selection and the focused polar stay.
  void PolarListColumnClick(int column);
  // The first row from start on (wrapping when asked) whose name begins
  // with the text, case ignored; -1 when none.
  int PolarListDataFind(const QString& text, int start, bool wrap) const;
  // The selected rows as tab-separated lines onto the clipboard, unless the
  // same text was put there last.
  void CopySelection();
  const QString& LastClipboardText() const noexcept { return FClipText; }

  // The polar of the current row among the selected ones; nullptr without selection.
  TPolar* SelectedPolar() const;
  // Selects and focuses a row (nothing outside the list).
  void SelectRow(int row);
  void ClearSelection();
  void RefreshPolar(const TPolar* polar);
  void RefreshAll();

 Q_SIGNALS:
  // A row became the current one.
  void PolarSelected(TPolar* polar);
  // Enter or a double click on a row.
  void PolarActivated();

 private:
  // One line of a polar as the list shows it: name, loading, stall speed, best glide.
  QStringList RowTexts(const TPolar& p) const;

  TPolarList* FList = nullptr;
  TPolarListModel* FModel = nullptr;
  int FSortColumn = 0;
  QString FClipText;
  friend class TPolarListModel;
  TPolarListView* FPolarList = nullptr;
};
