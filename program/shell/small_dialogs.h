// Two small dialogs of the main window's commands: the toolbar chooser and
// the zoom chooser.
#pragma once

#include <QDialog>
#include <functional>

#include "widgets/child_windows.h"
#include "shell/toolbar_states.h"

class QButtonGroup;
class QComboBox;
class QLineEdit;
class QListWidget;
class QRadioButton;
class TMapForm;

// "Customize": one check per user toolbar, each standing for that
// toolbar's wanted bit. Every change (and the closing) applies the checks and
// calls changed, which lets the main window show and hide its toolbars.
class TToolBarCustomizeDlg final : public QDialog {
  Q_OBJECT
 public:
  TToolBarCustomizeDlg(TToolbarStates& states, std::function<void()> changed, QWidget* parent = nullptr);

  // The listed toolbars, in list order.
  static const TBarItem kItems[7];
  QListWidget* CheckList() const noexcept { return FList; }

 protected:
  void done(int result) override;

 private:
  void Apply();

  TToolbarStates& FStates;
  std::function<void()> FChanged;
  QListWidget* FList;
};

// "Zoom": a zoom of the standard list, a typed one, or an earlier view of
// the active map window. After OK, ZoomText() is the zoom to apply; a chosen
// history entry has already given the map its centre and left the history.
class TZoomDialog final : public QDialog {
  Q_OBJECT
 public:
  // items and boxText: the main window's zoom box; map: the active map
  // window (null: none); its history counts on its map view only.
  TZoomDialog(const QStringList& items, const QString& boxText, TMapForm* map, QWidget* parent = nullptr);

  QString ZoomText() const { return FResult; }
  QRadioButton* CustomRadio() const noexcept { return FCustom; }
  QRadioButton* HistoryRadio() const noexcept { return FHistory; }
  QLineEdit* ZoomEdit() const noexcept { return FEdit; }
  QComboBox* HistoryCombo() const noexcept { return FHistoryCombo; }
  // The standard zoom chosen in the group; -1 none.
  int GroupIndex() const;
  void SetGroupIndex(int index);

 public Q_SLOTS:
  void accept() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  TMapForm* FMap;
  QStringList FItems;
  QButtonGroup* FGroup;
  QRadioButton* FCustom;
  QRadioButton* FHistory;
  QLineEdit* FEdit;
  QComboBox* FHistoryCombo;
  QString FResult;
};

class QComboBox;
class TPaintPic;
class TTask;
class TWpContainer;
struct TSettingValues;

// "Go to Location": re-centres a map window on a task point, a waypoint or
// typed coordinates, with a preview drawn by the window in a transform of
// its own (the window's view is never touched).
class TGotoDialog final : public QDialog, public ISmallMapDialog {
  Q_OBJECT
 public:
  // owner: the map window that moves (null: none); task: the points offered
  // first (null: none); waypoints: the container commands act on.
  TGotoDialog(TMapForm* owner, const TTask* task, const TWpContainer* waypoints, TSettingValues& settings,
              QWidget* parent = nullptr);

  QComboBox* LocBox() const noexcept { return FLocBox; }
  QLineEdit* LatEdit() const noexcept { return FLat; }
  QLineEdit* LonEdit() const noexcept { return FLon; }
  TPaintPic* Preview() const noexcept { return FPreview; }
  double SpanM() const noexcept { return FSpan; }
  double CenterLat() const noexcept { return FCenterLat; }
  double CenterLon() const noexcept { return FCenterLon; }
  void ZoomIn();
  void ZoomOut();
  // Takes the selected entry's position (the location box's exit).
  void LocBoxExit();
  void RenewSmallMap() override { PostRedraw(); }

 public Q_SLOTS:
  void accept() override;

 protected:
  bool event(QEvent* e) override;

 private:
  void CoordinateExit(bool latitude);
  void PostRedraw();
  void PaintPreview(TPaintPic* pic);

  TMapForm* FOwner;
  TSettingValues& FSettings;
  QComboBox* FLocBox;
  QLineEdit* FLat;
  QLineEdit* FLon;
  TPaintPic* FPreview;
  std::vector<std::pair<double, double>> FPlaces;  // lat, lon (rad) per entry; NaN for the separator
  double FSpan = 20000;                            // m across the preview's height
  double FCenterLat = 0, FCenterLon = 0;           // rad
  int FLastLocIndex = -1;
};
