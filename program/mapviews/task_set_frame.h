// The rule options of a task and its name: start on entry, paraglider
// optimisation, random order with its limits and bonus, how distances count,
// the tolerances for missed zones and the uncompleted leg. The frame keeps
// no copy: it reads from and writes into the task it is bound to.
#pragma once

#include <QWidget>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;
class TTask;

class TTaskSet : public QWidget {
  Q_OBJECT
 public:
  explicit TTaskSet(QWidget* parent = nullptr);

  // Binds the task (not owned) and shows its values; nullptr changes nothing.
  void LoadTask(TTask* task);
  // Writes the controls into the bound task; nothing without one.
  void SaveTask();
  TTask* Task() const noexcept { return FTask; }

  // Handlers.
  void CheckShortestClick();
  // The enabling rules and the spins' limits.
  void DoChange();

  QLineEdit* NameEdit = nullptr;
  QWidget* PanelTime = nullptr;
  QCheckBox* CheckOnEntry = nullptr;
  QCheckBox* CheckShortest = nullptr;
  QGroupBox* DistanceRadios = nullptr;
  QRadioButton* RadioUseWaypoints = nullptr;
  QRadioButton* RadioUseFixes = nullptr;
  QGroupBox* RandomGB = nullptr;
  QCheckBox* IsRandomCheck = nullptr;
  QSpinBox* MaxPtsSpin = nullptr;
  QSpinBox* BeforePtsSpin = nullptr;
  QSpinBox* AfterPtsSpin = nullptr;
  QSpinBox* BonusSpin = nullptr;
  QGroupBox* GroupMissed = nullptr;
  QLineEdit* NearDisEdit = nullptr;
  QLineEdit* NearAltEdit = nullptr;
  QGroupBox* GroupUncompletedLeg = nullptr;
  QRadioButton* RadioMinNext = nullptr;
  QRadioButton* RadioMinLast = nullptr;
  QLineEdit* MinFinishAltEdit = nullptr;
  QLabel* MinFinishAltLabel = nullptr;

 private:
  TTask* FTask = nullptr;
  QList<QWidget*> FSpinsAndLabels;
};
