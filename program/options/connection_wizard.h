// The connection wizard: choose a recorder driver, interface and parameter,
// tick the actions, and step through them. Every driver call but loading
// and the capability questions runs on the device worker; results come back
// as queued calls. Flights download into a folder; a file that arrives
// without a security record is completed on the declaration page and signed.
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
class QPushButton;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;
class TDeviceWorker;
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

  QWidget *PageOne, *PageFlight, *PageDownload, *PageDecl;
  QLabel *LabelPageTitle, *LabelPageHelp, *LabelDev, *LabelSn, *LabelProgressMsg;
  QPushButton *BtnBack, *BtnNext, *BtnCancel, *BtnBrowseFltDir, *BtnPilots;
  QComboBox *ComboDevices, *ComboIntf, *ComboParam, *ComboSaveFlights, *ComboClass;
  QListWidget* ListTasks;
  QTreeWidget* FlightList;
  QCheckBox *CheckDeleteFlights, *CheckOpenFlight, *CheckSecureMode;
  QProgressBar* ProgressBar;
  QLineEdit *NameEdit, *SurnameEdit, *EditGlider, *EditReg, *EditID;

  QWidget* CurrentPage() const;
  TDeviceInterface& Device() noexcept { return FDevice; }
  int NextAction() const noexcept { return FNextAction; }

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
  const TFlItem* EntryOf(QTreeWidgetItem* row) const;
  void LoadDeclaration(const QStringList& lines, bool overwrite);
  TDeclarationFields Fields() const;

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
  QString FTargetFile;
  QStringList FFileLines;
  QStringList FDeclTaskLines;
};
