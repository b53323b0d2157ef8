// The connection wizard's waypoint, task and declaration steps. Every
// transfer goes through the device interface's own containers; the pages
// only choose what moves and where it goes.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "core/app_error.h"
#include "core/file_types.h"
#include "core/prompt.h"
#include "core/setting.h"
#include "core/text_utils.h"
#include "devices/device_worker.h"
#include "mapviews/list_frames.h"
#include "mapviews/route_edit_frame.h"
#include "options/connection_wizard.h"
#include "options/folder_boxes.h"
#include "planning/route.h"
#include "planning/wp_container.h"
#include "widgets/main_window.h"

namespace {

// A limit at or above INT32_MAX counts as unlimited and is shown as " - ".
constexpr int32_t kNoLimit = 2147483647;

// The two source or destination radio labels, the title and the help of PageSelect for one mode.
struct TSelectTexts {
  const char *Database, *File, *Title, *Help;
};

// PageSelect's texts by mode 3..8.
constexpr TSelectTexts kSelectTexts[] = {
    {QT_TRANSLATE_NOOP("TWizardDialog", "Append waypoints to program database"),
     QT_TRANSLATE_NOOP("TWizardDialog", "Save waypoints to selected file"),
     QT_TRANSLATE_NOOP("TWizardDialog", "Select destination"),
     QT_TRANSLATE_NOOP("TWizardDialog", "Please select destination for downloaded waypoints, then press 'Next' button.")},
    {QT_TRANSLATE_NOOP("TWizardDialog", "Upload waypoints from program database"),
     QT_TRANSLATE_NOOP("TWizardDialog", "Upload waypoints from selected file"),
     QT_TRANSLATE_NOOP("TWizardDialog", "Select source"),
     QT_TRANSLATE_NOOP("TWizardDialog", "Please select waypoints source, then press 'Next' button.")},
    {QT_TRANSLATE_NOOP("TWizardDialog", "Append waypoints and tasks to program database"),
     QT_TRANSLATE_NOOP("TWizardDialog", "Save waypoints and tasks to selected file"),
     QT_TRANSLATE_NOOP("TWizardDialog", "Select destination"),
     QT_TRANSLATE_NOOP("TWizardDialog",
                       "Please select destination for downloaded waypoints and tasks, then press 'Next' button.")},
    {QT_TRANSLATE_NOOP("TWizardDialog", "Upload waypoints and tasks from program database"),
     QT_TRANSLATE_NOOP("TWizardDialog", "Upload waypoints and tasks from selected file"),
     QT_TRANSLATE_NOOP("TWizardDialog", "Select source"),
     QT_TRANSLATE_NOOP("TWizardDialog", "Please select waypoints and tasks source, then press 'Next' button.")},
    {QT_TRANSLATE_NOOP("TWizardDialog", "Append tasks to program database"),
     QT_TRANSLATE_NOOP("TWizardDialog", "Save tasks to selected file"),
     QT_TRANSLATE_NOOP("TWizardDialog", "Select destination"),
     QT_TRANSLATE_NOOP("TWizardDialog", "Please select destination for downloaded tasks, then press 'Next' button.")},
    {QT_TRANSLATE_NOOP("TWizardDialog", "Upload tasks from program database"),
     QT_TRANSLATE_NOOP("TWizardDialog", "Upload tasks from selected file"),
     QT_TRANSLATE_NOOP("TWizardDialog", "Select source"),
     QT_TRANSLATE_NOOP("TWizardDialog", "Please select task source, then press 'Next' button.")},
};

QString LimitText(int32_t limit) { return limit >= kNoLimit ? QStringLiteral(" - ") : QString::number(limit); }

}  // namespace

// Empty by default; the Browse button then falls back to the standard save file dialog.
std::function<bool(QWidget*, QString&, int&)>& TWizardDialog::SaveWpDialog() {
  static std::function<bool(QWidget*, QString&, int&)> dialog;
  return dialog;
}

// Both lists show the device's own containers, so selecting rows changes what those containers
// will download or upload.
void TWizardDialog::BuildTransferPages() {
  PageWpts = new QWidget(FPages);
  PageWpts->setObjectName(QStringLiteral("PageWpts"));
  {
    auto* l = new QVBoxLayout(PageWpts);
    PanelUpWpts = new QLabel(PageWpts);
    PanelUpWpts->setObjectName(QStringLiteral("PanelUpWpts"));
    l->addWidget(PanelUpWpts);
    WpList = new TFrameWpList(FSettings, PageWpts);
    WpList->setObjectName(QStringLiteral("WpList"));
    WpList->SetContainer(&FDevice.Waypoints());
    l->addWidget(WpList, 1);
    CheckWptsAppend = new QCheckBox(tr("Append waypoints to device"), PageWpts);
    CheckWptsAppend->setEnabled(false);  // it only shows whether the recorder keeps its own waypoints
    CheckUseCode = new QCheckBox(tr("Use Code as waypoint name"), PageWpts);
    l->addWidget(CheckWptsAppend);
    l->addWidget(CheckUseCode);
    // A changed selection refreshes the counts against the recorder's limits.
    connect(WpList->lv, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateCounts(); });
    connect(CheckUseCode, &QCheckBox::clicked, this, [this](bool on) { ApplyUseCode(on); });
  }
  FPages->addWidget(PageWpts);

  PageRtes = new QWidget(FPages);
  PageRtes->setObjectName(QStringLiteral("PageRtes"));
  {
    auto* l = new QVBoxLayout(PageRtes);
    PanelUpRtes = new QLabel(PageRtes);
    PanelUpRtes->setObjectName(QStringLiteral("PanelUpRtes"));
    l->addWidget(PanelUpRtes);
    RteList = new TFrameRteList(FSettings, PageRtes);
    RteList->setObjectName(QStringLiteral("RteList"));
    RteList->SetContainer(&FDevice.Tasks());
    l->addWidget(RteList, 1);
    CheckUseCodeRte = new QCheckBox(tr("Use Code as waypoint name"), PageRtes);
    l->addWidget(CheckUseCodeRte);
    connect(RteList->lv, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateCounts(); });
    connect(CheckUseCodeRte, &QCheckBox::clicked, this, [this](bool on) { ApplyUseCode(on); });
  }
  FPages->addWidget(PageRtes);

  PageSelect = new QWidget(FPages);
  PageSelect->setObjectName(QStringLiteral("PageSelect"));
  {
    auto* l = new QVBoxLayout(PageSelect);
    auto* group = new QGroupBox(tr("Select"), PageSelect);
    auto* g = new QVBoxLayout(group);
    CheckDatabase = new QRadioButton(group);
    CheckDatabase->setObjectName(QStringLiteral("CheckDatabase"));
    CheckFile = new QRadioButton(group);
    CheckFile->setObjectName(QStringLiteral("CheckFile"));
    auto* row = new QHBoxLayout;
    ComboWpFile = new QComboBox(group);
    ComboWpFile->setObjectName(QStringLiteral("ComboWpFile"));
    ComboWpFile->setEditable(true);
    BtnBrowse = new QPushButton(tr("B&rowse"), group);
    BtnBrowse->setObjectName(QStringLiteral("BtnBrowse"));
    row->addWidget(ComboWpFile, 1);
    row->addWidget(BtnBrowse);
    g->addWidget(CheckDatabase);
    g->addWidget(CheckFile);
    g->addLayout(row);
    l->addWidget(group);
    l->addStretch();
    // Typing a file name or browsing chooses the file.
    connect(ComboWpFile, &QComboBox::editTextChanged, this, [this] {
      // Only typing, not the programmatic clearing in ShowSelectPage, ticks the file choice.
      if (ComboWpFile->hasFocus()) CheckFile->setChecked(true);
    });
    // A download's name takes the extension of the chosen save format.
    connect(ComboWpFile->lineEdit(), &QLineEdit::editingFinished, this, [this] {
      // Does nothing for uploads, before any format was chosen, or for an empty name.
      if (!DownloadMode() || FSaveCode == 0 || ComboWpFile->currentText().trimmed().isEmpty()) return;
      ComboWpFile->setEditText(ChangeWpFileExt(ComboWpFile->currentText().trimmed(), FSaveCode));
    });
    // A download asks for a save name and format, through the replaceable dialog if set; an upload
    // only opens an existing file. Cancelling either leaves the box as it was, though the file
    // choice stays ticked.
    connect(BtnBrowse, &QPushButton::clicked, this, [this] {
      CheckFile->setChecked(true);
      QString name = ComboWpFile->currentText().trimmed();
      if (DownloadMode()) {
        int code = FSaveCode;
        if (SaveWpDialog()) {
          if (!SaveWpDialog()(this, name, code)) return;
        } else {
          QString filter = WpFileFilterEntry(FSaveCode);
          name = QFileDialog::getSaveFileName(this, tr("Save Waypoints and Tasks"), name, WpFileSaveFilter(), &filter);
          if (name.isEmpty()) return;
          // The format code comes from the filter the user ended on together with the name.
          code = WpFileSaveCode(filter, name);
        }
        // A non-positive code keeps the earlier format.
        if (code > 0) FSaveCode = code;
        ComboWpFile->setEditText(FSaveCode ? ChangeWpFileExt(name, FSaveCode) : name);
      } else {
        name = QFileDialog::getOpenFileName(this, QString(), name,
                                            tr("All known formats") + QStringLiteral(" (*.*)"));
        if (!name.isEmpty()) ComboWpFile->setEditText(name);
      }
    });
  }
  FPages->addWidget(PageSelect);

  // Ctrl+A on a list page selects every waypoint or task of the device.
  auto* all = new QShortcut(QKeySequence::SelectAll, this);
  // Ignored while the worker fills the containers.
  connect(all, &QShortcut::activated, this, [this] {
    if (FReading) return;
    if (CurrentPage() == PageWpts) {
      FDevice.Waypoints().SelectAll();
      WpList->RestoreSelection();
    } else if (CurrentPage() == PageRtes) {
      FDevice.Tasks().SelectAll();
      RteList->RestoreSelection();
    }
  });
}

// The replaceable provider wins; without it the main window's waypoints are used, and null comes
// back when there is neither.
TWpContainer* TWizardDialog::ActiveContainer() const {
  if (ActiveWps()) return ActiveWps()();
  return FMain ? FMain->Waypoints() : nullptr;
}

bool TWizardDialog::DownloadMode() const noexcept {
  return FCurrentMode == dcReadWaypoints || FCurrentMode == dcReadWpTasks || FCurrentMode == dcReadRoutes;
}

// Keeps the container's format flag, the stored setting and both pages' boxes in step, whichever
// box was clicked.
void TWizardDialog::ApplyUseCode(bool on) {
  FDevice.Waypoints().FileFormat.UseCodeAsName = on;
  FSettings.DevWiz.UseCode = on;
  CheckUseCode->setChecked(on);
  CheckUseCodeRte->setChecked(on);
}

// --- Reading from the device

void TWizardDialog::StartRead(int state) {
  // Any running operation is cancelled before the containers are cleared and handed to the worker.
  CancelOperation();
  FDevice.Waypoints().Clear();
  WpList->Refresh();
  RteList->Refresh();
  // The page is set up before the worker fills the containers: from then on
  // this thread leaves them alone until the result arrives.
  if (state == drReadRoutes)
    ShowRtesPage();
  else
    ShowWptsPage();
  // Next stays disabled until ShowDownloaded takes the result.
  BtnNext->setEnabled(false);
  FReading = true;
  RequestOperation(state);
}

void TWizardDialog::ShowDownloaded() {
  // A cleared flag means the read was abandoned, so its result changes nothing.
  if (!FReading) return;  // a read the user left with Back
  FReading = false;
  BtnNext->setEnabled(true);
  FCurrentMode = FPageAction;
  TWpContainer& wps = FDevice.Waypoints();
  if (FPageAction == dcReadWpTasks && FDevice.Tasks().Count() == 0) {
    // Nothing but waypoints came: a waypoint download, whose Back skips the task page.
    FPageAction = FCurrentMode = dcReadWaypoints;
    if (!FHistory.empty()) FHistory.pop_back();
    ShowWptsPage();
  }
  // Everything downloaded starts selected on both lists.
  wps.UpdateHome();
  FDevice.Tasks().RefreshAll();
  wps.SelectAll();
  FDevice.Tasks().SelectAll();
  WpList->Refresh();
  RteList->Refresh();
  WpList->RestoreSelection();
  RteList->RestoreSelection();
  UpdateCounts();
}

// --- The pages

void TWizardDialog::ShowWptsPage() {
  ShowPage(PageWpts);
  BtnBack->setEnabled(true);
  BtnNext->setText(tr("&Next >"));
  // Next's earlier page binding is dropped so only this page's step runs.
  BtnNext->disconnect();
  connect(BtnNext, &QPushButton::clicked, this, [this] { WaypointsNext(); });
  ApplyUseCode(FSettings.DevWiz.UseCode);
  RteList->StoreSelection();
  FDevice.Waypoints().SelectUsed(true);
  FCurrentMode = FPageAction;
  // A combined upload without any task becomes a waypoint upload.
  if (FCurrentMode == dcWriteWpTasks && FDevice.Tasks().Count() == 0) FCurrentMode = dcWriteWaypoints;
  const bool upload = FCurrentMode == dcWriteWaypoints || FCurrentMode == dcWriteWpTasks;
  switch (FCurrentMode) {
    case dcReadWaypoints: LabelPageTitle->setText(tr("Download waypoints from device")); break;
    case dcReadWpTasks: LabelPageTitle->setText(tr("Download waypoints and tasks from device")); break;
    case dcWriteWaypoints: LabelPageTitle->setText(tr("Upload waypoints to device")); break;
    case dcWriteWpTasks: LabelPageTitle->setText(tr("Upload waypoints and tasks to device")); break;
    default: break;
  }
  LabelPageHelp->setText(upload ? tr("Please select waypoints you would like to upload, then press 'Next' button.")
                                : tr("Please select waypoints you would like to download, then press 'Next' button."));
  CheckWptsAppend->setVisible(upload);
  CheckUseCode->setVisible(upload);
  if (upload) {
    BtnNext->setEnabled(true);
    // Ticked when the recorder lacks the capability to replace its waypoints.
    CheckWptsAppend->setChecked(!FDevice.Has(dcReplaceWaypoints));
  }
  WpList->Refresh();
  WpList->RestoreSelection();
  // Scrolls to the first selected waypoint, if any.
  for (int row = 0; row < FDevice.Waypoints().Count(); ++row)
    if (WpList->lv->IsSelected(row)) {
      WpList->lv->ScrollToRow(row);
      break;
    }
  UpdateCounts();
}

void TWizardDialog::ShowRtesPage() {
  ShowPage(PageRtes);
  // A task-only download keeps Next disabled until its data arrives.
  BtnNext->setEnabled(FPageAction != dcReadRoutes);
  BtnBack->setEnabled(true);
  BtnNext->setText(tr("&Next >"));
  BtnNext->disconnect();
  connect(BtnNext, &QPushButton::clicked, this, [this] { RoutesNext(); });
  ApplyUseCode(FSettings.DevWiz.UseCode);
  // For the combined modes only the help changes; the title from the waypoint page stays.
  switch (FCurrentMode) {
    case dcReadWpTasks:
      LabelPageHelp->setText(tr("Please select tasks you would like to download, then press 'Next' button."));
      break;
    case dcWriteWpTasks:
      LabelPageHelp->setText(tr("Please select tasks you would like to upload, then press 'Next' button."));
      break;
    case dcReadRoutes:
      LabelPageTitle->setText(tr("Download tasks from device"));
      LabelPageHelp->setText(tr("Please select tasks you would like to download, then press 'Next' button."));
      break;
    case dcWriteRoutes:
      LabelPageTitle->setText(tr("Upload tasks to device"));
      LabelPageHelp->setText(tr("Please select tasks you would like to upload, then press 'Next' button."));
      break;
    default: break;
  }
  RteList->Refresh();
  RteList->RestoreSelection();
  UpdateCounts();
}

// Both pages show the same line, chosen by mode; 12 selected waypoints with no limit read
// "Waypoints: 12 (maximum:  - )".
void TWizardDialog::UpdateCounts() {
  const TFileFormat& f = FDevice.Waypoints().FileFormat;
  const QString wps =
      tr("Waypoints: %1 (maximum: %2)").arg(WpList->lv->SelectedCount()).arg(LimitText(f.MaxWaypoints));
  const QString tasks = tr("Tasks: %1 (maximum: %2)").arg(RteList->lv->SelectedCount()).arg(LimitText(f.MaxTasks));
  QString line;
  switch (FCurrentMode) {
    case dcReadWaypoints:
    case dcWriteWaypoints: line = wps; break;
    case dcReadWpTasks:
    case dcWriteWpTasks: line = wps + QStringLiteral(", ") + tasks; break;
    case dcReadRoutes:
    case dcWriteRoutes: line = tasks; break;
    default: break;
  }
  PanelUpWpts->setText(line);
  PanelUpRtes->setText(line);
}

// The selection is saved before leaving, so Back restores it.
void TWizardDialog::WaypointsNext() {
  WpList->StoreSelection();
  switch (FCurrentMode) {
    case dcReadWaypoints: return ShowSelectPage();
    case dcWriteWaypoints:
      LabelProgressMsg->setText(tr("Uploading waypoints"));
      LabelPageHelp->setText(tr("Waypoints are uploading. Please wait."));
      return StartUpload();
    case dcReadWpTasks:
    case dcWriteWpTasks: return ShowRtesPage();
    default: return;
  }
}

void TWizardDialog::RoutesNext() {
  RteList->StoreSelection();
  TWpContainer& wps = FDevice.Waypoints();
  switch (FCurrentMode) {
    case dcReadWpTasks:
      wps.SelectUsed(true);
      return ShowSelectPage();
    case dcWriteWpTasks:
      wps.SelectUsed(true);
      LabelProgressMsg->setText(tr("Uploading waypoints and tasks"));
      LabelPageHelp->setText(tr("Waypoints and tasks are uploading. Please wait."));
      return StartUpload();
    case dcReadRoutes:
      // Task-only transfers clear the waypoint selection first, so only what SelectUsed(true)
      // picks goes along.
      wps.UnselectAll();
      wps.SelectUsed(true);
      return ShowSelectPage();
    case dcWriteRoutes:
      wps.UnselectAll();
      wps.SelectUsed(true);
      LabelProgressMsg->setText(tr("Uploading tasks"));
      LabelPageHelp->setText(tr("Tasks are uploading. Please wait."));
      return StartUpload();
    default: return;
  }
}

void TWizardDialog::ShowSelectPage() {
  ShowPage(PageSelect);
  BtnBack->setEnabled(true);
  SetNextButton();
  BtnNext->setText(tr("&Next >"));
  BtnNext->disconnect();
  connect(BtnNext, &QPushButton::clicked, this, [this] { SelectNext(); });
  // kSelectTexts holds the six modes in order from dcReadWaypoints; any other mode keeps the
  // page's previous texts and file list.
  const int at = FCurrentMode - dcReadWaypoints;
  if (at < 0 || at >= int(std::size(kSelectTexts))) return;
  const TSelectTexts& t = kSelectTexts[at];
  CheckDatabase->setText(tr(t.Database));
  CheckFile->setText(tr(t.File));
  LabelPageTitle->setText(tr(t.Title));
  LabelPageHelp->setText(tr(t.Help));
  const bool down = DownloadMode();
  const TDevWizSettings& s = FSettings.DevWiz;
  ComboWpFile->clear();
  // Downloads and uploads keep separate recent file lists and separate file-or-database choices.
  ComboWpFile->addItems(SplitCommaText(down ? s.WpFileDown : s.WpFileUp));
  ComboWpFile->setEditText(QString());
  if (ComboWpFile->count()) ComboWpFile->setCurrentIndex(0);
  const bool useFile = down ? s.UseFileDown : s.UseFileUp;
  CheckDatabase->setChecked(!useFile);
  CheckFile->setChecked(useFile);
}

// Copies between the device's containers and either the active waypoint file or a named file,
// depending on direction and the ticked choice; with neither ticked, or an empty name, nothing
// happens.
void TWizardDialog::SelectNext() {
  const QString file = ComboWpFile->currentText().trimmed();
  TWpContainer& device = FDevice.Waypoints();
  const auto toBar = [this](TWpContainer*, int percent, const QString&) { ProgressBar->setValue(percent); };
  if (DownloadMode()) {
    FSettings.DevWiz.UseFileDown = CheckFile->isChecked();
    LabelPageTitle->setText(FCurrentMode == dcReadWpTasks ? tr("Download waypoints and tasks from device")
                            : FCurrentMode == dcReadWaypoints ? tr("Download waypoints from device")
                                                              : tr("Download tasks from device"));
    if (CheckDatabase->isChecked()) {
      TWpContainer* target = ActiveContainer();
      if (!target) return;
      LabelPageHelp->clear();
      LabelProgressMsg->clear();
      // The target's own progress handler is put back once the copy is done.
      const TWpContainer::TProgressEvent before = target->OnProgress;
      target->OnProgress = toBar;
      ShowPage(PageDownload);
      target->CopyFrom(device, true);
      if (RefreshWpTaskLists()) RefreshWpTaskLists()();
      target->OnProgress = before;
      return DownloadDone();
    }
    if (!CheckFile->isChecked() || file.isEmpty()) return;
    // A name without a folder goes beside the flights, never into the working folder.
    if (QFileInfo(file).isRelative()) {
      ComboWpFile->setEditText(QDir(FSettings.FlightFolder.isEmpty() ? QDir::homePath() : FSettings.FlightFolder).filePath(file));
      return SelectNext();
    }
    FSettings.DevWiz.WpFileDown = JoinCommaText(AddRecentItem(ComboWpFile));
    LabelPageHelp->clear();
    LabelProgressMsg->clear();
    device.OnProgress = toBar;
    ShowPage(PageDownload);
    // Without a positive code the file is written in the wfkQzp format.
    const int code = WpFileSaveCode(WpFileFilterEntry(FSaveCode), file);
    bool saved = true;
    try {
      device.SaveToFile(file, code > 0 ? code : int(wfkQzp), FCurrentMode != dcReadWaypoints, false);
    } catch (const EAppError& e) {
      saved = false;
      PromptTell(TPromptKind::Error, e.Message());
    }
    // The writer left its format's limits in the container.
    FDevice.ApplyCaps();
    device.OnProgress = nullptr;
    if (saved) return DownloadDone();
    // Nothing was written: the choice stays open for another file.
    FHistory.pop_back();
    FPages->setCurrentWidget(PageSelect);
    return;
  }

  FSettings.DevWiz.UseFileUp = CheckFile->isChecked();
  if (CheckDatabase->isChecked()) {
    TWpContainer* source = ActiveContainer();
    if (!source) return;
    device.CopyFrom(*source, false);
  } else if (CheckFile->isChecked()) {
    // A missing file leaves the page as it is.
    if (file.isEmpty() || !QFileInfo::exists(file)) return;
    FSettings.DevWiz.WpFileUp = JoinCommaText(AddRecentItem(ComboWpFile));
    // The device's containers are emptied first so the upload holds only the file's contents.
    device.Clear();
    try {
      device.LoadFromFile(file, dmAddAll);
    } catch (const EAppError& e) {
      PromptTell(TPromptKind::Error, e.Message());
      return;
    }
    device.UnselectAll();
  } else {
    return;
  }
  TRteContainer& tasks = FDevice.Tasks();
  // Fewer than two selected tasks means all of them; 1 selected becomes all. Waypoints follow the
  // same rule except in task-only uploads, where the selection SelectUsed(true) gives is used.
  if (tasks.SelectedCount() < 2) tasks.SelectAll();
  if (device.SelectedCount() < 2 && FCurrentMode != dcWriteRoutes)
    device.SelectAll();
  else
    device.SelectUsed(true);
  RteList->Refresh();
  RteList->RestoreSelection();
  WpList->Refresh();
  // A task-only upload goes straight to the task page; the others start on the waypoints.
  if (FCurrentMode == dcWriteRoutes) return ShowRtesPage();
  ShowWptsPage();
}

// --- Writing to the device

void TWizardDialog::StartUpload() {
  // An empty selection or one over the recorder's limits only asks for confirmation; a failed name
  // check stops the upload. A task-only upload ignores the waypoint limit.
  TWpContainer& wps = FDevice.Waypoints();
  const TFileFormat& f = wps.FileFormat;
  if (wps.SelectedCount() == 0 &&
      PromptAsk(TPromptKind::Warning, tr("No waypoint selected.\rDo you want to continue upload?"), pbOk | pbCancel) !=
          mrOk)
    return;
  const bool tooManyWps = FCurrentMode != dcWriteRoutes && wps.SelectedCount() > f.MaxWaypoints;
  if ((tooManyWps || FDevice.Tasks().SelectedCount() > f.MaxTasks) &&
      PromptAsk(TPromptKind::Warning, tr("Too many waypoints or tasks selected.\rDo you want to continue upload?"),
                pbOk | pbCancel) != mrOk)
    return;
  if (!wps.CheckNames()) return;
  ShowPage(PageDownload);
  SetNextButton();
  BtnNext->setEnabled(false);
  BtnBack->setEnabled(true);
  // The waypoint text is built on this thread and passed to the worker with the write request.
  RequestOperation(FCurrentMode == dcWriteRoutes ? drWriteRoutes : drWriteWaypoints, FDevice.WaypointText());
  WpList->Refresh();  // the text's sort reordered the waypoints
}

void TWizardDialog::UploadDone() {
  ProgressBar->setValue(100);
  LabelProgressMsg->setText(tr("Upload completed."));
  SetNextButton();
}

// --- The declaration

void TWizardDialog::ShowDeclPage(bool push) {
  ShowPage(PageDecl, push);
  // Blocked so setting the box from the stored choice does not run its click handler.
  const QSignalBlocker block(CheckUseCodeDecl);
  CheckUseCodeDecl->setChecked(FSettings.DevWiz.UseCode);
  FrmDeclTask->SetUseCodes(FSettings.DevWiz.UseCode);
  BtnBack->setEnabled(true);
  BtnNext->setEnabled(true);
  BtnNext->setText(tr("&Next >"));
}

void TWizardDialog::StartDeclaration() {
  ClearDeclaration();
  ShowDeclPage(true);
  LabelPageTitle->setText(tr("Upload flight declaration to device"));
  LabelPageHelp->setText(tr("Please enter information about pilot and declared task, then press 'Next' button."));
  BtnNext->disconnect();
  connect(BtnNext, &QPushButton::clicked, this, [this] { UploadDeclaration(); });
  // The device's current declaration is read while the page is already shown.
  RequestOperation(drReadDecl);
}

void TWizardDialog::UploadDeclaration() {
  LabelProgressMsg->setText(tr("Uploading flight and task declaration"));
  LabelPageHelp->setText(tr("Flight declaration is uploading. Please wait."));
  ShowPage(PageDownload);
  SetNextButton();
  BtnNext->setEnabled(false);
  BtnBack->setEnabled(true);
  // The declaration text is built from the page's fields and task at the moment Next is pressed.
  RequestOperation(drWriteDecl, BuildDeclaration());
}
