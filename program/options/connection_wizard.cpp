/*
 * Runs a recorder through a wizard: the user picks a driver and ticks actions, and Next then runs
 * the ticked actions one after another in list order. Pages sit in a stacked widget. A history of
 * (page, action) pairs lets Back reopen an earlier page with the action that was current there.
 * The device worker carries out each request, and its result and progress callbacks are queued
 * onto the dialog, which reacts in WmDeviceResult and WmWizardProgress. Each page connects its own
 * handler to the Next button. Flights are downloaded one selected row at a time; an unsigned file
 * gets a declaration header and a signature first. The settings are read in the constructor and
 * written back in the destructor.
 */
#include "options/connection_wizard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSaveFile>
#include <QShortcut>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/ansi_text.h"
#include "core/app_error.h"
#include "core/date_utils.h"
#include "core/file_types.h"
#include "core/prompt.h"
#include "core/save_file.h"
#include "core/setting.h"
#include "core/text_utils.h"
#include "core/units.h"
#include "devices/device_worker.h"
#include "devices/serial_ports.h"
#include "mapviews/list_frames.h"
#include "mapviews/route_edit_frame.h"
#include "mapviews/wp_small_dialogs.h"
#include "options/folder_boxes.h"
#include "planning/task.h"
#include "planning/task_context.h"
#include "planning/wp_container.h"
#include "widgets/main_window.h"

namespace {

// Pairs a device capability id, which is also the action's bit in the tick mask, with its list
// text. The text is only marked here and is translated where DeviceChanged builds the list.
struct TActionText {
  int Id;
  const char* Text;
};
// The actions this wizard runs, in list order.
constexpr TActionText kActions[] = {
    {dcReadFlight, QT_TRANSLATE_NOOP("TWizardDialog", "Download flights from device")},
    {dcReadWaypoints, QT_TRANSLATE_NOOP("TWizardDialog", "Download waypoints from device")},
    {dcWriteWaypoints, QT_TRANSLATE_NOOP("TWizardDialog", "Upload waypoints to device")},
    {dcReadWpTasks, QT_TRANSLATE_NOOP("TWizardDialog", "Download waypoints and tasks from device")},
    {dcWriteWpTasks, QT_TRANSLATE_NOOP("TWizardDialog", "Upload waypoints and tasks to device")},
    {dcReadRoutes, QT_TRANSLATE_NOOP("TWizardDialog", "Download tasks from device")},
    {dcWriteRoutes, QT_TRANSLATE_NOOP("TWizardDialog", "Upload tasks to device")},
    {dcWriteDecl, QT_TRANSLATE_NOOP("TWizardDialog", "Upload flight declaration to device")},
    {dcReset, QT_TRANSLATE_NOOP("TWizardDialog", "Reset device")},
    {dcShutDown, QT_TRANSLATE_NOOP("TWizardDialog", "Shutdown device")},
};

// A phase without a case keeps the previous text, so the status line in WmWizardProgress only
// changes on known phases. DEV_PHASE_CLEAR empties it, which clears the status shown.
QString PhaseText(int phase, const QString& previous) {
  switch (phase) {
    case DEV_PHASE_CLEAR: return {};
    case DEV_PHASE_SEARCHING: return TWizardDialog::tr("Searching for devices");
    case DEV_PHASE_SHUTDOWN: return TWizardDialog::tr("Shutdown device");
    case DEV_PHASE_RESET: return TWizardDialog::tr("Reset device");
    case DEV_PHASE_FLIGHT_LIST: return TWizardDialog::tr("Downloading list of flights");
    case DEV_PHASE_FLIGHT: return TWizardDialog::tr("Downloading flight");
    case DEV_PHASE_UPLOAD_WP_TASKS: return TWizardDialog::tr("Uploading waypoints and tasks");
    case DEV_PHASE_DOWNLOAD_WP_TASKS: return TWizardDialog::tr("Downloading waypoints and tasks");
    case DEV_PHASE_UPLOAD_WP: return TWizardDialog::tr("Uploading waypoints");
    case DEV_PHASE_DOWNLOAD_WP: return TWizardDialog::tr("Downloading waypoints");
    case DEV_PHASE_UPLOAD_TASKS: return TWizardDialog::tr("Uploading tasks");
    case DEV_PHASE_DOWNLOAD_TASKS: return TWizardDialog::tr("Downloading tasks");
    case DEV_PHASE_DECLARATION: return TWizardDialog::tr("Downloading declaration");
    default: return previous;
  }
}


// The column order of the flight list. It matches the header labels set in BuildPages and the
// switch in TFlightRow::operator<.
enum TFlightColumn { fcFile, fcDate, fcPilot, fcTakeOff, fcLanding, fcDuration };

// Rows sort by their flight: dates by the start, times by seconds.
class TFlightRow final : public QTreeWidgetItem {
 public:
  // Index is the row's position in FDevice.Flights(). Entry points at the same element and is set
  // by ShowFlightList.
  TFlightRow(QTreeWidget* view, int index) : QTreeWidgetItem(view), Index(index) {}
  int Index;
  const TFlItem* Entry = nullptr;
  // Rows without an entry sort first. For example, this row lacking an entry against one that has
  // one gives true, and two rows without entries compare equal (false both ways). A row outside a
  // tree sorts by date. Duration compares the SecDiff24h seconds of take-off to landing, so a
  // flight that crosses midnight is still compared by its length.
  bool operator<(const QTreeWidgetItem& other) const override {
    const auto* o = dynamic_cast<const TFlightRow*>(&other);
    if (!Entry || !o || !o->Entry) return !Entry && o && o->Entry;
    const TFlItem &a = *Entry, &b = *o->Entry;
    switch (treeWidget() ? treeWidget()->sortColumn() : fcDate) {
      case fcFile: return a.FileName.compare(b.FileName, Qt::CaseInsensitive) < 0;
      case fcPilot: return a.Pilot.compare(b.Pilot, Qt::CaseInsensitive) < 0;
      case fcTakeOff: return a.TakeOff < b.TakeOff;
      case fcLanding: return a.Landing < b.Landing;
      case fcDuration: return SecDiff24h(a.TakeOff, a.Landing) < SecDiff24h(b.TakeOff, b.Landing);
      default: return a.Start < b.Start;
    }
  }
};

}  // namespace

// One slot for the whole process, shared by every wizard. It stays empty until the program assigns
// it, and the pilot button is enabled only when it is set.
std::function<bool(QWidget*, TDeclarationFields&)>& TWizardDialog::PilotPicker() {
  static std::function<bool(QWidget*, TDeclarationFields&)> picker;
  return picker;
}

// A process-wide slot like PilotPicker; it stays empty until the program assigns it.
std::function<TWpContainer*()>& TWizardDialog::ActiveWps() {
  static std::function<TWpContainer*()> wps;
  return wps;
}

// A process-wide slot like PilotPicker; it stays empty until the program assigns it.
std::function<void()>& TWizardDialog::RefreshWpTaskLists() {
  static std::function<void()> refresh;
  return refresh;
}

TWizardDialog::TWizardDialog(TSettingValues& settings, IMainWindow* main, int startMode, std::vector<TDlItem> drivers,
                             QWidget* parent)
    : QDialog(parent), FSettings(settings), FMain(main), FStartMode(startMode), FDrivers(std::move(drivers)) {
  setObjectName(QStringLiteral("WizardDialog"));
  setWindowTitle(tr("Connection Wizard"));
  // Called here with true, while InterfaceChanged calls it with false to build the connection
  // text.
  GetSerialPorts(true, {settings.DevWiz.UseFastEnum, settings.DevWiz.LastComportNum});
  // The worker's result may arrive on any thread. The queued invocation makes WmDeviceResult run
  // later from the dialog's event loop, never inside the callback itself.
  FWorker = std::make_unique<TDeviceWorker>(FDevice, [this](int32_t result, int state) {
    QMetaObject::invokeMethod(this, [this, result, state] { WmDeviceResult(result, state); }, Qt::QueuedConnection);
  });
  // The progress sink is static on TDeviceWorker, so the destructor clears it before the dialog
  // goes away.
  TDeviceWorker::SetProgressSink([this](int percent, int phase) {
    QMetaObject::invokeMethod(this, [this, percent, phase] { WmWizardProgress(percent, phase); }, Qt::QueuedConnection);
  });
  // One bit per action id, stored as a low and a high byte. For example, Tasks {0x05, 0x01} gives
  // 0x0105, which ticks ids 0, 2 and 8.
  FChosen = uint16_t(settings.DevWiz.Tasks[0] | settings.DevWiz.Tasks[1] << 8);
  FDeclTask = std::make_unique<TTask>();
  // The save format of waypoint downloads, as its dialog last had it (the text file without one).
  const int index = settings.DevWiz.SaveFilterIndex;
  FSaveCode = index >= wfkQzp && index <= wfkJson ? WpFileTypeToIndex(index) : int(wfkQzp);
  // Flights are signed with the key the settings hold (the built-in one by default).
  SetRC5WizardKey(settings.DevWiz.SignKey);
  SetSignatureKey({settings.DevWiz.SignKey, settings.DevWiz.SignOffsets});
  // The widgets read below exist only after BuildPages.
  BuildPages();
  CheckDeleteFlights->setChecked(settings.DevWiz.DelFlights);
  CheckOpenFlight->setChecked(settings.DevWiz.OpenFlight);
  CheckSecureMode->setChecked(settings.DevWiz.SecureMode);
  for (const TDlItem& d : FDrivers) ComboDevices->addItem(d.Description);
  const int def = ComboDevices->findText(settings.DevWiz.DefDevice);
  // When the saved device is missing, findText gives -1 and the first driver is chosen. With no
  // drivers at all the combo gets no selection.
  ComboDevices->setCurrentIndex(ComboDevices->count() ? std::max(0, def) : -1);
  ComboSaveFlights->addItems(SplitCommaText(settings.DevWiz.FlightFolders));
  // The settings' flight folder is offered only when no recent folders were saved.
  if (ComboSaveFlights->count() == 0 && !settings.FlightFolder.isEmpty()) ComboSaveFlights->addItem(settings.FlightFolder);
  ComboSaveFlights->setCurrentIndex(ComboSaveFlights->count() ? 0 : -1);
  // Choosing the device again, even the same one, opens the connection again.
  connect(ComboDevices, &QComboBox::activated, this, [this] { DeviceChanged(); });
  // Mode 1 goes straight to the flight list. Page one is recorded in the history without being
  // shown, so Back can return to it. DeviceChanged loads the driver and opens the connection
  // before the list is requested.
  if (FStartMode == 1) {
    PushPage(PageOne);
    DeviceChanged();
    StartFlightList();
  } else {
    ShowPageOne();
  }
}

TWizardDialog::~TWizardDialog() {
  // The sink is cleared and the worker destroyed before any widget is read, so no further result
  // or progress can reach the dialog.
  TDeviceWorker::SetProgressSink(nullptr);
  FWorker.reset();
  // Collects the ticked actions' bits from the list as it stands when the dialog closes.
  uint16_t ticked = 0;
  for (int i = 0; i < ListTasks->count(); ++i)
    if (ListTasks->item(i)->checkState() == Qt::Checked) ticked |= uint16_t(1u << ListTasks->item(i)->data(Qt::UserRole).toInt());
  // Actions this device does not offer keep their ticks for the next one.
  uint16_t offered = 0;
  for (int i = 0; i < ListTasks->count(); ++i) offered |= uint16_t(1u << ListTasks->item(i)->data(Qt::UserRole).toInt());
  // Example: FChosen 0x0105, offered ids 0 to 2 (0x0007), ticked id 1 (0x0002). Then 0x0105 &
  // ~0x0007 gives 0x0100, and the stored mask is 0x0102.
  ticked |= FChosen & ~offered;
  TDevWizSettings& s = FSettings.DevWiz;
  // Splits the mask back into the low and high byte that the constructor joined.
  s.Tasks = {uint8_t(ticked & 0xFF), uint8_t(ticked >> 8)};
  s.DefDevice = ComboDevices->currentText();
  s.DelFlights = CheckDeleteFlights->isChecked();
  s.OpenFlight = CheckOpenFlight->isChecked();
  s.SecureMode = CheckSecureMode->isChecked();
  s.SaveFilterIndex = WpFileTypeToIndex(FSaveCode);
  // AddRecentItem's list of the combo's folders is stored as one comma-separated text.
  s.FlightFolders = JoinCommaText(AddRecentItem(ComboSaveFlights));
  // The pages' frames go before the device's containers and the task they show.
  delete FPages;
}

// Builds every page and the button row. The stack holds page one, the flight list, the progress
// page and the declaration page, followed by the transfer pages of BuildTransferPages. Next gets
// no handler here; SetNextButton and the pages connect one later.
void TWizardDialog::BuildPages() {
  auto* outer = new QVBoxLayout(this);
  LabelPageTitle = new QLabel(this);
  QFont bold = LabelPageTitle->font();
  bold.setBold(true);
  LabelPageTitle->setFont(bold);
  LabelPageHelp = new QLabel(this);
  outer->addWidget(LabelPageTitle);
  outer->addWidget(LabelPageHelp);
  FPages = new QStackedWidget(this);
  outer->addWidget(FPages, 1);

  PageOne = new QWidget(FPages);
  PageOne->setObjectName(QStringLiteral("PageOne"));
  {
    auto* l = new QVBoxLayout(PageOne);
    auto* form = new QFormLayout;
    ComboDevices = new QComboBox(PageOne);
    ComboDevices->setObjectName(QStringLiteral("ComboDevices"));
    ComboIntf = new QComboBox(PageOne);
    ComboIntf->setObjectName(QStringLiteral("ComboIntf"));
    ComboParam = new QComboBox(PageOne);
    ComboParam->setObjectName(QStringLiteral("ComboParam"));
    form->addRow(tr("Devi&ce type:"), ComboDevices);
    form->addRow(tr("&Interface:"), ComboIntf);
    form->addRow(tr("Para&meters:"), ComboParam);
    l->addLayout(form);
    auto* actions = new QGroupBox(tr("Actions"), PageOne);
    auto* a = new QVBoxLayout(actions);
    ListTasks = new QListWidget(actions);
    ListTasks->setObjectName(QStringLiteral("ListTasks"));
    a->addWidget(ListTasks);
    l->addWidget(actions, 1);
    auto* connected = new QGroupBox(tr("Connected to"), PageOne);
    auto* c = new QVBoxLayout(connected);
    LabelDev = new QLabel(connected);
    LabelDev->setObjectName(QStringLiteral("LabelDev"));
    LabelSn = new QLabel(connected);
    LabelSn->setObjectName(QStringLiteral("LabelSn"));
    c->addWidget(LabelDev);
    c->addWidget(LabelSn);
    l->addWidget(connected);
    connect(ComboIntf, &QComboBox::activated, this, [this] { InterfaceChanged(); });
    connect(ComboParam, &QComboBox::activated, this, [this] { InterfaceChanged(); });
    // Rebuilds the mask from the listed actions alone, then points Next at the first ticked
    // action.
    connect(ListTasks, &QListWidget::itemChanged, this, [this] {
      FChosen = 0;
      for (int i = 0; i < ListTasks->count(); ++i)
        if (ListTasks->item(i)->checkState() == Qt::Checked)
          FChosen |= uint16_t(1u << ListTasks->item(i)->data(Qt::UserRole).toInt());
      FindFirstAction();
    });
  }
  FPages->addWidget(PageOne);

  PageFlight = new QWidget(FPages);
  PageFlight->setObjectName(QStringLiteral("PageFlight"));
  {
    auto* l = new QVBoxLayout(PageFlight);
    FlightList = new QTreeWidget(PageFlight);
    FlightList->setObjectName(QStringLiteral("FlightList"));
    FlightList->setRootIsDecorated(false);
    FlightList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FlightList->setHeaderLabels(
        {tr("File"), tr("Date"), tr("Pilot"), tr("Take off time"), tr("Landing time"), tr("Duration")});
    // A new column starts in its own direction (descending for the duration),
    // the same column again reverses it.
    FlightList->header()->setSectionsClickable(true);
    FlightList->header()->setSortIndicatorShown(true);
    // Example: with Date ascending, clicking Date again sorts descending. Clicking Duration first
    // sorts it descending, and clicking it again sorts ascending.
    connect(FlightList->header(), &QHeaderView::sectionClicked, this, [this](int column) {
      const Qt::SortOrder order = column == FFlightSortColumn
                                      ? (FFlightSortOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder)
                                      : (column == fcDuration ? Qt::DescendingOrder : Qt::AscendingOrder);
      SortFlights(column, order);
    });
    // A file name can be edited with the edit key or by clicking a row that is already selected.
    FlightList->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    l->addWidget(FlightList, 1);
    CheckDeleteFlights = new QCheckBox(tr("Delete all flights after download"), PageFlight);
    CheckOpenFlight = new QCheckBox(tr("Open flights after download"), PageFlight);
    CheckSecureMode = new QCheckBox(tr("Secure mode"), PageFlight);
    for (QCheckBox* b : {CheckDeleteFlights, CheckOpenFlight, CheckSecureMode}) l->addWidget(b);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(tr("Save flights to folder:"), PageFlight));
    ComboSaveFlights = new QComboBox(PageFlight);
    ComboSaveFlights->setObjectName(QStringLiteral("ComboSaveFlights"));
    ComboSaveFlights->setEditable(true);
    row->addWidget(ComboSaveFlights, 1);
    BtnBrowseFltDir = new QPushButton(tr("B&rowse"), PageFlight);
    row->addWidget(BtnBrowseFltDir);
    l->addLayout(row);
    connect(BtnBrowseFltDir, &QPushButton::clicked, this, [this] {
      const QString dir = QFileDialog::getExistingDirectory(this, tr("Save flights to folder:"), ComboSaveFlights->currentText());
      if (!dir.isEmpty()) ComboSaveFlights->setEditText(dir);
    });
    // An edited caption becomes the entry's plain file name ending in ".igc".
    connect(FlightList, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
      // Every row is created as a TFlightRow. Edits outside the file column or with a stale index
      // are ignored.
      auto* row = static_cast<TFlightRow*>(item);
      if (column != fcFile || row->Index < 0 || row->Index >= int(FDevice.Flights().size())) return;
      // Example: "dir/flight.txt" becomes "flight.igc", and "a.b.igc" stays "a.b.igc".
      const QString name = QFileInfo(item->text(fcFile)).completeBaseName() + QStringLiteral(".igc");
      // The new name is written into the device's flight entry, which DownloadFlight later uses to
      // name the target file.
      const_cast<TFlItem&>(FDevice.Flights()[size_t(row->Index)]).FileName = name;
      // The setText call fires this handler again. The second pass yields the same name and stops
      // here, so the handler does not loop.
      if (item->text(fcFile) != name) item->setText(fcFile, name);
    });
  }
  FPages->addWidget(PageFlight);

  PageDownload = new QWidget(FPages);
  PageDownload->setObjectName(QStringLiteral("PageDownload"));
  {
    auto* l = new QVBoxLayout(PageDownload);
    auto* group = new QGroupBox(tr("Progress "), PageDownload);
    auto* g = new QVBoxLayout(group);
    LabelProgressMsg = new QLabel(group);
    LabelProgressMsg->setObjectName(QStringLiteral("LabelProgressMsg"));
    ProgressBar = new QProgressBar(group);
    g->addWidget(LabelProgressMsg);
    g->addWidget(ProgressBar);
    l->addWidget(group);
    l->addStretch();
  }
  FPages->addWidget(PageDownload);

  PageDecl = new QWidget(FPages);
  PageDecl->setObjectName(QStringLiteral("PageDecl"));
  {
    auto* l = new QVBoxLayout(PageDecl);
    auto* form = new QFormLayout;
    NameEdit = new QLineEdit(PageDecl);
    SurnameEdit = new QLineEdit(PageDecl);
    EditGlider = new QLineEdit(PageDecl);
    EditReg = new QLineEdit(PageDecl);
    ComboClass = new QComboBox(PageDecl);
    ComboClass->setEditable(true);
    QStringList classes;
    FillGliderClassNames(classes);
    ComboClass->addItems(classes);
    // Adding the items would select the first class, so the field is emptied to show no class
    // until one is declared.
    ComboClass->setEditText(QString());
    EditID = new QLineEdit(PageDecl);
    form->addRow(tr("Given na&me:"), NameEdit);
    form->addRow(tr("&Name:"), SurnameEdit);
    form->addRow(tr("&Glider type:"), EditGlider);
    form->addRow(tr("&Registration:"), EditReg);
    form->addRow(tr("C&lass:"), ComboClass);
    form->addRow(tr("Competition &ID:"), EditID);
    l->addLayout(form);
    BtnPilots = new QPushButton(tr("Pilots List"), PageDecl);
    BtnPilots->setObjectName(QStringLiteral("BtnPilots"));
    BtnPilots->setToolTip(tr("Show list of stored pilots"));
    BtnPilots->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    BtnTask = new QPushButton(tr("Task List"), PageDecl);
    BtnTask->setObjectName(QStringLiteral("BtnTask"));
    BtnTask->setToolTip(tr("Show list of stored tasks"));
    BtnTask->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    CheckUseCodeDecl = new QCheckBox(tr("Use Code as waypoint name"), PageDecl);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addWidget(BtnPilots);
    buttonRow->addWidget(BtnTask);
    buttonRow->addWidget(CheckUseCodeDecl);
    buttonRow->addStretch();
    l->addLayout(buttonRow);
    FrmDeclTask = new TRouteEditFrame(PageDecl);
    FrmDeclTask->setObjectName(QStringLiteral("FrmDeclTask"));
    // The route frame resolves waypoints through the dialog's active container.
    FrmDeclTask->ActiveWps = [this] { return ActiveContainer(); };
    FrmDeclTask->SetTask(FDeclTask.get(), false);
    l->addWidget(FrmDeclTask, 1);
    connect(BtnTask, &QPushButton::clicked, this, [this] { PickDeclarationTask(); });
    // The setting is stored at once and the frame redraws the task with codes or names.
    connect(CheckUseCodeDecl, &QCheckBox::toggled, this, [this](bool on) {
      FSettings.DevWiz.UseCode = on;
      FrmDeclTask->SetUseCodes(on);
    });
    l->addStretch();
    connect(BtnPilots, &QPushButton::clicked, this, [this] {
      TDeclarationFields f;
      // Nothing changes when no picker is installed or the user cancels the pick.
      if (!PilotPicker() || !PilotPicker()(BtnPilots, f)) return;
      // Only non-empty picked values replace a field, so a field the user typed keeps its text
      // when the pilot's value is empty.
      const auto put = [](QLineEdit* e, const QString& v) {
        if (!v.isEmpty()) e->setText(v);
      };
      put(SurnameEdit, f.Name);
      put(NameEdit, f.GivenName);
      put(EditGlider, f.GliderType);
      put(EditReg, f.Registration);
      put(EditID, f.CompetitionId);
      if (!f.Class.isEmpty()) ComboClass->setEditText(f.Class);
    });
    // Without a picker the button stays disabled.
    BtnPilots->setEnabled(static_cast<bool>(PilotPicker()));
  }
  FPages->addWidget(PageDecl);
  BuildTransferPages();

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  BtnBack = new QPushButton(tr("< &Back"), this);
  BtnNext = new QPushButton(tr("&Next >"), this);
  BtnCancel = new QPushButton(tr("Cancel"), this);
  BtnBack->setObjectName(QStringLiteral("BtnBack"));
  BtnNext->setObjectName(QStringLiteral("BtnNext"));
  BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
  buttons->addWidget(BtnBack);
  buttons->addWidget(BtnNext);
  buttons->addWidget(BtnCancel);
  outer->addLayout(buttons);
  connect(BtnBack, &QPushButton::clicked, this, [this] { Back(); });
  // The running request is cancelled before the dialog closes.
  connect(BtnCancel, &QPushButton::clicked, this, [this] {
    CancelOperation();
    reject();
  });
  // Back and Next from the keyboard, whichever control has the focus.
  auto* back = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Left), this);
  // The shortcut clicks only an enabled button, so the keyboard cannot skip a step the page has
  // disabled.
  connect(back, &QShortcut::activated, BtnBack, [this] {
    if (BtnBack->isEnabled()) BtnBack->click();
  });
  auto* next = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Right), this);
  connect(next, &QShortcut::activated, BtnNext, [this] {
    if (BtnNext->isEnabled()) BtnNext->click();
  });
  resize(780, 640);
}

QWidget* TWizardDialog::CurrentPage() const { return FPages->currentWidget(); }

// Records the page together with the action current when it opened. Back restores that action into
// FPageAction and FCurrentMode.
void TWizardDialog::PushPage(QWidget* page) { FHistory.push_back({page, FPageAction}); }

// With push set, the page enters the history that Back walks.
void TWizardDialog::ShowPage(QWidget* page, bool push) {
  if (push) PushPage(page);
  FPages->setCurrentWidget(page);
}

void TWizardDialog::RequestOperation(int state, const QString& text) { FWorker->RequestOperation(state, text); }

void TWizardDialog::CancelOperation() { FWorker->CancelOperation(); }

// --- Device page and actions ------------------------------------------------------

void TWizardDialog::ShowPageOne() {
  // Zero means before the first action, so FindNextAction starts from the top of the list.
  FPageAction = 0;
  ShowPage(PageOne);
  LabelPageTitle->setText(tr("Download options"));
  LabelPageHelp->setText(tr("Please select target device and actions to complete."));
  // Showing page one reloads the driver and reopens the connection each time.
  DeviceChanged();
  BtnBack->setEnabled(false);
  BtnNext->setEnabled(true);
}

void TWizardDialog::DeviceChanged() {
  const int i = ComboDevices->currentIndex();
  // Without a selected driver, only the Next button is set up.
  if (i < 0 || i >= int(FDrivers.size())) {
    SetNextButton();
    return;
  }
  // The current request is stopped before the driver is swapped.
  CancelOperation();
  FDevice.LoadDriver(FDrivers[size_t(i)].File);
  FDevice.SetProgress(&TDeviceWorker::ProgressCallback);
  FDevice.SetBufferSize(FSettings.DevWiz.BufferSize);
  // Blocked so that setting the ticks does not fire itemChanged, which would rebuild FChosen from
  // a half-filled list.
  const QSignalBlocker block(ListTasks);
  ListTasks->clear();
  for (const TActionText& a : kActions) {
    if (!FDevice.Has(TDeviceCap(a.Id))) continue;
    auto* item = new QListWidgetItem(tr(a.Text), ListTasks);
    item->setData(Qt::UserRole, a.Id);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(FChosen & (1u << a.Id) ? Qt::Checked : Qt::Unchecked);
  }
  // Fills a combo from comma-separated text. The driver's default is chosen when listed, otherwise
  // the first item; an empty list leaves no selection.
  const auto fill = [](QComboBox* box, const QString& items, const QString& def) {
    box->clear();
    box->addItems(items.split(u',', Qt::SkipEmptyParts));
    const int at = box->findText(def);
    box->setCurrentIndex(box->count() ? std::max(0, at) : -1);
  };
  fill(ComboIntf, FDevice.Interfaces(), FDevice.DefaultInterface());
  fill(ComboParam, FDevice.Parameters(), FDevice.DefaultParameter());
  InterfaceChanged();
  // A new device starts with no current action, and Next points at its first ticked one.
  FCurrentMode = 0;
  FindFirstAction();
}

void TWizardDialog::InterfaceChanged() {
  LabelDev->clear();
  LabelSn->clear();
  RequestOperation(drOpen,
                   TDeviceInterface::ConnectionText(ComboIntf->currentText(), ComboParam->currentText(), GetSerialPorts(false)));
}

void TWizardDialog::ShowDeviceInfo() {
  const QString info = DecodeWindows1252(FDevice.GetInfo());
  LabelDev->setText(tr("Device") + QStringLiteral(": ") + DriverTextValue(info, QStringLiteral("dev")));
  LabelSn->setText(tr("Serial number") + QStringLiteral(": ") + DriverTextValue(info, QStringLiteral("sn")));
  // The open's result may arrive while the worker already moves waypoints
  // or tasks: the limits then wait for that result.
  const int state = FWorker->State();
  // The range check relies on the transfer states lying between drWriteWaypoints and drReadRoutes.
  // WmDeviceResult applies the limits once the pending transfer's result comes in.
  FCapsPending = state >= drWriteWaypoints && state <= drReadRoutes;
  if (!FCapsPending) FDevice.ApplyCaps();
}

// disconnect drops every handler the pages connected to Next, so exactly one handler remains. The
// caption reads "Finished" when no action follows, and RunNextAction then accepts the dialog.
void TWizardDialog::SetNextButton() {
  BtnNext->setEnabled(true);
  BtnNext->setText(FNextAction ? tr("&Next >") : tr("Finished"));
  BtnNext->disconnect();
  connect(BtnNext, &QPushButton::clicked, this, [this] { RunNextAction(); });
}

void TWizardDialog::FindFirstAction() {
  FNextAction = 0;
  for (int i = 0; i < ListTasks->count(); ++i)
    if (ListTasks->item(i)->checkState() == Qt::Checked) {
      FNextAction = ListTasks->item(i)->data(Qt::UserRole).toInt();
      break;
    }
  SetNextButton();
}

// Example: the list holds A, B and C with A and C ticked. With FPageAction A, the walk sets after
// at A, skips unticked B and returns C. With FPageAction 0 it returns A. After the last ticked
// action it leaves 0. It does not update the button.
void TWizardDialog::FindNextAction() {
  FNextAction = 0;
  bool after = FPageAction == 0;
  for (int i = 0; i < ListTasks->count(); ++i) {
    const int id = ListTasks->item(i)->data(Qt::UserRole).toInt();
    if (after && ListTasks->item(i)->checkState() == Qt::Checked) {
      FNextAction = id;
      return;
    }
    if (id == FPageAction) after = true;
  }
}

void TWizardDialog::RunNextAction() {
  if (ListTasks->count() == 0 && ComboDevices->count() == 0) return;  // nothing to run without a driver
  // FCurrentMode tells the later pages which action they serve, for instance waypoints against
  // waypoints and tasks, which share one read request.
  FPageAction = FCurrentMode = FNextAction;
  switch (FNextAction) {
    // No action left: the wizard closes as accepted.
    case 0: accept(); return;
    case dcReadFlight: StartFlightList(); break;
    case dcReadWaypoints:
    case dcReadWpTasks: StartRead(drReadWaypoints); break;
    case dcReadRoutes: StartRead(drReadRoutes); break;
    case dcWriteWaypoints:
    case dcWriteWpTasks:
    case dcWriteRoutes: ShowSelectPage(); break;
    case dcWriteDecl: StartDeclaration(); break;
    case dcReset:
    // Reset and shutdown set up their own page and next action, so they return before
    // FindNextAction.
    case dcShutDown: RunResetOrShutDown(FNextAction); return;
    default: break;
  }
  FindNextAction();
}

void TWizardDialog::RunResetOrShutDown(int action) {
  const bool reset = action == dcReset;
  LabelPageTitle->setText(reset ? tr("Reset device") : tr("Shutdown device"));
  LabelProgressMsg->setText(LabelPageTitle->text());
  LabelPageHelp->setText(reset ? tr("Device is resetting. Please wait.") : tr("Device is shutting down. Please wait."));
  // The next action is found before SetNextButton so the caption names what follows. Next stays
  // disabled until WmDeviceResult reports success.
  FindNextAction();
  ShowPage(PageDownload);
  SetNextButton();
  BtnNext->setEnabled(false);
  BtnBack->setEnabled(true);
  RequestOperation(reset ? drReset : drShutDown);
}

void TWizardDialog::Back() {
  // Page one alone cannot go back.
  if (FHistory.size() < 2) return;
  CancelOperation();
  FReading = false;
  // Drops the current page, then any progress pages before it, since those only show a running
  // transfer.
  FHistory.resize(FHistory.size() - 1);
  while (FHistory.size() > 1 && FHistory.back().Page == PageDownload) FHistory.pop_back();
  const THisPage entry = FHistory.back();
  // The entry is removed because the Show functions below push it again.
  FHistory.pop_back();
  FPageAction = FCurrentMode = entry.Action;
  FindNextAction();
  if (entry.Page == PageOne) return ShowPageOne();
  if (entry.Page == PageFlight) return ShowFlightPage();
  if (entry.Page == PageWpts) return ShowWptsPage();
  if (entry.Page == PageRtes) return ShowRtesPage();
  if (entry.Page == PageSelect) return ShowSelectPage();
  if (entry.Page == PageDecl) {
    // Only the declaration upload keeps its page in the history.
    ShowDeclPage(true);
    BtnNext->disconnect();
    connect(BtnNext, &QPushButton::clicked, this, [this] { UploadDeclaration(); });
    return;
  }
  // Pages without their own Show function are shown as they are, which pushes them again.
  ShowPage(entry.Page);
}

void TWizardDialog::ShowError(int32_t result) {
  // Next is rewired before the modal prompt, so after an error it moves on to the next action.
  SetNextButton();
  PromptAsk(TPromptKind::Error,
            tr("An error has occured, when communicating with device.\rExternal code (%1)").arg(result), pbOk);
}

void TWizardDialog::WmDeviceResult(int32_t result, int state) {
  // Limits held back by ShowDeviceInfo are applied on any transfer result, aborted ones included.
  if (FCapsPending && state >= drWriteWaypoints && state <= drReadRoutes) {
    FCapsPending = false;
    FDevice.ApplyCaps();
  }
  // Results of cancelled requests change nothing.
  if (result == DEV_ABORT) return;
  switch (state) {
    case drOpen:
      // A failed open only clears the device labels and shows no prompt.
      if (result == DEV_OK) {
        ShowDeviceInfo();
      } else {
        LabelDev->clear();
        LabelSn->clear();
      }
      return;
    case drFlightList:
      if (result == DEV_OK) return ShowFlightList();
      return ShowError(result);
    case drFlight:
      if (result == DEV_OK) return FlightArrived();
      return ShowError(result);
    case drWriteDecl:
    case drWriteWaypoints:
    case drWriteRoutes:
      if (result == DEV_OK) return UploadDone();
      return ShowError(result);
    case drReadWaypoints:
    case drReadRoutes:
      if (result == DEV_OK) return ShowDownloaded();
      // A failed read ends the reading state before the error is shown.
      FReading = false;
      return ShowError(result);
    case drReadDecl:
      // A recorder without a stored declaration leaves the page for the user to fill.
      if (result == DEV_OK) LoadDeclaration(FWorker->RequestText().split(QRegularExpression(QStringLiteral("\r\n|\n|\r")), Qt::SkipEmptyParts), false);
      return;
    case drReset:
    case drShutDown:
      if (result != DEV_OK) return ShowError(result);
      // Only reset and shutdown finish on the progress page, so their success is shown there and
      // Next is enabled again.
      ProgressBar->setValue(100);
      LabelProgressMsg->setText(tr("Completed."));
      BtnNext->setEnabled(true);
      return;
    default: return;
  }
}

void TWizardDialog::WmWizardProgress(int percent, int phase) {
  // The phase text is updated on every report, even while the progress page shows only the bar.
  // Example: phase DEV_PHASE_FLIGHT at 42 shows "Downloading flight (42%)" in the main window's
  // status.
  FProgressText = PhaseText(phase, FProgressText);
  if (CurrentPage() == PageDownload)
    ProgressBar->setValue(percent);
  else if (FMain)
    FMain->ShowStatus(FProgressText.isEmpty() ? QString() : QStringLiteral("%1 (%2%)").arg(FProgressText).arg(uint8_t(percent)));
}

// --- Flights ------------------------------------------------------------------------

void TWizardDialog::StartFlightList() {
  // The list is cleared before ShowFlightPage, so that page wires Next to the next action. Next
  // then stays disabled until the list arrives.
  FlightList->clear();
  ShowFlightPage();
  RequestOperation(drFlightList);
  BtnNext->setEnabled(false);
}

void TWizardDialog::ShowFlightPage() {
  ShowPage(PageFlight);
  LabelPageTitle->setText(tr("Download flights from device"));
  LabelPageHelp->setText(tr("Please select flights you would like to download, then press 'Next' button."));
  BtnBack->setEnabled(true);
  BtnNext->setText(tr("&Next >"));
  // With rows, Next downloads the selection; without rows, it moves to the next action.
  if (FlightList->topLevelItemCount() == 0) {
    SetNextButton();
  } else {
    BtnNext->setEnabled(true);
    BtnNext->disconnect();
    connect(BtnNext, &QPushButton::clicked, this, [this] { FlightListNext(); });
  }
  // The secure and delete options appear only when the device supports them.
  CheckSecureMode->setVisible(FDevice.Has(dcSecure));
  CheckDeleteFlights->setVisible(FDevice.Has(dcDeleteAll));
}

// Looks the flight up by Index and returns null for a foreign row or an index outside the device's
// list.
const TFlItem* TWizardDialog::EntryOf(QTreeWidgetItem* row) const {
  auto* r = dynamic_cast<TFlightRow*>(row);
  return r && r->Index >= 0 && r->Index < int(FDevice.Flights().size()) ? &FDevice.Flights()[size_t(r->Index)] : nullptr;
}

void TWizardDialog::ShowFlightList() {
  // Signals are blocked so the captions set below do not run the rename handler.
  const QSignalBlocker block(FlightList);
  FlightList->clear();
  const TFlightList& flights = FDevice.Flights();
  const QLocale locale;
  for (size_t i = 0; i < flights.size(); ++i) {
    const TFlItem& f = flights[i];
    auto* row = new TFlightRow(FlightList, int(i));
    // The pointer refers into the device's list and is only valid while that list is unchanged.
    row->Entry = &f;
    row->setFlags(row->flags() | Qt::ItemIsEditable);
    row->setText(fcFile, f.FileName);
    row->setText(fcDate, f.Start.isValid() ? locale.toString(f.Start.date(), QLocale::ShortFormat) : QString());
    row->setText(fcPilot, f.Pilot);
    row->setText(fcTakeOff, SecToTimeStr(f.TakeOff, QStringLiteral("hh:nn:ss")));
    row->setText(fcLanding, SecToTimeStr(f.Landing, QStringLiteral("hh:nn:ss")));
    row->setText(fcDuration, SecToTimeStr(SecDiff24h(f.TakeOff, f.Landing), QStringLiteral("hh:nn:ss")));
  }
  // The newest flights come first, and the first row is selected so Next works at once.
  SortFlights(fcDate, Qt::DescendingOrder);
  if (FlightList->topLevelItemCount() > 0) {
    FlightList->setCurrentItem(FlightList->topLevelItem(0));
    FlightList->topLevelItem(0)->setSelected(true);
    ShowFlightPage();
  } else {
    // An empty device list moves Next to the next action and warns the user.
    SetNextButton();
    PromptAsk(TPromptKind::Warning, tr("No flights found in device!"), pbOk);
  }
}

void TWizardDialog::SortFlights(int column, Qt::SortOrder order) {
  // The column and order are remembered so the header click can reverse the same column.
  FFlightSortColumn = column;
  FFlightSortOrder = order;
  FlightList->sortByColumn(column, order);
}

bool TWizardDialog::CheckFolder() {
  // Always reports true, whatever the folder check finds.
  ConfirmFolderBox(ComboSaveFlights);
  return true;
}

// Selected rows in list order.
static QList<QTreeWidgetItem*> SelectedInOrder(QTreeWidget* view) {
  // Walks the rows in display order rather than selection order, so downloads follow the list as
  // shown.
  QList<QTreeWidgetItem*> rows;
  for (int i = 0; i < view->topLevelItemCount(); ++i)
    if (view->topLevelItem(i)->isSelected()) rows << view->topLevelItem(i);
  return rows;
}

void TWizardDialog::FlightListNext() {
  CheckFolder();
  const QList<QTreeWidgetItem*> rows = SelectedInOrder(FlightList);
  // The current row is remembered so NextFlight continues after it. When nothing is selected, or
  // the user declines to overwrite a file, the page stays as it is.
  FCurrentRow = rows.isEmpty() ? nullptr : rows.first();
  const TFlItem* entry = EntryOf(FCurrentRow);
  if (entry && DownloadFlight(*entry)) {
    BtnBack->setEnabled(true);
    ShowPage(PageDownload);
    SetNextButton();
    BtnNext->setEnabled(false);
  }
}

bool TWizardDialog::DownloadFlight(const TFlItem& entry) {
  LabelPageHelp->setText(tr("Selected flights are now downloading. Please wait."));
  LabelProgressMsg->setText(tr("Downloading flight: %1").arg(entry.FileName));
  QString folder = ComboSaveFlights->currentText().trimmed();
  // Falls back from the combo's folder to the settings' flight folder, then to the home folder.
  if (folder.isEmpty()) folder = FSettings.FlightFolder.isEmpty() ? QDir::homePath() : FSettings.FlightFolder;
  // The recorder names the file; only its plain name is used.
  FTargetFile = QDir(folder).filePath(QFileInfo(entry.FileName).fileName());
  // Declining the overwrite returns false, and the callers then skip this flight.
  if (QFileInfo::exists(FTargetFile) &&
      PromptAsk(TPromptKind::Warning,
                tr("%1 already exists.\rDo you want to replace it?").arg(QFileInfo(FTargetFile).fileName()),
                pbYes | pbNo) != mrYes)
    return false;
  LabelPageTitle->setText(tr("Download flights from device") + QStringLiteral(" - ") +
                          QLocale().toString(entry.Start.date(), QLocale::ShortFormat) + QStringLiteral(" (") +
                          entry.FileName + u')');
  // Secure mode is requested only when it is ticked and the device supports it.
  RequestOperation(drFlight, TDeviceInterface::FlightRequest(entry.FlightId, FTargetFile,
                                                             CheckSecureMode->isChecked() && FDevice.Has(dcSecure)));
  return true;
}

void TWizardDialog::FlightArrived() {
  QFile file(FTargetFile);
  FFileLines.clear();
  // The file is read as Windows-1252, split on any line ending and stripped of empty lines. A file
  // that cannot be opened leaves no lines.
  if (file.open(QIODevice::ReadOnly))
    FFileLines = DecodeWindows1252(file.readAll()).split(QRegularExpression(QStringLiteral("\r\n|\n|\r")), Qt::SkipEmptyParts);
  // A file that already has a security record is kept unchanged and the next flight starts.
  // Otherwise the declaration page opens, filled from the file's header, and its Next completes
  // the header.
  if (HasSecurityRecord(FFileLines)) return NextFlight();
  LoadDeclaration(FFileLines, true);
  ShowDeclPage(false);
  LabelPageTitle->setText(tr("Flight declaration"));
  BtnBack->setEnabled(true);
  BtnNext->setEnabled(true);
  BtnNext->setText(tr("&Next >"));
  BtnNext->disconnect();
  connect(BtnNext, &QPushButton::clicked, this, [this] { CompleteFlightHeader(); });
}

// A value the header lacks leaves its field alone, and an unused value disables its field. With
// overwrite every used value is replaced; without it, only empty fields are filled.
void TWizardDialog::LoadDeclaration(const QStringList& lines, bool overwrite) {
  const TReadDeclaration d = ReadDeclarationText(lines);
  const auto put = [overwrite](QWidget* field, const TDeclaredValue& v, const std::function<void(const QString&)>& set,
                               const QString& current) {
    if (!v.Present) return;
    field->setEnabled(v.Used);
    if (v.Used && (overwrite || current.isEmpty())) set(v.Value);
  };
  put(NameEdit, d.GivenName, [this](const QString& v) { NameEdit->setText(v); }, NameEdit->text());
  put(SurnameEdit, d.Name, [this](const QString& v) { SurnameEdit->setText(v); }, SurnameEdit->text());
  put(EditGlider, d.GliderType, [this](const QString& v) { EditGlider->setText(v); }, EditGlider->text());
  put(EditReg, d.Registration, [this](const QString& v) { EditReg->setText(v); }, EditReg->text());
  put(ComboClass, d.Class, [this](const QString& v) { ComboClass->setEditText(v); }, ComboClass->currentText());
  put(EditID, d.CompetitionId, [this](const QString& v) { EditID->setText(v); }, EditID->text());
  // The pilots button needs a picker and at least one enabled name field.
  BtnPilots->setEnabled(static_cast<bool>(PilotPicker()) && (NameEdit->isEnabled() || SurnameEdit->isEnabled()));
  // The task is rebuilt only on overwrite or when none is set. It is parsed into a scratch task
  // first, so a failure leaves an empty task rather than a half-read one.
  if (overwrite || FDeclTask->Count() == 0) {
    TTask scratch;
    const TTaskContext ctx = TTaskContext::Current();
    try {
      for (const QString& line : d.TaskLines) scratch.ReadIGCLine(line, QString());
      scratch.Recalc(ctx);
    } catch (const EAppError& e) {
      // A recorder's task the program cannot compute: the page keeps the header fields only.
      PromptTell(TPromptKind::Warning, e.Message());
      scratch.Clear();
    }
    FDeclTask->Assign(&scratch, ctx);
    FrmDeclTask->SetTask(FDeclTask.get(), false);
  }
}

QStringList TWizardDialog::DeclarationTaskLines() const {
  QStringList lines;
  // Fewer than two points give no task lines.
  if (FDeclTask->Count() < 2) return lines;
  // The declaration is stamped with the current time each time its text is built.
  FDeclTask->DeclDate = NowSerial();
  FDeclTask->SaveToIGCStrings(lines, false, QStringLiteral("C"), QStringLiteral("C"));
  // Only the C records: the header, take-off, the points and landing.
  return lines.mid(0, FDeclTask->Count() + 3);
}

QString TWizardDialog::BuildDeclaration() const { return BuildDeclarationText(Fields(), DeclarationTaskLines()); }

void TWizardDialog::ClearDeclaration() {
  for (QLineEdit* e : {NameEdit, SurnameEdit, EditGlider, EditReg, EditID}) e->clear();
  ComboClass->setEditText(QString());
  FDeclTask->Clear();
  FrmDeclTask->SetTask(FDeclTask.get(), false);
}

void TWizardDialog::PickDeclarationTask() {
  TWpContainer* wps = ActiveContainer();
  TTaskSel dialog(wps ? wps->RteContainer() : nullptr, FSettings, this);
  // The task dialog is centred on the task button.
  dialog.move(BtnTask->mapToGlobal(BtnTask->rect().center()) - QPoint(dialog.width() / 2, dialog.height() / 2));
  if (dialog.exec() != QDialog::Accepted) return;
  TTask picked;
  // A cancelled dialog or a pick that yields no task leaves the declaration task unchanged.
  if (!dialog.GetSelectedTask(&picked, CheckUseCodeDecl->isChecked())) return;
  FDeclTask->Assign(&picked, TTaskContext::Current());
  FrmDeclTask->SetTask(FDeclTask.get(), false);
}

TDeclarationFields TWizardDialog::Fields() const {
  // The braces follow the member order of TDeclarationFields.
  return {NameEdit->text(), SurnameEdit->text(), EditGlider->text(), EditReg->text(), ComboClass->currentText(),
          EditID->text()};
}

void TWizardDialog::CompleteFlightHeader() {
  // The header is replaced before signing, so the signature covers the new declaration.
  ReplaceIgcHeader(FFileLines, BuildDeclaration());
  SignIgc(FFileLines);
  QSaveFile out(FTargetFile);
  // The file is written in Windows-1252 with CRLF after every line, the last one included.
  const QByteArray bytes = EncodeWindows1252(QString(FFileLines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
  // A write failure is reported, and the downloads still go on with the next flight.
  if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !CommitWhole(out))
    PromptTell(TPromptKind::Error, tr("Cannot write %1: %2").arg(FTargetFile, out.errorString()));
  ShowPage(PageDownload);
  NextFlight();
}

void TWizardDialog::NextFlight() {
  // The finished file is kept aside because DownloadFlight overwrites FTargetFile.
  const QString finished = FTargetFile;
  const QList<QTreeWidgetItem*> rows = SelectedInOrder(FlightList);
  // When the current row is not found, at becomes 0 after the increment and the walk starts from
  // the first selected row.
  qsizetype at = rows.indexOf(FCurrentRow);
  FCurrentRow = nullptr;
  // Example: with r1, r2 and r3 selected and r1 current, a declined r2 is skipped and r3 starts.
  for (++at; at < rows.size(); ++at) {
    const TFlItem* entry = EntryOf(rows[at]);
    if (entry && DownloadFlight(*entry)) {
      FCurrentRow = rows[at];
      break;
    }
  }
  if (CurrentPage() != PageDownload) ShowPage(PageDownload);
  // The finished flight is opened while the next download may already be running.
  if (CheckOpenFlight->isChecked() && FMain && QFileInfo::exists(finished)) FMain->OpenFileList({finished}, true);
  if (FCurrentRow) return;
  // With no flight left, the folder joins the recent list, and a delete-all is requested only
  // after a confirmation.
  DownloadDone();
  AddRecentItem(ComboSaveFlights);
  if (CheckDeleteFlights->isChecked() && FDevice.Has(dcDeleteAll) &&
      PromptAsk(TPromptKind::Warning, tr("Do you really want to delete\rflights from device?"), pbOk | pbCancel) == mrOk)
    RequestOperation(drDeleteAll);
}

void TWizardDialog::DownloadDone() {
  ProgressBar->setValue(100);
  LabelProgressMsg->setText(tr("Download completed."));
  // Next is rewired to run the following ticked action, or to finish.
  SetNextButton();
}
