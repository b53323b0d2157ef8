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

 private:
  TTask* FTask = nullptr;
  QList<QWidget*> FSpinsAndLabels;
  QLineEdit* FNameEdit = nullptr;
  QWidget* FPanelTime = nullptr;
  QCheckBox* FCheckOnEntry = nullptr;
  QCheckBox* FCheckShortest = nullptr;
  QGroupBox* FDistanceRadios = nullptr;
  QRadioButton* FRadioUseWaypoints = nullptr;
  QRadioButton* FRadioUseFixes = nullptr;
  QGroupBox* FRandomGB = nullptr;
  QCheckBox* FIsRandomCheck = nullptr;
  QSpinBox* FMaxPtsSpin = nullptr;
  QSpinBox* FBeforePtsSpin = nullptr;
  QSpinBox* FAfterPtsSpin = nullptr;
  QSpinBox* FBonusSpin = nullptr;
  QGroupBox* FGroupMissed = nullptr;
  QLineEdit* FNearDisEdit = nullptr;
  QLineEdit* FNearAltEdit = nullptr;
  QGroupBox* FGroupUncompletedLeg = nullptr;
  QRadioButton* FRadioMinNext = nullptr;
  QRadioButton* FRadioMinLast = nullptr;
  QLineEdit* FMinFinishAltEdit = nullptr;
  QLabel* FMinFinishAltLabel = nullptr;
};
