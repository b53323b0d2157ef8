// The default observation zones of new tasks: the settings' default scheme
// edited kind by kind (start, turn point, finish), the user's named schemes,
// and a sample task of four points drawn with the zones; a click on a zone
// picks its kind. Every edit writes the scheme at once and emits Changed.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "core/obs_zone_scheme.h"
#include "planning/obs_zone_scheme.h"
#include "planning/task.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
struct TSettingValues;

class TObsZonePage : public QWidget {
  Q_OBJECT
 public:
  // settings: the scheme and units; store: where the named schemes live.
  TObsZonePage(TSettingValues& settings, IObsZoneSchemeStore& store, QWidget* parent = nullptr);
  ~TObsZonePage() override;

  QComboBox *SchemeCombo = nullptr, *TypeCombo = nullptr, *DirectionCombo = nullptr;
  QPushButton *SaveBtn = nullptr, *DeleteBtn = nullptr;
  QLineEdit *R1Edit = nullptr, *R2Edit = nullptr, *EditAlt = nullptr;
  QSpinBox *A1Edit = nullptr, *A2Edit = nullptr, *A12Edit = nullptr;
  QLabel* A12Label = nullptr;
  QCheckBox *LineCheck = nullptr, *MovePntCheck = nullptr, *ReduceDistCheck = nullptr, *ShortestRouteCheck = nullptr;
  QWidget* TaskPic = nullptr;

  // Asks the name to save the scheme under (default: the name dialog); false: cancelled.
  std::function<bool(const QStringList& names, QString& name)> AskName;

  // The page came to the front: "Waypoint" is shown.
  void PageShow();
  void TypeComboChange();
  void R1EditExit();
  void R2EditExit();
  void DirectionComboChange();
  void SchemeComboChange();
  void SaveBtnClick();
  void DeleteBtnClick();
  // A click at pixel (x, y) of the picture picks the kind of the zone there.
  void TaskPicMouseDown(int x, int y);
  // The sample task laid out for a picture of w x h pixels; its leg length (m).
  double Layout(int w, int h);
  const TTask& SampleTask() const noexcept { return FTask; }
  // The picture transform: pixel x = lon * kx + nx, y = lat * ky + ny (radians).
  double Kx = 0, Ky = 0, Nx = 0, Ny = 0;

 Q_SIGNALS:
  void Changed();

 private:
  class TPicture;
  void FillSchemes();
  void Edited(bool reduceEdited = false);
  TObsZoneScheme& Scheme();
  void PaintPicture(QPainter& painter, int w, int h);

  TSettingValues& FSettings;
  IObsZoneSchemeStore& FStore;
  TObsZoneSchemes FSchemes;
  TTask FTask;
  int FKind = -1;
  bool FBusy = false;
};
