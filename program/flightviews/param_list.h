// The flight parameter list under the views of a flight window: one row per
// flight with the values at its cursor (or, while a selection is dragged, at
// its moving end) in 28 fixed columns plus one per extension of the active
// flight. Rows are drawn in the flights' colours; rows can be dragged to
// reorder flights or to carry them into another window.
#pragma once

#include <QAbstractTableModel>
#include <QFont>
#include <QRawFont>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <functional>
#include <vector>

class QFontMetrics;
class TFlight;
struct TFlightViewState;

inline constexpr int kParamFixedColumns = 28;

// The text of a column (tag) for a flight: at its cursor fix, or at its
// second marker while selecting. Tag 0 ignores the fix.
QString ParamText(int tag, TFlight& flight, bool selecting);
// Column captions of the fixed columns by tag, translated.
QStringList ParamCaptions();
// Default widths by tag from the text widths of the list's font.
std::vector<int> ParamDefaultWidths(const QFontMetrics& fm);

class TParamListModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  // state: the window's flights (not owned, outlives the model).
  explicit TParamListModel(const TFlightViewState& state, QObject* parent = nullptr);
  // Row count and extension columns again (after the flights changed).
  void Reset();
  // All rows changed (cursor moved, active flight changed).
  void RedrawAll();
  void RedrawRow(int row);
  // While set (a selection is dragged) rows show the moving marker's fix.
  const bool* SelectingFlag = nullptr;

  TFlight* FlightAt(int row) const;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QModelIndexList& indexes) const override;
  Qt::DropActions supportedDragActions() const override { return Qt::MoveAction | Qt::CopyAction; }
  // Whether the window shows its flights' dates (they differ).
  bool MixedDates = false;

 private:
  const TFlightViewState& FState;
  int FExtColumns = 0;
  int FRows = 0;
};

class TParamListView : public QTreeView {
  Q_OBJECT
 public:
  explicit TParamListView(const TFlightViewState& state, QWidget* parent = nullptr);
  TParamListModel& Model() noexcept { return *FModel; }
  // The flights of the selected rows in row order.
  std::vector<TFlight*> SelectedFlights() const;
  // Default widths from the font (for the column dialog and the layout).
  const std::vector<int>& DefaultWidths() const noexcept { return FDefaultWidths; }
  // The height that shows every row (at least two), at most maxHeight.
  int WantedHeight(int maxHeight) const;

  // A click activates the row's flight, a double click opens its properties.
  std::function<void(int row)> OnActivate;
  std::function<void(int row)> OnProperties;
  // Rows of a parameter list dropped here: source, the row under the drop
  // point (-1 none).
  std::function<void(TParamListView* source, int targetRow)> OnRowsDropped;
  std::function<void(QWidget* list, int tag, const QPoint& globalPos)> OnHeaderMenu;

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dragMoveEvent(QDragMoveEvent* e) override;
  void dropEvent(QDropEvent* e) override;
  bool viewportEvent(QEvent* e) override;

 private:
  TParamListModel* FModel;
  std::vector<int> FDefaultWidths;
};

// Draws the first column in the flight's colour with the active flight's dot
// when the window shows more than one flight.
class TParamDelegate : public QStyledItemDelegate {
 public:
  TParamDelegate(const TFlightViewState& state, QObject* parent) : QStyledItemDelegate(parent), FState(state) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  void PaintPlainCell(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const;
  bool DrawPlainGlyphs(QPainter* p, const QFont& font, const QPointF& baseline, const QString& text,
                       int maxWidth) const;
  const TFlightViewState& FState;
  mutable QRawFont FRawFont;
  mutable QFont FRawFontOf;
};

// The tip of a row: date (when dates differ), pilot, glider type,
// registration and class; the file name when all are empty.
QString ParamInfoTip(const TFlight& flight, bool mixedDates);
