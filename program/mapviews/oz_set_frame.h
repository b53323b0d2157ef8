// The observation zones of a task, point by point: direction rule, radii,
// angles, altitude limit, line and moving flags and the point's place in
// the speed section, with a preview of the map around the point and the
// whole task over it. The frame edits its own copy of the task and writes
// it back only when asked.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "mapviews/map_layers.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TMapForm;
class TTask;
struct TSettingValues;

class TFrameOzSet : public QWidget {
  Q_OBJECT
 public:
  explicit TFrameOzSet(TSettingValues& settings, QWidget* parent = nullptr);
  ~TFrameOzSet() override;

  // The map window whose map the preview shows (none: the task alone). By
  // default the active window of the program's multiple-document area.
  std::function<TMapForm*()> MapWindow;

  // Copies the task (not owned; remembered for SaveTask) and shows the point.
  void LoadTask(TTask* task, int pointIndex);
  // Copies the working copy back into the loaded task; nothing before a load.
  void SaveTask();
  TTask& WorkingCopy() const noexcept { return *FTask; }
  int PointIndex() const noexcept { return FIndex; }

  // --- Preview
  // Metres across the preview's height around the current point.
  double PreviewExtentM() const;
  // The preview's transform for its size (north up, the current point in the middle).
  TMapTransformNumbers PreviewTransform(QSize size) const;
  // Draws the map (when a map window is there) and the task.
  void PaintPreview(QPainter& canvas, QSize size);
  // The default button's state after the last paint.
  void UpdateDefaultButton();

  // --- Handlers
  void OzComboChange();
  void DirectionComboChange();
  void SpeedComboChange();
  void R1EditExit();
  void R2EditExit();
  void A1EditChange();
  void A2EditChange();
  void A12EditChange();
  void EditAltExit();
  void MovePntCheckClick();
  void LineCheckClick();
  void ReduceDistCheckClick();
  void DefaultBtnClick();

  QComboBox* OzCombo = nullptr;
  QWidget* OzPb = nullptr;
  QComboBox* DirectionCombo = nullptr;
  QLineEdit* R1Edit = nullptr;
  QComboBox* A1Edit = nullptr;
  QLineEdit* R2Edit = nullptr;
  QComboBox* A2Edit = nullptr;
  QDoubleSpinBox* A12Edit = nullptr;
  QLineEdit* EditAlt = nullptr;
  QComboBox* SpeedCombo = nullptr;
  QCheckBox* MovePntCheck = nullptr;
  QCheckBox* LineCheck = nullptr;
  QCheckBox* ReduceDistCheck = nullptr;
  QPushButton* DefaultBtn = nullptr;
  QLabel* Label6 = nullptr;  // "&Radius1:"
  QLabel* Label2 = nullptr;  // "Speed section:"

 private:
  void ShowPoint();
  void FillDirectionCombo();
  void ApplyLineEnabling();
  void Repaint();
  // The role the zone lists go by: 0 start, 1 turnpoint, 2 finish.
  int CurrentRole() const;

  TSettingValues& FSettings;
  std::unique_ptr<TTask> FTask;
  TTask* FSource = nullptr;
  int FIndex = -1;
  bool FLoading = false;
  QList<QWidget*> FFullOnly;  // hidden in the paraglider layout
};
