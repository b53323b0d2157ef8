// The handheld upload wizard: a map window with pages that cut a region's
// vector map, terrain, airspace, waypoints and tasks, and copy them to a
// folder on this computer, to the handheld edition (a mounted folder) or to
// a flight computer attached as a removable drive; and the browser of the
// handheld's folders.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <array>
#include <atomic>
#include <memory>

#include "devices/handheld_upload.h"
#include "core/removable_drives.h"
#include "mapviews/map_form.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;
class TCheckedComboBox;
class TAirspaceContainer;
class TVM2Container;
class TWpContainer;

class TPPcWizard : public TMapForm {
  Q_OBJECT
 public:
  // What the wizard cuts: the program's active containers (any may be null).
  struct TSources {
    TWpContainer* Waypoints = nullptr;
    TAirspaceContainer* Airspace = nullptr;
    TVM2Container* Maps = nullptr;
    // The remote list of drives (null: the system's).
    IDriveProvider* Drives = nullptr;
  };
  TPPcWizard(TSettingValues& settings, TSources sources, QWidget* parent = nullptr);
  ~TPPcWizard() override;

  // The region (rad): left, top, right, bottom; -16384 none.
  std::array<float, 4> Region() const noexcept { return FRegion; }
  // A region from the map's pixels: kept when at least 10 pixels either
  // way, else the previous one returns. True when it was kept.
  bool SetRegionFromPixels(const QRect& pixels);
  // "Map: %.0f KB, ..." of the last estimate.
  QString SizeText() const;
  // The number of vector-map tiles above which a download is refused.
  static constexpr int kMaxDownloadTiles = 10000;

  // Pages and controls (object names as their member names).
  QWidget *PageOptions, *PageDest, *PageDownloadProgress, *PageUpload;
  QLabel *LabelPageTitle, *LabelPageHelp, *LabelMemUse, *LabelErrorDestFolder, *LabelProgressMsg, *Label1;
  QPushButton *BtnBack, *BtnNext, *BtnCancel, *BtnBrowseDesktop, *BtnBrowsePocket, *ZoomInBtn, *ZoomOutBtn;
  QCheckBox *CheckIso, *CheckWrt, *CheckAlt, *CheckWpTsk, *CheckAs, *CheckSettings, *CheckContinue, *CheckAssignToAll;
  QComboBox *ComboTerrainDetails, *ComboDestDesktop, *ComboDestPocket, *ComboBase, *ComboBriskoDrive;
  TCheckedComboBox* ComboBriskoProfiles;
  QRadioButton *RadioDesktop, *RadioPocket, *RadioBrisko;
  QProgressBar *pbVecData, *ProgressBar;

  QWidget* CurrentPage() const;
  // The map page, where the region is drawn.
  QWidget* PageRegion() const noexcept { return PageRoute; }
  // The handheld answered (its folder exists): the handheld choice opens.
  void DeviceConnected();
  // The worker's report, on the main thread.
  void WizardProgress(int step, int code);
  const std::vector<TBriskoDrive>& BriskoDrives() const noexcept { return FDrives; }
  // The private folder the files are prepared in (removed with the wizard).
  const QString& PreparedFolder() const noexcept { return FTempFolder; }

 protected:
  void RtePbPaintAfter() override;
  void RtePbMouseDown(QMouseEvent* e) override;
  void RtePbMouseMove(QMouseEvent* e) override;
  void RtePbMouseUp(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  void BuildPages();
  void ShowOptions();
  void OptionsNext();
  void ShowDest();
  void DestNext();
  void ShowRegion();
  void RegionNext();
  void ShowDownload();
  void DownloadTick();
  void DownloadsDone();
  void ShowUpload();
  void Prepare();
  void ZoomToRegion(const QString& text, bool& asDistance);
  void EstimateSize();
  void CheckDesktopFolder();
  void FillProfiles();
  void ProfilesChanged();
  QRect RegionPixels() const;
  uint32_t LayerMask() const;
  std::vector<THandheldValue> HandheldSetup() const;
  void StopDownloads();
  void SetNext(const QString& text, std::function<void()> action);
  void SetBack(std::function<void()> action);
  // The drag: which edges move (bit 0 left, 1 top, 2 right, 3 bottom).
  int EdgesAt(QPoint p) const;

  TSources FSources;
  THandheldDevice FDevice;
  std::unique_ptr<THandheldUploader> FWorker;
  QString FTempFolder;
  QByteArray FAirspace;
  QString FWaypointText;
  std::vector<TBriskoDrive> FDrives;
  std::array<float, 4> FRegion;
  std::array<float, 4> FSavedRegion;
  bool FDragging = false;
  int FDragEdges = 0;
  QPoint FAnchor;
  QRect FDragRect;
  double FMapKb = 0, FAirspaceKb = 0, FWpKb = 0;
  QTimer* FTimer;
  int FTicks = 0;
  qint64 FStartMs = 0, FEndMs = 0;
  std::function<void()> FNextAction, FBackAction;
  // Download threads still running; shared with them, so a closed wizard
  // leaves them nothing to touch.
  std::shared_ptr<std::atomic<int>> FRunningDownloads;
  bool FProfileClick = false;
};

// The handheld's folders from its root "My Mobile Device".
class TBrowseCeFolder : public QDialog {
  Q_OBJECT
 public:
  explicit TBrowseCeFolder(const THandheldDevice& device, QWidget* parent = nullptr);
  void SetFolder(const QString& path);
  // Fills the tree (done by the first showing) and runs the dialog.
  bool Execute();
  // "\" and the selected node's path below the root; empty for the root.
  QString GetFolder() const;
  void Fill();
  QTreeWidget* Tree() const noexcept { return FTree; }

 private:
  void FillFolder(QTreeWidgetItem* node, const QString& devicePath);
  THandheldDevice FDevice;
  QString FPreset;
  QTreeWidget* FTree;
  bool FStop = false;
  bool FFilled = false;
};
