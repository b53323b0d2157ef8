// The three raster map dialogs: "Raster Maps" (the catalogue with each map's
// settings), "Map conversion" (pictures to CMR files) and "Map Editor"
// (calibration of a picture by two reference points). All work directly on
// the program's raster map container.
#pragma once

#include <QDialog>
#include <QImage>
#include <QPoint>

#include "mapdata/raster_formats.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QSettings;
class QSlider;
class QSpinBox;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class TMapContainer;
class TMapItem;
struct TSettingValues;

class TRasterMapDialog : public QDialog {
  Q_OBJECT
 public:
  TRasterMapDialog(TMapContainer& container, TSettingValues& settings, QSettings& store, QWidget* parent = nullptr);

  // The rows' maps in display order.
  QList<TMapItem*> RowMaps() const;
  void SortBy(int tag);  // as a click on the column's header
  void SelectRows(const QList<int>& rows);
  // The buttons' work, for the window and for tests.
  void AddFiles(const QStringList& files);
  void RemoveSelected();
  void ConvertSelected();
  void CalibrateSelected();

  QTreeWidget* List() const noexcept { return FList; }
  QLineEdit* CaptionEdit() const noexcept { return FCaption; }
  QPushButton* ConvertButton() const noexcept { return FConvert; }
  QPushButton* CalibrateButton() const noexcept { return FCalibrate; }
  QComboBox* GroupBox() const noexcept { return FGroup; }
  QSlider* PriorityBar() const noexcept { return FPriority; }

  void accept() override;
  void reject() override;

 private:
  void FillList();
  void UpdateRow(QTreeWidgetItem* row);
  void SelectionChanged();
  QList<QTreeWidgetItem*> SelectedRows() const;
  TMapItem* MapOf(const QTreeWidgetItem* row) const;
  void DoubleClicked(QTreeWidgetItem* row);

  TMapContainer& FContainer;
  TSettingValues& FSettings;
  QSettings& FStore;
  int FSortTag = 2;
  int FSortDir = 1;
  bool FUpdating = false;
  QTreeWidget* FList = nullptr;
  QLineEdit* FCaption = nullptr;
  QLabel* FCaptionLabel = nullptr;
  QCheckBox* FMapActive = nullptr;
  QCheckBox* FGroupActive = nullptr;
  QSlider* FPriority = nullptr;
  QComboBox* FGroup = nullptr;
  QSpinBox* FMemory = nullptr;
  QPushButton* FCalibrate = nullptr;
  QPushButton* FConvert = nullptr;
};

class TMapConvertDlg : public QDialog {
  Q_OBJECT
 public:
  TMapConvertDlg(QSettings& store, QWidget* parent = nullptr);
  // The maps to convert are the container's maps with NeedsConversion.
  void SetContainer(TMapContainer* container);
  // Converts every map (the start button's work).
  void Start();

  QStringList Errors() const;
  QString ProgressText() const;
  QLineEdit* SaveAsEdit() const noexcept { return FSaveAs; }
  QPushButton* DetailsButton() const noexcept { return FDetails; }
  bool OptionsShown() const;

  void done(int result) override;

 private:
  TMapConvOptions ReadOptions() const;
  void ShowOptions(bool show);
  void UpdateLabel();

  QSettings& FStore;
  TMapConvOptions FOptions;
  TMapContainer* FContainer = nullptr;
  int FCount = 0;
  bool FCancelled = false;
  bool FFinished = false;
  QWidget* FOptionsPanel = nullptr;
  QPushButton* FDetails = nullptr;
  QLineEdit* FSaveAs = nullptr;
  QSpinBox* FTileW = nullptr;
  QSpinBox* FTileH = nullptr;
  QSpinBox* FLayers = nullptr;
  QLineEdit* FCaption = nullptr;
  QSpinBox* FQuality = nullptr;
  QComboBox* FFormat = nullptr;
  QComboBox* FGroup = nullptr;
  QCheckBox* FDelete = nullptr;
  QProgressBar* FProgress = nullptr;
  QLabel* FLabel = nullptr;
  QTabWidget* FPages = nullptr;
  QListWidget* FErrors = nullptr;
  QPushButton* FStart = nullptr;
};

class TMapEditDlg : public QDialog {
  Q_OBJECT
 public:
  TMapEditDlg(TSettingValues& settings, QWidget* parent = nullptr);
  void SetMap(TMapItem* map);

  // A mouse button on the picture at (x, y) pixels; false when refused.
  bool Click(QPoint pos, Qt::MouseButton button);
  // The magnifier and status texts for the pointer at (x, y).
  void MoveTo(QPoint pos);
  // Reference point 1 or 2: pixel and position (rad, -16384 unset).
  void SetPoint(int which, QPoint pixel, double lonRad, double latRad);
  void Recalculate();
  void LoadPicture(const QString& file);

  QString StatusText(int panel) const;
  QImage Magnifier() const;
  QLineEdit* CoordinateEdit(int which, bool lon) const;

 private:
  void EditFinished();

  TSettingValues& FSettings;
  TMapItem* FMap = nullptr;
  QImage FPicture;
  int FX[2] = {0, 0}, FY[2] = {0, 0};
  float FLon[2] = {-16384, -16384}, FLat[2] = {-16384, -16384};
  QString FStatus[2];
  QImage FMagnified;
  class TPictureView* FView = nullptr;
  QLabel* FMagnifier = nullptr;
  QLabel* FGroupCaption[2] = {nullptr, nullptr};
  QLineEdit* FLonEdit[2] = {nullptr, nullptr};
  QLineEdit* FLatEdit[2] = {nullptr, nullptr};
  QLabel* FStatusLabel[2] = {nullptr, nullptr};
};
