/*
 * Runs a page-by-page wizard that prepares map, airspace, waypoint and settings files for a
 * handheld device, a desktop folder or a removable drive, and hands them to an uploader worker.
 * The pages go Options, Destination, Region (the map with a draggable rectangle), an optional
 * vector-map download, then Upload; each Show method sets the texts and binds the Next and Back
 * buttons through SetNext and SetBack. The rectangle lives in FRegion and the settings, and
 * EstimateSize fills FAirspace and FWaypointText, which Prepare later writes into the wizard's
 * private temporary folder. The worker reports through WizardProgress, queued onto the GUI thread,
 * and map downloads run on detached threads counted through FRunningDownloads.
 */
#include "options/mobile_wizard.h"

#include <QBuffer>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cmath>
#include <thread>

#include "binding/web_request.h"
#include "core/ansi_text.h"
#include "core/app_error.h"
#include "core/app_paths.h"
#include "core/devel_switches.h"
#include "core/http_utils.h"
#include "core/log_writer.h"
#include "core/prompt.h"
#include "core/setting.h"
#include "core/units.h"
#include "mapdata/vm2_container.h"
#include "mapdata/vm2_download.h"
#include "widgets/paint_win.h"
#include "options/folder_boxes.h"
#include "planning/airspace_container.h"
#include "planning/airspace_geojson.h"
#include "planning/airspace_qzb.h"
#include "planning/obs_zone.h"
#include "planning/wp_container.h"
#include "widgets/checked_combo_box.h"

namespace {

// Marks an unset region edge; a region with any edge equal to this counts as undefined everywhere
// below.
constexpr float kNone = -16384.0f;
constexpr int kHandle = 3;  // pixels around a corner or an edge's middle that grab it

// Bits of the map options.
constexpr uint32_t kTerrainLow = 1, kTerrainMedium = 2, kTerrainHigh = 4, kRoads = 8 | 16 | 32 | 64, kElevations = 256;

// Creates a named check box under parent and adds it to layout, so each option takes one call.
QCheckBox* Check(QWidget* parent, QLayout* layout, const char* name, const QString& text) {
  auto* box = new QCheckBox(text, parent);
  box->setObjectName(QLatin1String(name));
  layout->addWidget(box);
  return box;
}

}  // namespace

// FRegion and FSavedRegion both start from the stored rectangle; FSavedRegion is what a rejected
// drag falls back to.
TPPcWizard::TPPcWizard(TSettingValues& settings, TSources sources, QWidget* parent)
    : TMapForm(settings, parent),
      FSources(sources),
      FDevice(settings.MobWiz.HandheldFolder),
      FRegion(settings.MobWiz.Rectangle),
      FSavedRegion(settings.MobWiz.Rectangle),
      FRunningDownloads(std::make_shared<std::atomic<int>>(0)) {
  setObjectName(QStringLiteral("PPcWizard"));
  setWindowTitle(tr("Volantis Mobile Wizard"));
  setWindowFlag(Qt::Window);
  // The prepared files live in a private folder of their own.
  // A unique folder: two wizards (or two programs) never share it.
  QDir().mkpath(GetPrivateTempDir());
  // The template's X's are replaced with random characters, giving each wizard its own folder.
  QTemporaryDir prepared(QDir(GetPrivateTempDir()).filePath(QStringLiteral("mobile-XXXXXX")));
  // Auto-removal is off so the folder outlives this local object; the destructor deletes it.
  prepared.setAutoRemove(false);
  FTempFolder = prepared.path();
  // The uploader calls back on its own thread, so each report is queued to run WizardProgress on
  // the GUI thread.
  FWorker = std::make_unique<THandheldUploader>(FDevice, [this](int step, int code) {
    QMetaObject::invokeMethod(this, [this, step, code] { WizardProgress(step, code); }, Qt::QueuedConnection);
  });
  // The map shows the region, never the program's last view.
  FBoundsLow.la = FBoundsLow.lo = 1;
  FBoundsHigh.la = FBoundsHigh.lo = 1;
  // The map's named zoom hook routes "selection" to ZoomToRegion, which frames the stored
  // rectangle.
  FOnNamedZoom = [this](const QString& text, bool& asDistance) { ZoomToRegion(text, asDistance); };
  FTimer = new QTimer(this);
  // DownloadTick runs once a second while the download page shows, started by ShowDownload.
  FTimer->setInterval(1000);
  connect(FTimer, &QTimer::timeout, this, [this] { DownloadTick(); });
  BuildPages();
  const TMobWizSettings& m = Settings().MobWiz;
  RadioPocket->setChecked(m.CopyToDevice);
  RadioDesktop->setChecked(!m.CopyToDevice);
  ComboDestPocket->addItems(SplitCommaText(m.Destinations));
  ComboDestDesktop->addItems(SplitCommaText(m.DesktopDest));
  ComboBase->addItems(SplitCommaText(m.Basename));
  // Each remembered list shows its first entry, or nothing when it is empty.
  for (QComboBox* box : {ComboDestPocket, ComboDestDesktop, ComboBase}) box->setCurrentIndex(box->count() ? 0 : -1);
  // The same state is requested again when Back leaves the upload page.
  FWorker->RequestState(2);
  ShowOptions();
}

// The timer is stopped and the worker destroyed before the files go, so neither can touch the
// folder while it is removed.
TPPcWizard::~TPPcWizard() {
  FTimer->stop();
  FWorker.reset();
  for (const char* ext : {".cit", ".qzb", ".qzp"}) QFile::remove(QDir(FTempFolder).filePath(QStringLiteral("mVolantis") + ext));
  QDir(FTempFolder).removeRecursively();
}

void TPPcWizard::BuildPages() {
  // Relies on the base form having a vertical layout, into which the title block goes first and
  // the button row last.
  auto* outer = static_cast<QVBoxLayout*>(layout());
  auto* top = new QWidget(this);
  auto* topLayout = new QVBoxLayout(top);
  LabelPageTitle = new QLabel(top);
  LabelPageTitle->setObjectName(QStringLiteral("LabelPageTitle"));
  QFont bold = LabelPageTitle->font();
  bold.setBold(true);
  LabelPageTitle->setFont(bold);
  LabelPageHelp = new QLabel(top);
  LabelPageHelp->setObjectName(QStringLiteral("LabelPageHelp"));
  topLayout->addWidget(LabelPageTitle);
  topLayout->addWidget(LabelPageHelp);
  outer->insertWidget(0, top);

  // Options.
  PageOptions = new QWidget(PageControl);
  PageOptions->setObjectName(QStringLiteral("PageOptions"));
  {
    auto* l = new QVBoxLayout(PageOptions);
    auto* group = new QGroupBox(tr("Items"), PageOptions);
    auto* g = new QVBoxLayout(group);
    auto* row = new QHBoxLayout;
    CheckIso = Check(group, row, "CheckIso", tr("Terrain"));
    ComboTerrainDetails = new QComboBox(group);
    ComboTerrainDetails->setObjectName(QStringLiteral("ComboTerrainDetails"));
    ComboTerrainDetails->addItems({tr("Low details"), tr("Medium details"), tr("High details")});
    row->addWidget(ComboTerrainDetails);
    row->addStretch();
    g->addLayout(row);
    CheckWrt = Check(group, g, "CheckWrt", tr("Roads, Rails, Rivers, Lakes and Towns"));
    CheckAlt = Check(group, g, "CheckAlt", tr("Terrain elevations"));
    CheckWpTsk = Check(group, g, "CheckWpTsk", tr("Waypoints and tasks"));
    CheckAs = Check(group, g, "CheckAs", tr("Airspace"));
    CheckSettings = Check(group, g,
                          "CheckSettings",
                          tr("Settings (Vector map color scheme, units, triangle properties, default observation zones)"));
    l->addWidget(group);
    l->addStretch();
    // The detail choice is usable only while terrain is ticked.
    connect(CheckIso, &QCheckBox::toggled, ComboTerrainDetails, &QWidget::setEnabled);
  }
  PageControl->addWidget(PageOptions);

  // Destination.
  PageDest = new QWidget(PageControl);
  PageDest->setObjectName(QStringLiteral("PageDest"));
  {
    auto* l = new QVBoxLayout(PageDest);
    auto* group = new QGroupBox(tr("Destination"), PageDest);
    auto* g = new QGridLayout(group);
    RadioDesktop = new QRadioButton(tr("Copy to My Computer"), group);
    RadioDesktop->setObjectName(QStringLiteral("RadioDesktop"));
    ComboDestDesktop = new QComboBox(group);
    ComboDestDesktop->setObjectName(QStringLiteral("ComboDestDesktop"));
    ComboDestDesktop->setEditable(true);
    BtnBrowseDesktop = new QPushButton(tr("B&rowse"), group);
    BtnBrowseDesktop->setObjectName(QStringLiteral("BtnBrowseDesktop"));
    RadioPocket = new QRadioButton(tr("Copy through Active Sync"), group);
    RadioPocket->setObjectName(QStringLiteral("RadioPocket"));
    ComboDestPocket = new QComboBox(group);
    ComboDestPocket->setObjectName(QStringLiteral("ComboDestPocket"));
    ComboDestPocket->setEditable(true);
    BtnBrowsePocket = new QPushButton(tr("B&rowse"), group);
    BtnBrowsePocket->setObjectName(QStringLiteral("BtnBrowsePocket"));
    RadioBrisko = new QRadioButton(tr("Copy to Brisko"), group);
    RadioBrisko->setObjectName(QStringLiteral("RadioBrisko"));
    ComboBriskoDrive = new QComboBox(group);
    ComboBriskoDrive->setObjectName(QStringLiteral("ComboBriskoDrive"));
    ComboBriskoProfiles = new TCheckedComboBox(group);
    ComboBriskoProfiles->setObjectName(QStringLiteral("ComboBriskoProfiles"));
    ComboBriskoProfiles->CapSelectAll = tr("&Select All");
    ComboBriskoProfiles->CapDeSelectAll = tr("&Deselect All");
    ComboBriskoProfiles->SetEmptyValue(tr("Don't assign to profiles"));
    CheckAssignToAll = new QCheckBox(tr("Assign to all profiles"), group);
    CheckAssignToAll->setObjectName(QStringLiteral("CheckAssignToAll"));
    CheckAssignToAll->setTristate(true);
    g->addWidget(RadioDesktop, 0, 0, 1, 2);
    g->addWidget(ComboDestDesktop, 1, 0);
    g->addWidget(BtnBrowseDesktop, 1, 1);
    g->addWidget(RadioPocket, 2, 0, 1, 2);
    g->addWidget(ComboDestPocket, 3, 0);
    g->addWidget(BtnBrowsePocket, 3, 1);
    g->addWidget(RadioBrisko, 4, 0, 1, 2);
    g->addWidget(ComboBriskoDrive, 5, 0);
    g->addWidget(ComboBriskoProfiles, 6, 0);
    g->addWidget(CheckAssignToAll, 6, 1);
    LabelErrorDestFolder = new QLabel(group);
    LabelErrorDestFolder->setObjectName(QStringLiteral("LabelErrorDestFolder"));
    LabelErrorDestFolder->setStyleSheet(QStringLiteral("color: red"));
    g->addWidget(LabelErrorDestFolder, 7, 0, 1, 2);
    l->addWidget(group);
    auto* name = new QGroupBox(tr("Name"), PageDest);
    auto* n = new QHBoxLayout(name);
    n->addWidget(new QLabel(tr("Files basename:"), name));
    ComboBase = new QComboBox(name);
    ComboBase->setObjectName(QStringLiteral("ComboBase"));
    ComboBase->setEditable(true);
    n->addWidget(ComboBase, 1);
    l->addWidget(name);
    l->addStretch();
    // Typing into a destination ticks its choice.
    connect(ComboDestDesktop, &QComboBox::editTextChanged, this, [this] { RadioDesktop->setChecked(true); });
    connect(ComboDestPocket, &QComboBox::editTextChanged, this, [this] {
      // The handheld choice stays disabled until DeviceConnected, so typing alone cannot pick an
      // absent device.
      if (RadioPocket->isEnabled()) RadioPocket->setChecked(true);
    });
    connect(ComboDestDesktop->lineEdit(), &QLineEdit::editingFinished, this, [this] { CheckDesktopFolder(); });
    connect(BtnBrowseDesktop, &QPushButton::clicked, this, [this] {
      const QString dir = QFileDialog::getExistingDirectory(this, tr("Save files to folder:"),
                                                            ComboDestDesktop->currentText());
      if (dir.isEmpty()) return;
      ComboDestDesktop->setEditText(QDir::toNativeSeparators(dir));
      RadioDesktop->setChecked(true);
    });
    connect(BtnBrowsePocket, &QPushButton::clicked, this, [this] {
      TBrowseCeFolder browser(FDevice, this);
      browser.SetFolder(ComboDestPocket->currentText());
      if (!browser.Execute()) return;
      ComboDestPocket->setEditText(browser.GetFolder());
      RadioPocket->setChecked(true);
    });
    // Each drive has its own profile list, refilled when another drive is chosen.
    connect(ComboBriskoDrive, &QComboBox::currentIndexChanged, this, [this] { FillProfiles(); });
    ComboBriskoProfiles->OnChange = [this](QObject*) { ProfilesChanged(); };
    ComboBriskoProfiles->OnEnter = [this](QObject*) { RadioBrisko->setChecked(true); };
    ComboBriskoProfiles->OnClick = [this](QObject*) { RadioBrisko->setChecked(true); };
    connect(CheckAssignToAll, &QCheckBox::clicked, this, [this] {
      // A user click sets every profile; grey is only ever shown.
      const bool all = CheckAssignToAll->checkState() != Qt::Unchecked;
      CheckAssignToAll->setCheckState(all ? Qt::Checked : Qt::Unchecked);
      // Raised while the loop ticks profiles, so ProfilesChanged does not reset this box after
      // every single change.
      FProfileClick = true;
      for (int i = 0; i < ComboBriskoProfiles->Items().size(); ++i) ComboBriskoProfiles->SetChecked(i, all);
      FProfileClick = false;
      RadioBrisko->setChecked(true);
    });
  }
  PageControl->addWidget(PageDest);

  // Region: the map page with its zoom buttons and size line.
  {
    auto* bar = new QWidget(PageRoute);
    auto* b = new QHBoxLayout(bar);
    b->setContentsMargins(4, 2, 4, 2);
    ZoomOutBtn = new QPushButton(tr("Zoom Out"), bar);
    ZoomOutBtn->setObjectName(QStringLiteral("ZoomOutBtn"));
    ZoomInBtn = new QPushButton(tr("Zoom In"), bar);
    ZoomInBtn->setObjectName(QStringLiteral("ZoomInBtn"));
    LabelMemUse = new QLabel(bar);
    LabelMemUse->setObjectName(QStringLiteral("LabelMemUse"));
    b->addWidget(ZoomOutBtn);
    b->addWidget(ZoomInBtn);
    b->addWidget(LabelMemUse, 1);
    bar->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    static_cast<QVBoxLayout*>(PageRoute->layout())->addWidget(bar);
    // Zoom In scales by 1.25 and Zoom Out by 0.8, so one of each returns to the same scale.
    connect(ZoomInBtn, &QPushButton::clicked, this, [this] { SetZoom(QStringLiteral("125e-2x"), true); });
    connect(ZoomOutBtn, &QPushButton::clicked, this, [this] { SetZoom(QStringLiteral("8e-1x"), true); });
  }

  // Download.
  PageDownloadProgress = new QWidget(PageControl);
  PageDownloadProgress->setObjectName(QStringLiteral("PageDownloadProgress"));
  {
    auto* l = new QVBoxLayout(PageDownloadProgress);
    auto* group = new QGroupBox(tr("Downloading data for selected region"), PageDownloadProgress);
    auto* g = new QVBoxLayout(group);
    Label1 = new QLabel(group);
    Label1->setObjectName(QStringLiteral("Label1"));
    pbVecData = new QProgressBar(group);
    pbVecData->setObjectName(QStringLiteral("pbVecData"));
    CheckContinue = Check(group, g, "CheckContinue", tr("Continue when download is finished"));
    CheckContinue->setChecked(true);
    g->insertWidget(0, Label1);
    g->insertWidget(1, pbVecData);
    l->addWidget(group);
    l->addStretch();
  }
  PageControl->addWidget(PageDownloadProgress);

  // Upload.
  PageUpload = new QWidget(PageControl);
  PageUpload->setObjectName(QStringLiteral("PageUpload"));
  {
    auto* l = new QVBoxLayout(PageUpload);
    auto* group = new QGroupBox(tr("Progress "), PageUpload);
    auto* g = new QVBoxLayout(group);
    LabelProgressMsg = new QLabel(group);
    LabelProgressMsg->setObjectName(QStringLiteral("LabelProgressMsg"));
    ProgressBar = new QProgressBar(group);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    g->addWidget(LabelProgressMsg);
    g->addWidget(ProgressBar);
    l->addWidget(group);
    l->addStretch();
  }
  PageControl->addWidget(PageUpload);

  auto* buttons = new QWidget(this);
  auto* b = new QHBoxLayout(buttons);
  b->addStretch();
  BtnBack = new QPushButton(tr("< &Back"), buttons);
  BtnBack->setObjectName(QStringLiteral("BtnBack"));
  BtnNext = new QPushButton(tr("&Next >"), buttons);
  BtnNext->setObjectName(QStringLiteral("BtnNext"));
  BtnCancel = new QPushButton(tr("Cancel"), buttons);
  BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
  b->addWidget(BtnBack);
  b->addWidget(BtnNext);
  b->addWidget(BtnCancel);
  outer->addWidget(buttons);
  // Next and Back run whatever the current page last bound, and do nothing when no action is
  // bound.
  connect(BtnNext, &QPushButton::clicked, this, [this] {
    if (FNextAction) FNextAction();
  });
  connect(BtnBack, &QPushButton::clicked, this, [this] {
    if (FBackAction) FBackAction();
  });
  connect(BtnCancel, &QPushButton::clicked, this, &QWidget::close);
  resize(760, 560);
}

QWidget* TPPcWizard::CurrentPage() const { return PageControl->currentWidget(); }

// Binding a Next action always re-enables the button; pages that must wait disable it after this
// call.
void TPPcWizard::SetNext(const QString& text, std::function<void()> action) {
  BtnNext->setText(text);
  BtnNext->setEnabled(true);
  FNextAction = std::move(action);
}

void TPPcWizard::SetBack(std::function<void()> action) {
  // A null action leaves Back disabled, which is how the first and the download pages stop
  // backward steps.
  BtnBack->setEnabled(static_cast<bool>(action));
  FBackAction = std::move(action);
}

// --- Options ------------------------------------------------------------------

void TPPcWizard::ShowOptions() {
  PageControl->setCurrentWidget(PageOptions);
  LabelPageTitle->setText(tr("Options"));
  LabelPageHelp->setText(tr("Select options for uploading to your Pocket PC"));
  const TMobWizSettings& m = Settings().MobWiz;
  // The four stored bytes form one mask, lowest byte first, the reverse of the split in
  // OptionsNext.
  const uint32_t options = uint32_t(m.MapOptions[0]) | uint32_t(m.MapOptions[1]) << 8 |
                           uint32_t(m.MapOptions[2]) << 16 | uint32_t(m.MapOptions[3]) << 24;
  int detail = -1;
  // The highest terrain bit wins: a mask of 3 (low and medium bits) gives medium, index 1.
  if (options & kTerrainLow) detail = 0;
  if (options & kTerrainMedium) detail = 1;
  if (options & kTerrainHigh) detail = 2;
  CheckIso->setChecked(detail >= 0);
  // With terrain off the combo still shows medium as the choice offered when it is turned on
  // again.
  ComboTerrainDetails->setCurrentIndex(detail >= 0 ? detail : 1);
  ComboTerrainDetails->setEnabled(CheckIso->isChecked());
  CheckWrt->setChecked((options & kRoads) == kRoads);
  CheckAlt->setChecked(options & kElevations);
  CheckWpTsk->setChecked(m.UploadWpTsk);
  CheckAs->setChecked(m.UploadAirspace);
  CheckSettings->setChecked(m.UploadSetup);
  SetBack(nullptr);
  SetNext(tr("&Next >"), [this] { OptionsNext(); });
}

void TPPcWizard::OptionsNext() {
  TMobWizSettings& m = Settings().MobWiz;
  uint32_t options = 0;
  // Index 0, 1 or 2 maps to 1, 3 or 7, so every higher detail also carries the lower bits; the
  // clamp keeps an unset index (-1) on low.
  if (CheckIso->isChecked()) options |= std::array<uint32_t, 3>{1, 3, 7}[size_t(std::clamp(ComboTerrainDetails->currentIndex(), 0, 2))];
  // 120 is the same bit set as kRoads, which ShowOptions requires in full.
  if (CheckWrt->isChecked()) options |= 120;
  if (CheckAlt->isChecked()) options |= kElevations;
  for (size_t i = 0; i < 4; ++i) m.MapOptions[i] = uint8_t(options >> (8 * i));
  m.UploadWpTsk = CheckWpTsk->isChecked();
  m.UploadAirspace = CheckAs->isChecked();
  m.UploadSetup = CheckSettings->isChecked();
  ShowDest();
}

// --- Destination ----------------------------------------------------------------

void TPPcWizard::ShowDest() {
  PageControl->setCurrentWidget(PageDest);
  LabelPageTitle->setText(tr("Destination"));
  LabelPageHelp->setText(tr("Select destination and basename"));
  LabelErrorDestFolder->clear();
  SetBack([this] { ShowOptions(); });
  SetNext(tr("&Next >"), [this] { DestNext(); });
  // The desktop choice is the default until the handheld or a removable drive shows up.
  RadioDesktop->setChecked(true);
  for (QWidget* w : std::initializer_list<QWidget*>{RadioPocket, ComboDestPocket, BtnBrowsePocket}) w->setEnabled(false);
  QStringList roots;
  // The drive provider in the sources wins over the program's own, so a different provider can
  // stand in for the real one.
  IDriveProvider& drives = FSources.Drives ? *FSources.Drives : DriveProvider();
  for (const TDrive& d : drives.RemovableDrives()) roots << d.Root;
  FDrives = FindBriskoDrives(roots);
  const bool any = !FDrives.empty();
  for (QWidget* w : std::initializer_list<QWidget*>{RadioBrisko, ComboBriskoDrive, ComboBriskoProfiles, CheckAssignToAll})
    w->setEnabled(any);
  // Signals are blocked while the combo is refilled so FillProfiles runs once, explicitly, for the
  // final choice and not for each added drive.
  ComboBriskoDrive->blockSignals(true);
  ComboBriskoDrive->clear();
  for (const TBriskoDrive& d : FDrives) ComboBriskoDrive->addItem(QDir::toNativeSeparators(d.Root));
  // The last drive found is preselected.
  ComboBriskoDrive->setCurrentIndex(any ? int(FDrives.size()) - 1 : -1);
  ComboBriskoDrive->blockSignals(false);
  FillProfiles();
  if (any) RadioBrisko->setChecked(true);
  // The handheld answers when its folder is there; asked once the page shows.
  QTimer::singleShot(0, this, [this] {
    if (FDevice.Answers()) DeviceConnected();
  });
}

void TPPcWizard::DeviceConnected() {
  for (QWidget* w : std::initializer_list<QWidget*>{RadioPocket, ComboDestPocket, BtnBrowsePocket}) w->setEnabled(true);
}

void TPPcWizard::FillProfiles() {
  const int i = ComboBriskoDrive->currentIndex();
  // An out-of-range or -1 index gives an empty profile list.
  ComboBriskoProfiles->SetItems(i >= 0 && i < int(FDrives.size()) ? FDrives[size_t(i)].Profiles : QStringList());
  ProfilesChanged();
}

void TPPcWizard::ProfilesChanged() {
  if (FProfileClick) return;
  const int n = int(ComboBriskoProfiles->Items().size());
  const int ticked = ComboBriskoProfiles->CheckedCount();
  // Reflects the profiles in the tri-state box: none ticked unchecked, all ticked checked,
  // otherwise partial; with no profiles at all 0 equals n and the box is unchecked.
  CheckAssignToAll->setCheckState(ticked == 0 ? Qt::Unchecked : ticked == n ? Qt::Checked : Qt::PartiallyChecked);
}

void TPPcWizard::CheckDesktopFolder() { ConfirmFolderBox(ComboDestDesktop); }

void TPPcWizard::DestNext() {
  // The warning only informs; the step goes on.
  if (RadioDesktop->isChecked() && CheckSettings->isChecked())
    PromptAsk(TPromptKind::Warning, tr("Settings will not be written to Mobile Device."), pbOk);
  if (RadioPocket->isChecked() && !FDevice.FolderExists(ComboDestPocket->currentText())) {
    LabelErrorDestFolder->setText(tr("Folder does not exist!"));
    return;
  }
  if (RadioDesktop->isChecked()) {
    CheckDesktopFolder();
    // ConfirmFolderBox may have created the folder or cut the text back, so the folder is tested
    // again after it.
    if (!QFileInfo(ComboDestDesktop->currentText()).isDir()) {
      LabelErrorDestFolder->setText(tr("Folder does not exist!"));
      return;
    }
  }
  TMobWizSettings& m = Settings().MobWiz;
  // All three recent lists are saved whichever destination is chosen.
  m.Destinations = JoinCommaText(AddRecentItem(ComboDestPocket));
  m.DesktopDest = JoinCommaText(AddRecentItem(ComboDestDesktop));
  m.Basename = JoinCommaText(AddRecentItem(ComboBase));
  m.CopyToDevice = RadioPocket->isChecked();
  ShowRegion();
}

// --- Region ---------------------------------------------------------------------

void TPPcWizard::ShowRegion() {
  PageControl->setCurrentWidget(PageRoute);
  LabelPageTitle->setText(tr("Region"));
  LabelPageHelp->setText(tr("Drag a rectangle to define region"));
  SetBack([this] { ShowDest(); });
  SetNext(tr("&Next >"), [this] { RegionNext(); });
  SetView(kMapView);
  // The "selection" zoom reaches ZoomToRegion through FOnNamedZoom.
  SetZoom(QStringLiteral("selection"), true);
  EstimateSize();
}

// Sets the view scale so the region spans twice its own size, leaving it about half of the view;
// any other named zoom is left to the base form.
void TPPcWizard::ZoomToRegion(const QString& text, bool& asDistance) {
  if (text != QLatin1String("selection")) return;
  const QSize client = ClientSize();
  if (client.width() <= 0 || client.height() <= 0) return;
  const auto [l, t, r, b] = FRegion;
  // The span used when no full region is set; the view then keeps its current centre.
  double span = 0.047090032070788004;
  if (l != kNone && t != kNone && r != kNone && b != kNone) {
    FCenter.la = (t + b) / 2.0;
    FCenter.lo = (l + r) / 2.0;
    const double c = std::cos(double(FCenter.la));
    // The larger of the scaled width and the height adjusted to the client's aspect decides, so
    // the whole region fits both ways.
    span = std::max(std::abs(r - l) * c * 2, std::abs(t - b) * 2 * client.width() / double(client.height()));
  }
  const double c = std::cos(double(FCenter.la));
  FView.Ky = -client.width() / span;
  FView.Kx = -FView.Ky * c;
  asDistance = false;
}

// Projects the region to pixels and normalizes it, since the top latitude maps to the smaller y;
// an unset region or invalid view gives a null rectangle.
QRect TPPcWizard::RegionPixels() const {
  const auto [l, t, r, b] = FRegion;
  if (l == kNone || t == kNone || r == kNone || b == kNone || !FView.Valid()) return {};
  return QRect(QPoint(int(std::lround(FView.X(l))), int(std::lround(FView.Y(t)))),
               QPoint(int(std::lround(FView.X(r))), int(std::lround(FView.Y(b)))))
      .normalized();
}

bool TPPcWizard::SetRegionFromPixels(const QRect& pixels) {
  const QRect p = pixels.normalized();
  // A drag smaller than 10 by 10 pixels is not kept, so a click does not replace the region; the
  // caller then restores the saved one.
  const bool kept = p.width() >= 10 && p.height() >= 10 && FView.Valid();
  if (kept) {
    FRegion = {float(FView.Lon(p.left())), float(FView.Lat(p.top())), float(FView.Lon(p.right())),
               float(FView.Lat(p.bottom()))};
    Settings().MobWiz.Rectangle = FRegion;
  }
  RtePB->PostRedraw();
  EstimateSize();
  return kept;
}

// Returns a bit set of the edges a point grabs: 1 left, 2 top, 4 right, 8 bottom, each within
// kHandle pixels at a corner or an edge's middle. A point at the top-left corner gives 1|2 = 3;
// one at the left edge's middle gives 1.
int TPPcWizard::EdgesAt(QPoint p) const {
  const QRect r = RegionPixels();
  if (r.isNull()) return 0;
  const auto near = [](int a, int b) { return std::abs(a - b) <= kHandle; };
  const int cx = r.center().x(), cy = r.center().y();
  int edges = 0;
  const bool onX[3] = {near(p.x(), r.left()), near(p.x(), cx), near(p.x(), r.right())};
  const bool onY[3] = {near(p.y(), r.top()), near(p.y(), cy), near(p.y(), r.bottom())};
  if (onX[0] && (onY[0] || onY[1] || onY[2])) edges |= 1;
  if (onX[2] && (onY[0] || onY[1] || onY[2])) edges |= 4;
  if (onY[0] && (onX[0] || onX[1] || onX[2])) edges |= 2;
  if (onY[2] && (onX[0] || onX[1] || onX[2])) edges |= 8;
  return edges;
}

void TPPcWizard::RtePbMouseDown(QMouseEvent* e) {
  // Other pages and other buttons keep the base map's mouse handling.
  if (CurrentPage() != PageRoute || e->button() != Qt::LeftButton) return TMapForm::RtePbMouseDown(e);
  FSavedRegion = FRegion;
  FDragEdges = EdgesAt(e->position().toPoint());
  // Off any handle, a fresh rectangle starts at the pointer with its right and bottom edges
  // following the mouse.
  FDragRect = FDragEdges ? RegionPixels() : QRect(e->position().toPoint(), QSize(1, 1));
  if (!FDragEdges) FDragEdges = 4 | 8;
  FDragging = true;
}

void TPPcWizard::RtePbMouseMove(QMouseEvent* e) {
  const QPoint p = e->position().toPoint();
  if (CurrentPage() != PageRoute) return TMapForm::RtePbMouseMove(e);
  if (!FDragging) {
    const int edges = EdgesAt(p);
    Qt::CursorShape shape = Qt::ArrowCursor;
    // The corner pairs get diagonal cursors (top-left and bottom-right one way, bottom-left and
    // top-right the other), single edges straight ones.
    if (edges == (1 | 2) || edges == (4 | 8)) shape = Qt::SizeFDiagCursor;
    else if (edges == (1 | 8) || edges == (4 | 2)) shape = Qt::SizeBDiagCursor;
    else if (edges == 1 || edges == 4) shape = Qt::SizeHorCursor;
    else if (edges == 2 || edges == 8) shape = Qt::SizeVerCursor;
    RtePB->setCursor(shape);
    return;
  }
  // Only the grabbed edges follow the pointer; the others stay put.
  if (FDragEdges & 1) FDragRect.setLeft(p.x());
  if (FDragEdges & 2) FDragRect.setTop(p.y());
  if (FDragEdges & 4) FDragRect.setRight(p.x());
  if (FDragEdges & 8) FDragRect.setBottom(p.y());
  RtePB->update();
}

void TPPcWizard::RtePbMouseUp(QMouseEvent* e) {
  if (CurrentPage() != PageRoute || !FDragging) return TMapForm::RtePbMouseUp(e);
  FDragging = false;
  // A rejected drag restores the region that was set when the button went down.
  if (!SetRegionFromPixels(FDragRect)) FRegion = FSavedRegion;
  RtePB->PostRedraw();
}

void TPPcWizard::RtePbPaintAfter() {
  TMapForm::RtePbPaintAfter();
  QPainter* canvas = RtePB->Canvas();
  if (!canvas || CurrentPage() != PageRoute) return;
  // While dragging, the unsaved pixel rectangle is drawn; otherwise the stored region.
  const QRect r = FDragging ? FDragRect.normalized() : RegionPixels();
  if (r.isNull()) return;
  canvas->save();
  canvas->setBrush(Qt::NoBrush);
  canvas->setPen(QPen(Qt::black, 1, Qt::SolidLine));
  canvas->drawRect(r);
  canvas->setPen(QPen(Qt::black, 1, Qt::DotLine));
  canvas->drawRect(r.adjusted(2, 2, -2, -2));
  canvas->setPen(QPen(Qt::black, 1));
  canvas->setBrush(Qt::white);
  // Eight handles are drawn at the corners and edge middles, skipping the centre point.
  for (const int x : {r.left(), r.center().x(), r.right()})
    for (const int y : {r.top(), r.center().y(), r.bottom()})
      if (x != r.center().x() || y != r.center().y()) canvas->drawRect(x - 4, y - 4, 8, 8);
  canvas->restore();
}

// Unlike OptionsNext, terrain asks for all three detail bits whatever detail is chosen.
uint32_t TPPcWizard::LayerMask() const {
  uint32_t mask = 0;
  if (CheckIso->isChecked()) mask |= 1 | 2 | 4;
  if (CheckWrt->isChecked()) mask |= 8 | 16 | 64 | 32;
  if (CheckAlt->isChecked()) mask |= 256;
  return mask;
}

// Works out the sizes shown under the map and, along the way, produces the airspace bytes and
// waypoint text that Prepare later writes; all three sizes are reset first, so an undefined region
// shows zeros.
void TPPcWizard::EstimateSize() {
  const auto [l, t, r, b] = FRegion;
  FMapKb = FAirspaceKb = FWpKb = 0;
  if (l == kNone || t == kNone || r == kNone || b == kNone) {
    LabelMemUse->setText(SizeText());
    return;
  }
  // Normalized so the smaller longitude comes first and the larger latitude second, whichever way
  // the rectangle was dragged.
  const TLoLaRect rect{std::min(l, r), std::max(t, b), std::max(l, r), std::min(t, b)};
  const TMobWizSettings& m = Settings().MobWiz;
  const int32_t options = int32_t(uint32_t(m.MapOptions[0]) | uint32_t(m.MapOptions[1]) << 8 |
                                  uint32_t(m.MapOptions[2]) << 16 | uint32_t(m.MapOptions[3]) << 24);
  if (FSources.Maps) FMapKb = double(FSources.Maps->SelectExportArea(rect, options)) / 1024;
  FAirspace.clear();
  if (FSources.Airspace && CheckAs->isChecked()) {
    if (DevelSwitches().AirspaceAsGeoJson) {
      QBuffer buffer(&FAirspace);
      buffer.open(QIODevice::WriteOnly);
      SavetoGeoJsonStream(*FSources.Airspace, buffer);
    } else {
      SaveToQzbBytes(*FSources.Airspace, FAirspace);
    }
  }
  FAirspaceKb = double(FAirspace.size()) / 1024;
  FWaypointText.clear();
  if (FSources.Waypoints && CheckWpTsk->isChecked()) {
    // Changes the selection of the source waypoints to those inside the region before saving them.
    FSources.Waypoints->SelectInRect(rect);
    QStringList lines;
    FWaypointText = FSources.Waypoints->SaveToStrings(lines, QString(), false, true);
  }
  FWpKb = double(FWaypointText.toUtf8().size()) / 1024;
  LabelMemUse->setText(SizeText());
}

QString TPPcWizard::SizeText() const {
  // The translated text doubles as the printf format; the total divides the KB sum by 1024 to give
  // MB.
  return QString::asprintf(tr("Map: %.0f KB, Airspace: %.0f KB, Waypoints and tasks: %.0f KB, Total %.1f MB")
                               .toUtf8()
                               .constData(),
                           FMapKb, FAirspaceKb, FWpKb, (FMapKb + FAirspaceKb + FWpKb) / 1024);
}

void TPPcWizard::RegionNext() {
  const auto [l, t, r, b] = FRegion;
  TVM2DownloadManager* downloads = FSources.Maps ? FSources.Maps->Downloads() : nullptr;
  // Without a region or a download manager there is nothing to fetch, and the upload follows at
  // once.
  if (l == kNone || !downloads) return ShowUpload();
  const TLoLaRect rect{std::min(l, r), std::max(t, b), std::max(l, r), std::min(t, b)};
  const uint32_t mask = LayerMask();
  if (mask == 0 || downloads->IsRectUpToDate(rect, mask)) return ShowUpload();
  const int answer = PromptAsk(TPromptKind::Warning,
                               tr("Vector map data download is not yet finished for selected region.\r\nDo you wish "
                                  "to download data now and continue later?"),
                               pbYes | pbNo | pbCancel);
  // No goes on with the data already at hand; Cancel or a closed prompt stays on the region page.
  if (answer == mrNo) return ShowUpload();
  if (answer != mrYes) return;
  const int tiles = downloads->CountOutdatedLayers(rect, mask);
  if (tiles > kMaxDownloadTiles) {
    PromptAsk(TPromptKind::Warning, tr("Requested download size is too big, please select a smaller area"), pbOk);
    return;
  }
  // Progress counters are zeroed so DownloadTick counts only this run.
  downloads->Reset();
  downloads->Done = 0;
  downloads->Queued = 0;
  pbVecData->setMaximum(std::max(1, tiles));
  // Ten threads share out the region's tiles; the last one to end finishes
  // the page on the main thread (a closed wizard is not touched).
  constexpr int kThreads = 10;
  *FRunningDownloads = kThreads;
  QPointer<TPPcWizard> self(this);
  TVM2Container* maps = FSources.Maps;
  for (int i = 0; i < kThreads; ++i) {
    std::thread([maps, downloads, rect, mask, running = FRunningDownloads, self] {
      TCWebRequest web;
      SetRequestProxy(web);
      try {
        downloads->DownloadRect(rect, mask, web);
      } catch (const std::exception& e) {
        WriteLog(QStringLiteral("mobile.log"), QStringLiteral("Download: %1").arg(QString::fromUtf8(e.what())));
      }
      // The decrement is done under the map container's lock; the thread that brings it to zero
      // queues DownloadsDone, and the QPointer is checked again on the GUI thread in case the
      // wizard has gone by then.
      std::unique_lock lock(maps->Lock());
      if (--*running == 0 && self)
        QMetaObject::invokeMethod(self.data(), [self] {
          if (self) self->DownloadsDone();
        }, Qt::QueuedConnection);
    }).detach();
  }
  ShowDownload();
}

// --- Download -------------------------------------------------------------------

void TPPcWizard::ShowDownload() {
  PageControl->setCurrentWidget(PageDownloadProgress);
  LabelPageTitle->setText(tr("Download"));
  LabelPageHelp->setText(tr("Wait for download to finish"));
  // Skip leaves the downloads running and goes on to the upload page.
  SetNext(tr("Skip >"), [this] {
    FTimer->stop();
    ShowUpload();
  });
  SetBack(nullptr);
  FStartMs = QDateTime::currentMSecsSinceEpoch();
  FEndMs = 0;
  FTicks = 0;
  FTimer->start();
}

// Updates the bar from the manager's counters and estimates the end by extrapolating the elapsed
// time: 20 of 100 tiles after 40 s gives an end 200 s after the start.
void TPPcWizard::DownloadTick() {
  TVM2DownloadManager* downloads = FSources.Maps ? FSources.Maps->Downloads() : nullptr;
  if (!downloads) return;
  const int done = downloads->Done.load(), total = std::max(1, downloads->Queued.load());
  pbVecData->setMaximum(total);
  pbVecData->setValue(std::min(done, total));
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  const double share = double(done) / total;
  // The estimate is refreshed every fifth tick, and on every tick near the start and near the end,
  // where it changes fastest.
  if (done > 0 && (FTicks % 5 == 0 || share < 0.1 || share > 0.9))
    FEndMs = FStartMs + qint64(double(total) * double(now - FStartMs) / done);
  ++FTicks;
  // Until one tile has finished there is no estimate to show.
  if (FEndMs <= 0) {
    Label1->setText(tr("Calculating ..."));
    return;
  }
  const qint64 left = (FEndMs - now) / 1000;
  Label1->setText(left <= 0 ? tr("Almost done ...") : SecToHHMMSSText(int(left)));
}

void TPPcWizard::DownloadsDone() {
  FTimer->stop();
  BtnNext->setText(tr("&Next >"));
  // The automatic step only happens if the user asked for it and has not left the page meanwhile.
  if (CheckContinue->isChecked() && CurrentPage() == PageDownloadProgress) ShowUpload();
}

// --- Upload ---------------------------------------------------------------------

void TPPcWizard::ShowUpload() {
  PageControl->setCurrentWidget(PageUpload);
  LabelPageTitle->setText(tr("Upload"));
  LabelPageHelp->setText(tr("Connect your Pocket PC device to computer"));
  SetNext(tr("Finished"), [this] { close(); });
  BtnNext->setEnabled(false);
  SetBack([this] {
    FWorker->RequestState(2);
    ShowRegion();
  });
  LabelProgressMsg->setText(tr("Preparing data ..."));
  ProgressBar->setValue(0);
  // Prepare runs after the page is shown, so the progress texts are visible while the files are
  // written.
  QTimer::singleShot(0, this, [this] { Prepare(); });
}

// Builds the values written to the device's settings keys: map colours, units, the coordinate
// mask, triangle factors and the three default observation zones.
std::vector<THandheldValue> TPPcWizard::HandheldSetup() const {
  const TSettingValues& s = Settings();
  const QString root = QStringLiteral("HKEY_CURRENT_USER\\Software\\Pelmora\\mVolantis\\");
  std::vector<THandheldValue> values;
  QByteArray colours;
  for (const uint32_t c : s.VecMap.AltColors)
    for (int i = 0; i < 4; ++i) colours.append(char((c >> (8 * i)) & 0xFF));
  values.emplace_back(root + QStringLiteral("Map1"), QStringLiteral("AltClr"), colours);
  values.emplace_back(root + QStringLiteral("Map2"), QStringLiteral("AltClr"), colours);
  const QString units = root + QStringLiteral("Units");
  values.emplace_back(units, QStringLiteral("Distance"), s.UnitStrDis);
  values.emplace_back(units, QStringLiteral("Altitude"), s.UnitStrAlt);
  values.emplace_back(units, QStringLiteral("Speed"), s.UnitStrGsp);
  values.emplace_back(units, QStringLiteral("VertSpeed"), s.UnitStrVar);
  const char* masks[] = {"DDMMSS", "DDMMmmm", "DDdddd"};
  // A format outside 0 to 2 writes no mask.
  if (s.LatLonFormat >= 0 && s.LatLonFormat <= 2)
    values.emplace_back(units, QStringLiteral("LatLonMask"), QString::fromLatin1(masks[s.LatLonFormat]));
  const QString task = root + QStringLiteral("TaskOptions");
  values.emplace_back(task, QStringLiteral("FaiDist"), double(s.FaiDistNew));
  values.emplace_back(task, QStringLiteral("Fac28"), s.Fac28);
  values.emplace_back(task, QStringLiteral("Fac25"), s.Fac25);
  values.emplace_back(task, QStringLiteral("Fac45"), s.Fac45);
  const char* zones[] = {"OzStart", "OzPoint", "OzFinish"};
  for (int i = 0; i < 3; ++i) {
    TObsZone zone;
    zone.CopyScheme(i);
    values.emplace_back(task, QString::fromLatin1(zones[i]), QStringLiteral("ObsZone=-1,") + zone.OzText());
  }
  return values;
}

void TPPcWizard::Prepare() {
  // Does nothing if the user left the page before the deferred call ran.
  if (CurrentPage() != PageUpload) return;
  const QDir temp(FTempFolder);
  try {
    if (FSources.Maps) {
      auto previous = FSources.Maps->OnProgress;
      FSources.Maps->OnProgress = [this](int percent, const QString&) { ProgressBar->setValue(percent); };
      // Restores the map container's progress handler on every way out, including a thrown error.
      struct TRestore {
        TVM2Container* Maps;
        decltype(previous) Previous;
        ~TRestore() { Maps->OnProgress = std::move(Previous); }
      } restore{FSources.Maps, std::move(previous)};
      // The removable-drive destination gets no map file; without a map source the other
      // destinations get an empty one.
      if (!RadioBrisko->isChecked()) FSources.Maps->ExportToFile(temp.filePath(QStringLiteral("mVolantis.cit")));
    } else if (!RadioBrisko->isChecked()) {
      QFile empty(temp.filePath(QStringLiteral("mVolantis.cit")));
      if (!empty.open(QIODevice::WriteOnly)) throw EAppError(empty.errorString());
    }
    // Both files are always written, empty when their item was not chosen or produced; a short
    // write counts as an error.
    for (const auto& [name, bytes] : {std::pair{QStringLiteral("mVolantis.qzb"), FAirspace},
                                      std::pair{QStringLiteral("mVolantis.qzp"), FWaypointText.toUtf8()}}) {
      QFile f(temp.filePath(name));
      if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) throw EAppError(f.errorString());
    }
  } catch (const std::exception& e) {
    WriteLog(QStringLiteral("mobile.log"), QStringLiteral("Preparing: %1").arg(QString::fromUtf8(e.what())));
    LabelProgressMsg->setText(tr("Error saving files."));
    return;
  }
  FWorker->RequestState(0);
  THandheldJob job;
  job.SourceFolder = FTempFolder;
  // A blank basename falls back to a fixed default name.
  job.BaseName = ComboBase->currentText().trimmed().isEmpty() ? QStringLiteral("mVolantis") : ComboBase->currentText().trimmed();
  const TMobWizSettings& m = Settings().MobWiz;
  job.UploadWpTsk = m.UploadWpTsk;
  job.UploadAirspace = m.UploadAirspace;
  // The map goes along when any map option bit is set.
  job.UploadMap = (m.MapOptions[0] | m.MapOptions[1] | m.MapOptions[2] | m.MapOptions[3]) != 0;
  job.UploadSetup = m.UploadSetup;
  if (RadioPocket->isChecked()) {
    job.Kind = THandheldJob::kHandheld;
    job.DestinationFolder = ComboDestPocket->currentText();
    // Settings values go only to the handheld.
    if (job.UploadSetup) job.Setup = HandheldSetup();
  } else if (RadioBrisko->isChecked()) {
    job.Kind = THandheldJob::kBriskoDrive;
    const int i = ComboBriskoDrive->currentIndex();
    // An out-of-range drive index leaves the destination empty.
    job.DestinationFolder = i >= 0 && i < int(FDrives.size()) ? FDrives[size_t(i)].Root : QString();
    const QStringList& items = ComboBriskoProfiles->Items();
    for (int p = 0; p < items.size(); ++p)
      if (ComboBriskoProfiles->GetChecked(p)) job.Profiles << items[p];
  } else {
    job.DestinationFolder = ComboDestDesktop->currentText();
  }
  FWorker->SetJob(std::move(job));
  // The job is set between the two state requests.
  FWorker->RequestState(3);
}

void TPPcWizard::WizardProgress(int step, int code) {
  // Step 8 marks the whole job done and enables Finished.
  if (step == 8) {
    LabelProgressMsg->setText(tr("Completed."));
    ProgressBar->setValue(100);
    BtnNext->setEnabled(true);
    return;
  }
  // Steps outside 3 to 7 carry nothing to show.
  if (step < 3 || step > 7) return;
  const bool device = RadioPocket->isChecked();
  if (code < 0) {
    if (code == -1) return;  // a state request seen: nothing failed
    // -100 asks the user to close the running program; OK requests the upload state again, Cancel
    // leaves an error.
    if (code == -100) {
      if (PromptAsk(TPromptKind::Warning, tr("Volantis Mobile is running. Please close it to continue."),
                    pbOk | pbCancel) == mrOk) {
        FWorker->RequestState(3);
        return;
      }
      LabelProgressMsg->setText(tr("Error connecting or uploading to device."));
      return;
    }
    LabelProgressMsg->setText(device ? tr("Error connecting or uploading to device.") : tr("Error saving files."));
    return;
  }
  // Only the last two digits of a non-negative code go to the bar.
  ProgressBar->setValue(code % 100);
  switch (step) {
    case 4:
      LabelProgressMsg->setText(device ? tr("Uploading map and elevation data ...") : tr("Saving map and elevation data ..."));
      break;
    case 5: LabelProgressMsg->setText(device ? tr("Uploading airspace data ...") : tr("Saving airspace data ...")); break;
    case 6:
      LabelProgressMsg->setText(device ? tr("Uploading waypoints and tasks ...") : tr("Saving waypoints and tasks ..."));
      break;
    default: LabelProgressMsg->clear(); break;
  }
}

void TPPcWizard::keyPressEvent(QKeyEvent* e) {
  const auto mods = e->modifiers();
  // On the map page Ctrl+Up and Ctrl+Down zoom like the buttons.
  if (CurrentPage() == PageRoute && mods == Qt::ControlModifier && (e->key() == Qt::Key_Up || e->key() == Qt::Key_Down)) {
    SetZoom(e->key() == Qt::Key_Up ? QStringLiteral("125e-2x") : QStringLiteral("8e-1x"), true);
    return;
  }
  // Alt+Left and Alt+Right click Back and Next, but only while the button is enabled.
  if (mods == Qt::AltModifier && e->key() == Qt::Key_Left && BtnBack->isEnabled()) return BtnBack->click();
  if (mods == Qt::AltModifier && e->key() == Qt::Key_Right && BtnNext->isEnabled()) return BtnNext->click();
  TMapForm::keyPressEvent(e);
}

void TPPcWizard::closeEvent(QCloseEvent* e) {
  FTimer->stop();
  TMapForm::closeEvent(e);
}

// --- The handheld's folder browser ----------------------------------------------

TBrowseCeFolder::TBrowseCeFolder(const THandheldDevice& device, QWidget* parent) : QDialog(parent), FDevice(device) {
  setObjectName(QStringLiteral("BrowseCeFolder"));
  setWindowTitle(tr("Destination folder"));
  auto* l = new QVBoxLayout(this);
  l->addWidget(new QLabel(tr("Upload files to folder:"), this));
  FTree = new QTreeWidget(this);
  FTree->setObjectName(QStringLiteral("FolderTree"));
  FTree->setHeaderHidden(true);
  l->addWidget(FTree);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  l->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, [this] {
    // Stops a fill still in progress, since FillFolder keeps handling events while it walks the
    // device.
    FStop = true;
    accept();
  });
  connect(buttons, &QDialogButtonBox::rejected, this, [this] {
    FStop = true;
    reject();
  });
  resize(360, 420);
}

void TBrowseCeFolder::SetFolder(const QString& path) {
  FPreset = path;
  // A trailing backslash lets the preset match the paths FillFolder builds, which all end with
  // one.
  if (!FPreset.endsWith(u'\\')) FPreset += u'\\';
}

// Fills the tree once, after the dialog has opened; when the device does not answer only the root
// item stays.
void TBrowseCeFolder::Fill() {
  if (FFilled) return;
  FFilled = true;
  auto* root = new QTreeWidgetItem(FTree, {tr("My Mobile Device")});
  FTree->setCurrentItem(root);
  if (!FDevice.Answers()) return;
  FStop = false;
  FTree->setFocus();
  FillFolder(root, QStringLiteral("\\"));
  root->setExpanded(true);
}

void TBrowseCeFolder::FillFolder(QTreeWidgetItem* node, const QString& devicePath) {
  // The preset folder becomes current, case-insensitively, and its ancestors are expanded so it
  // shows.
  if (devicePath.compare(FPreset, Qt::CaseInsensitive) == 0) {
    FTree->setCurrentItem(node);
    for (QTreeWidgetItem* p = node->parent(); p; p = p->parent()) p->setExpanded(true);
  }
  for (const QString& name : FDevice.SubFolders(devicePath)) {
    if (FStop) return;
    // Events are handled between folders so the dialog stays usable during a long walk and OK or
    // Cancel can stop it.
    QCoreApplication::processEvents();
    auto* child = new QTreeWidgetItem(node, {name});
    FillFolder(child, devicePath + name + u'\\');
  }
}

bool TBrowseCeFolder::Execute() {
  QTimer::singleShot(0, this, [this] { Fill(); });
  return exec() == QDialog::Accepted;
}

// Joins the item texts from below the root up to the current item; the root itself or no item
// gives an empty path, and a folder gives, say, \a\b.
QString TBrowseCeFolder::GetFolder() const {
  QStringList parts;
  for (QTreeWidgetItem* n = FTree->currentItem(); n && n->parent(); n = n->parent()) parts.prepend(n->text(0));
  return parts.isEmpty() ? QString() : QStringLiteral("\\") + parts.join(u'\\');
}
