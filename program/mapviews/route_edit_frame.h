// The task as a table: one grid row per point with its name, position, leg
// distance and course (or zone radius of a paraglider task), and the
// task-wide type, start times and gates. The frame edits the task it is
// bound to in place: every accepted change goes into the task at once.
#pragma once

#include <QWidget>
#include <array>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TEnhStringGrid;
class TTask;
class TWpContainer;

class TRouteEditFrame : public QWidget {
  Q_OBJECT
 public:
  // Logical columns, mapped onto grid columns by the layout.
  enum TLogicalColumn { lcLabel, lcName, lcLat, lcLon, lcDistance, lcCourse, lcCount };

  explicit TRouteEditFrame(QWidget* parent = nullptr);

  // The waypoints the name column picks from (none: an empty pick list).
  std::function<TWpContainer*()> ActiveWps;
  // After every change made through the grid, the type list or the speed section.
  std::function<void(TRouteEditFrame*)> OnTaskChanged;
  // After the type list changed the task's options.
  std::function<void(TRouteEditFrame*)> OnTemplateChanged;

  // Binds the task (not owned; it must outlive the binding) and lays the frame out.
  void SetTask(TTask* task, bool freeEntryAllowed);
  TTask* Task() const noexcept { return FTask; }
  // Row labels, point cells and the type label again from the task.
  void RefreshGrid();
  void SetUseCodes(bool useCodes);
  // The name column's choices again from the waypoints.
  void FillPickList();
  bool FreeEntry() const noexcept { return FFreeEntry; }
  bool FreeEntryAllowed() const noexcept { return FFreeEntryAllowed; }
  // Switches free entry of coordinates (when allowed).
  void ToggleFreeEntry();
  // Grid column of a logical column.
  int GridColumn(TLogicalColumn c) const noexcept { return FCol[c]; }
  // Whether a data row is drawn shaded (fixed points of a random-order task, the multiple-start row).
  bool RowShaded(int row) const;

  // --- Handlers (public for the owners that drive them)
  void TemplateComboChange(int index);
  void NotBeforeEditKeyUp();
  void TaskTimeEditKeyUp();
  void EditGateIntervalKeyUp();
  void EditGateCountKeyUp();
  void ComboSSChange();
  // The grid changed (an edit, an insert or a delete).
  void RteGridUserChanged();
  // A pick-list entry was chosen for the current row.
  void RteGridListSelect();
  void BtnInsClick();
  void BtnDelClick();

 protected:
  void resizeEvent(QResizeEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void WriteRowLabels();
  void ClearRow(int row);
  void WritePointRow(int row, int pointIndex);
  // Latitude and longitude of the named waypoint into the row; false when none matches.
  bool CompleteRow(int row);
  void FillSpeedSectionCombos();
  void UpdateTypeLabel();
  void ApplyColumnWidths();
  void PaintPadlock(QWidget* header);
  TWpContainer* Wps() const;

  TTask* FTask = nullptr;
  bool FFreeEntryAllowed = false, FFreeEntry = false, FUseCodes = false;
  std::array<int, lcCount> FCol{0, 1, 2, 3, 4, 5};
  int FInitWidth = -1;
  bool FPainting = false;
  TEnhStringGrid* FRteGrid = nullptr;
  QComboBox* FTemplateCombo = nullptr;
  QComboBox* FComboSS = nullptr;
  QComboBox* FComboES = nullptr;
  QLineEdit* FNotBeforeEdit = nullptr;
  QLineEdit* FTaskTimeEdit = nullptr;
  QLineEdit* FEditGateInterval = nullptr;
  QLineEdit* FEditGateCount = nullptr;
  QLabel* FLabelNotBefore = nullptr;
  QLabel* FLabelTaskTime = nullptr;
  QLabel* FLabelSS = nullptr;
  QLabel* FLabelES = nullptr;
  QLabel* FLabelType = nullptr;
  QPushButton* FBtnIns = nullptr;
  QPushButton* FBtnDel = nullptr;
};

// "No start before:" and the other time fields: the whole seconds of the
// "hh:nn:ss" text, -1 when it holds no digit or does not read.
int TimeFieldSeconds(const QString& text);
// The whole number of the leading digits (0 without any).
int LeadingNumber(const QString& text);
