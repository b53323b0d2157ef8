// The list of a flight's phases (thermals and glides): one row per phase
// from take-off to landing, sortable by any column, copyable as text, and the
// stored column layout it shares with the parameter list.
#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>
#include <QTreeView>
#include <array>
#include <functional>
#include <vector>

#include "core/setting_defaults.h"

class QHeaderView;
class TFlight;

inline constexpr int kPhaseColumns = 13;

// One phase: its fixes and the texts of the columns (0 the caption).
struct TPhaseRow {
  int First = 0, Last = 0;  // fix indexes
  std::array<QString, kPhaseColumns> Texts;
  int MiddleFix() const noexcept { return (First + Last) / 2; }
};

// Column captions by tag, translated.
QStringList PhaseCaptions();
// Designed widths by tag (px; 0 = the list's default).
std::vector<int> PhaseDesignedWidths();
// The phases of the flight between take-off and landing. The flight's cursor
// phase is used for the scan and is as before afterwards, whatever happens.
std::vector<TPhaseRow> BuildPhaseRows(TFlight& flight);
// Ascending order of two rows by a column: < 0, 0, > 0. flight: the active
// flight (times and circling flags of the rows' fixes), nullptr to compare texts.
int ComparePhaseRows(const TPhaseRow& a, const TPhaseRow& b, int column, const TFlight* flight);
// 1 ascending ("Begin", "End", "Start Alt."), -1 descending for the others.
int PhaseDefaultSortDir(int column) noexcept;
// Tab-separated text of rows: a header line with the unit of each column
// taken from the first row, then one line per row; lines end in CR LF.
QString PhaseCopyText(const QStringList& captions, const std::vector<const TPhaseRow*>& rows);

// Column layout of a list: stored widths and order (32 entries by tag).
// The phase list: a stored width of -99 or more is applied unless it lies
// between 2 and 29 (0 hides the column); else the designed width stays.
void ApplyPhaseLayout(QHeaderView& header, const std::vector<int>& designed, const TColumnInts& widths,
                      const TColumnInts& order);
// The parameter list: above 200 becomes 58; all stored widths 0 give the
// default widths; below -99 the default width.
void ApplyParamLayout(QHeaderView& header, const std::vector<int>& defaults, const TColumnInts& widths,
                      const TColumnInts& order);
// Widths (0 for hidden columns) and order of the first 32 tags, for storing.
void ReadLayout(const QHeaderView& header, TColumnInts& widths, TColumnInts& order);

class TPhaseListModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit TPhaseListModel(QObject* parent = nullptr);
  // New rows for the flight (nullptr: empty); the current order is kept.
  void Fill(TFlight* flight);
  const TPhaseRow& Row(int i) const { return FRows[static_cast<size_t>(i)]; }
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  // Orders the rows by the column, dir 1 ascending or -1 descending.
  void SortBy(int column, int dir);
  int SortColumn() const noexcept { return FSortColumn; }
  int SortDir() const noexcept { return FSortDir; }

 private:
  TFlight* FFlight = nullptr;
  std::vector<TPhaseRow> FRows;
  QStringList FCaptions;
  int FSortColumn = -1;
  int FSortDir = 1;
};

// The phase list: a header click sorts (a new column in its default
// direction, the same column reversed), Ctrl+C / Ctrl+Insert copy the
// selected rows, Enter and a double click move the cursor to the phase.
class TPhaseListView : public QTreeView {
  Q_OBJECT
 public:
  explicit TPhaseListView(QWidget* parent = nullptr);
  TPhaseListModel& Model() noexcept { return *FModel; }
  void Fill(TFlight* flight);
  // Copies the selected rows when the text differs from the last copy;
  // true when the clipboard was written.
  bool CopySelection();
  // Moves the flight's cursor to the middle fix of the current row.
  void GoToSelected();
  void SortBy(int column, int dir);
  // A right click on a header section (tag), for the column menu.
  std::function<void(QWidget* list, int tag, const QPoint& globalPos)> OnHeaderMenu;

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;

 private:
  void HeaderClicked(int column);
  TPhaseListModel* FModel;
  TFlight* FFlight = nullptr;
  QString FLastCopy;
};
