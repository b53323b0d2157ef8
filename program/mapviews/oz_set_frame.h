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
  // The zone picture drawn again (its task changed outside the frame).
  void RepaintZone();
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
  QComboBox* FOzCombo = nullptr;
  QWidget* FOzPb = nullptr;
  QComboBox* FDirectionCombo = nullptr;
  QLineEdit* FR1Edit = nullptr;
  QComboBox* FA1Edit = nullptr;
  QLineEdit* FR2Edit = nullptr;
  QComboBox* FA2Edit = nullptr;
  QDoubleSpinBox* FA12Edit = nullptr;
  QLineEdit* FEditAlt = nullptr;
  QComboBox* FSpeedCombo = nullptr;
  QCheckBox* FMovePntCheck = nullptr;
  QCheckBox* FLineCheck = nullptr;
  QCheckBox* FReduceDistCheck = nullptr;
  QPushButton* FDefaultBtn = nullptr;
  QLabel* FLabel6 = nullptr; // "&Radius1:"
  QLabel* FLabel2 = nullptr; // "Speed section:"
};
