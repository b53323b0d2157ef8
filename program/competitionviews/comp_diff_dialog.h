// "Compare changes": the saved and the current change description of a
// competition side by side, line against line, with added (blue), deleted
// (red) and modified (green) lines, the four counts, Previous and Next
// between changes and a switch that hides unchanged lines.
#pragma once

#include <QDialog>
#include <QStringList>
#include <vector>

#include "competitionviews/comp_diff.h"

class QLabel;
class QPushButton;
class QTableWidget;

class TCompDiffDialog final : public QDialog {
  Q_OBJECT
 public:
  explicit TCompDiffDialog(QWidget* parent = nullptr);

  void SetOldText(const QString& text);
  void SetNewText(const QString& text);
  // Compares and fills the grid.
  void Compare();
  void PreviousChange();
  void NextChange();
  void ToggleChangesOnly();

  // For tests and the grid's drawing.
  QTableWidget* Grid() const noexcept { return FGrid; }
  QPushButton* PrevButton() const noexcept { return FPrev; }
  QPushButton* NextButton() const noexcept { return FNext; }
  QPushButton* ToggleButton() const noexcept { return FToggle; }
  QString StatusText(int panel) const;
  const TDiff& Engine() const noexcept { return FDiff; }
  // The background of a grid cell (by the row's kind in the text columns).
  QColor CellColor(int row, int column) const;

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  void ClearSide(bool oldSide, bool newSide);
  void SelectRow(int row);

  TDiff FDiff;
  bool FChangesOnly = false;
  QStringList FOldLines, FNewLines;
  std::vector<uint32_t> FOldHashes, FNewHashes;
  QTableWidget* FGrid = nullptr;
  QPushButton* FPrev = nullptr;
  QPushButton* FNext = nullptr;
  QPushButton* FToggle = nullptr;
  QLabel* FLabelNew = nullptr;
  QLabel* FStatus[4] = {};
};
