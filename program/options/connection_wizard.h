// The connection wizard: choose a recorder driver, interface and parameter,
// tick the actions, and step through them. Every driver call but loading
// and the capability questions runs on the device worker; results come back
// as queued calls. Flights download into a folder; a file that arrives
// without a security record is completed on the declaration page and signed.
// Waypoints and tasks always pass through the device's own containers:
// downloads go on to the program's active waypoint file or a file, uploads
// come from either and are checked against the recorder's limits.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <vector>

#include "devices/device_interface.h"
#include "devices/igc_signature.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QRadioButton;
class QPushButton;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;
class TDeviceWorker;
class TFrameRteList;
class TFrameWpList;
class TRouteEditFrame;
class TTask;
class TWpContainer;
class IMainWindow;
struct TSettingValues;

class TWizardDialog : public QDialog {
  Q_OBJECT
 public:
  // drivers: the usable drivers (the driver folders' by default).
  TWizardDialog(TSettingValues& settings, IMainWindow* main, int startMode, std::vector<TDlItem> drivers,
                QWidget* parent = nullptr);
  ~TWizardDialog() override;

  // The pilot list button of the declaration page: fills the fields (false: nothing picked).
  static std::function<bool(QWidget* parent, TDeclarationFields& fields)>& PilotPicker();
  // The waypoint file downloads go to and uploads come from (the main
  // window's waypoints without it), and the refresh of its open lists.
  static std::function<TWpContainer*()>& ActiveWps();
  static std::function<void()>& RefreshWpTaskLists();
  // The save dialog of waypoint downloads: the chosen name and format code
  // (false: cancelled). Tests replace it.
  static std::function<bool(QWidget* parent, QString& fileName, int& code)>& SaveWpDialog();

  QWidget *PageOne, *PageFlight, *PageDownload, *PageDecl, *PageWpts, *PageRtes, *PageSelect;
  QLabel *LabelPageTitle, *LabelPageHelp, *LabelDev, *LabelSn, *LabelProgressMsg, *PanelUpWpts, *PanelUpRtes;
  QPushButton *BtnBack, *BtnNext, *BtnCancel, *BtnBrowseFltDir, *BtnPilots, *BtnTask, *BtnBrowse;
  QComboBox *ComboDevices, *ComboIntf, *ComboParam, *ComboSaveFlights, *ComboClass, *ComboWpFile;
  TFrameWpList* WpList;
  TFrameRteList* RteList;
  TRouteEditFrame* FrmDeclTask;
  QCheckBox *CheckWptsAppend, *CheckUseCode, *CheckUseCodeRte, *CheckUseCodeDecl;
  QRadioButton *CheckDatabase, *CheckFile;
  QListWidget* ListTasks;
  QTreeWidget* FlightList;
  QCheckBox *CheckDeleteFlights, *CheckOpenFlight, *CheckSecureMode;
  QProgressBar* ProgressBar;
  QLineEdit *NameEdit, *SurnameEdit, *EditGlider, *EditReg, *EditID;

  QWidget* CurrentPage() const;
  TDeviceInterface& Device() noexcept { return FDevice; }
  int NextAction() const noexcept { return FNextAction; }
  int CurrentMode() const noexcept { return FCurrentMode; }
  TTask& DeclarationTask() noexcept { return *FDeclTask; }
  // The Task button: the task picked from the active file's tasks.
  void PickDeclarationTask();

  // Queued from the worker.
  void WmDeviceResult(int32_t result, int state);
  void WmWizardProgress(int percent, int phase);
  void RequestOperation(int state, const QString& text = QString());
  void CancelOperation();

 private:
  void BuildPages();
  void ShowPage(QWidget* page, bool push = true);
  void PushPage(QWidget* page);
  void ShowPageOne();
  void DeviceChanged();
  void InterfaceChanged();
  void ShowDeviceInfo();
  void SetNextButton();
  void FindFirstAction();
  void FindNextAction();
  void RunNextAction();
  void Back();
  void RunResetOrShutDown(int action);
  void ShowError(int32_t result);
  // Flights.
  void StartFlightList();
  void ShowFlightPage();
  void ShowFlightList();
  void FlightListNext();
  bool DownloadFlight(const TFlItem& entry);
  void FlightArrived();
  void CompleteFlightHeader();
  void NextFlight();
  void DownloadDone();
  bool CheckFolder();
  void SortFlights(int column, Qt::SortOrder order);
  const TFlItem* EntryOf(QTreeWidgetItem* row) const;
  void LoadDeclaration(const QStringList& lines, bool overwrite);
  TDeclarationFields Fields() const;
  QStringList DeclarationTaskLines() const;
  QString BuildDeclaration() const;
  void ClearDeclaration();
  void ShowDeclPage(bool push);
  // Waypoints and tasks.
  void BuildTransferPages();
  // Reads waypoints (and tasks) or tasks into the device's containers (states 10, 12).
  void StartRead(int state);
  void ShowWptsPage();
  void ShowRtesPage();
  void ShowSelectPage();
  void ShowDownloaded();
  void WaypointsNext();
  void RoutesNext();
  void SelectNext();
  void StartUpload();
  void UploadDone();
  void UpdateCounts();
  void StartDeclaration();
  void UploadDeclaration();
  void ApplyUseCode(bool on);
  TWpContainer* ActiveContainer() const;
  bool DownloadMode() const noexcept;

  TSettingValues& FSettings;
  IMainWindow* FMain;
  int FStartMode;
  std::vector<TDlItem> FDrivers;
  TDeviceInterface FDevice;
  std::unique_ptr<TDeviceWorker> FWorker;
  QStackedWidget* FPages;
  struct THisPage {
    QWidget* Page;
    int Action;
  };
  std::vector<THisPage> FHistory;
  uint16_t FChosen = 0;
  int FPageAction = 0, FCurrentMode = 0, FNextAction = 0;
  QString FProgressText;
  QTreeWidgetItem* FCurrentRow = nullptr;
  int FFlightSortColumn = 1;  // the date
  Qt::SortOrder FFlightSortOrder = Qt::DescendingOrder;
  QString FTargetFile;
  QStringList FFileLines;
  std::unique_ptr<TTask> FDeclTask;
  int FSaveCode = 0;
  bool FReading = false;  // the worker fills the device's containers
  bool FCapsPending = false;  // the device's limits wait for a container operation to end  // the format the save dialog chose, 0 none yet
};
