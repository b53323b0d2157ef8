/*
 * Lets the user edit which airspace files the container knows and which of them are checked,
 * together with the display styles and the update setting. Edits act directly on the container's
 * KnownFiles and CheckedFiles. Copies taken at construction let reject restore both lists, and
 * OkBtnClick compares the checked list with its copy to decide whether to reload. FFilling marks
 * changes the code itself makes to list items, so itemChanged does not sync a half-built list
 * back. With a contest open, the file controls are hidden, key shortcuts are ignored and the
 * destructor leaves unchecked files in place.
 */
#include "mapviews/airspace_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>
#include <algorithm>

#include "core/main_messages.h"
#include "core/setting.h"
#include "mapviews/airspace_styles_frame.h"

namespace {
// Equal only when both lists hold the same paths in the same order; ids are ignored, so reordering
// alone counts as a change.
bool SameFiles(const std::vector<TAirspaceFile>& a, const std::vector<TAirspaceFile>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const TAirspaceFile& x, const TAirspaceFile& y) { return x.Path == y.Path; });
}
}  // namespace

QString TAirspaceDialog::FileFilter() {
  // Each filter is a label and its patterns separated by ';;' as QFileDialog expects; the first
  // entry combines every known extension.
  return tr("All known formats") + QStringLiteral(" (*.txt *.car *.qzb *.ver *.air *.sua);;") +
         tr("TXT OpenAir Airspace Data") + QStringLiteral(" (*.txt);;") + tr("CAR,QZB Volantis Airspace Data") +
         QStringLiteral(" (*.car *.qzb);;") + tr("VER LX Airspace Data") + QStringLiteral(" (*.ver);;") +
         tr("AIR,SUA UK Air Pilot Airspace Data") + QStringLiteral(" (*.air *.sua);;") + tr("All files") +
         QStringLiteral(" (*)");
}

TAirspaceDialog::TAirspaceDialog(TAirspaceContainer& container, TSettingValues& settings, QObject* mainWindow,
                                 bool contestOpen, QSettings* store, QWidget* parent)
    : QDialog(parent), FContainer(container), FSettings(settings), FMainWindow(mainWindow),
      FContestOpen(contestOpen), FStore(store) {
  setWindowTitle(tr("Airspace"));
  setObjectName(QStringLiteral("AirspaceDialog"));
  auto* top = new QVBoxLayout(this);
  auto* files = new QGroupBox(tr("Loaded data"), this);
  auto* filesLayout = new QVBoxLayout(files);
  FFileListBox = new QListWidget(files);
  FFileListBox->setObjectName(QStringLiteral("FileListBox"));
  FFileListBox->setSelectionMode(QAbstractItemView::ExtendedSelection);
  FFileListBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // Key presses reach the list itself and mouse releases its viewport, so eventFilter watches
  // both.
  FFileListBox->installEventFilter(this);
  FFileListBox->viewport()->installEventFilter(this);
  filesLayout->addWidget(FFileListBox);
  auto* buttons = new QHBoxLayout;
  FAddBtn = new QPushButton(tr("&Add"), files);
  FAddBtn->setObjectName(QStringLiteral("AddBtn"));
  FRemoveBtn = new QPushButton(tr("&Remove"), files);
  FRemoveBtn->setObjectName(QStringLiteral("RemoveBtn"));
  FAtStartup = new QLabel(tr("At startup:"), files);
  FAsDownloadCombo = new QComboBox(files);
  FAsDownloadCombo->setObjectName(QStringLiteral("AsDownloadCombo"));
  FAsDownloadCombo->addItems({tr("Install updated airspace automatically"), tr("Prompt to install updated airspace"),
                             tr("Don't check for updates")});
  FAsDownloadButton = new QPushButton(tr("Check for updates"), files);
  FAsDownloadButton->setObjectName(QStringLiteral("AsDownloadButton"));
  for (QWidget* w : std::initializer_list<QWidget*>{FAddBtn, FRemoveBtn, FAtStartup, FAsDownloadCombo, FAsDownloadButton})
    buttons->addWidget(w);
  buttons->addStretch();
  filesLayout->addLayout(buttons);
  top->addWidget(files);
  auto* options = new QGroupBox(tr("Options"), this);
  auto* optionsLayout = new QVBoxLayout(options);
  FFrameAsOpt = new TFrameAsStyles(options);
  FFrameAsOpt->setObjectName(QStringLiteral("FrameAsOpt"));
  optionsLayout->addWidget(FFrameAsOpt);
  top->addWidget(options);
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  top->addWidget(box);

  FCheckPopup = new QMenu(this);

  FCheckPopup->setObjectName(QStringLiteral("CheckPopup"));
  // The first flag limits the change to selected items; the second checks or unchecks.
  connect(FCheckPopup->addAction(tr("Check selection")), &QAction::triggered, this, [this] { SetChecks(true, true); });
  connect(FCheckPopup->addAction(tr("Uncheck selection")), &QAction::triggered, this, [this] { SetChecks(true, false); });
  connect(FCheckPopup->addAction(tr("Check all")), &QAction::triggered, this, [this] { SetChecks(false, true); });
  connect(FCheckPopup->addAction(tr("Uncheck all")), &QAction::triggered, this, [this] { SetChecks(false, false); });

  connect(FAddBtn, &QPushButton::clicked, this, &TAirspaceDialog::AddBtnClick);
  connect(FRemoveBtn, &QPushButton::clicked, this, &TAirspaceDialog::RemoveBtnClick);
  connect(FAsDownloadButton, &QPushButton::clicked, this, &TAirspaceDialog::AsDownloadButtonClick);
  connect(box, &QDialogButtonBox::accepted, this, &TAirspaceDialog::OkBtnClick);
  connect(box, &QDialogButtonBox::rejected, this, &TAirspaceDialog::CancelBtnClick);
  // Every check-box change resyncs the whole checked list unless FFilling is set.
  connect(FFileListBox, &QListWidget::itemChanged, this, [this] { FileListBoxClickCheck(); });

  FFrameAsOpt->SetStyles(FSettings.AsOptionsExt2);
  FillList();
  // Snapshots that reject restores; OkBtnClick compares the checked list against FCheckedCopy.
  FKnownCopy = FContainer.KnownFiles;
  FCheckedCopy = FContainer.CheckedFiles;
  // Stored values above 2 show as the last choice.
  FAsDownloadCombo->setCurrentIndex(std::min<int>(FSettings.AsDownload, 2));
  if (FContestOpen) {
    for (QWidget* w : std::initializer_list<QWidget*>{FAddBtn, FRemoveBtn, FAtStartup, FAsDownloadCombo, FAsDownloadButton})
      w->hide();
  } else {
    // The update reads and writes the list under the same lock.
    const std::lock_guard guard(FContainer.Lock);
    std::unique_ptr<QSettings> own;
    QSettings* s = FStore;
    // Without a store passed in, a QSettings object for the application is made, and own deletes
    // it at the end of the block.
    if (!s) s = (own = std::make_unique<QSettings>(QStringLiteral("Pelmora"), QStringLiteral("Volantis"))).get();
    s->beginGroup(QStringLiteral("AirspaceMaintained"));
    // Only the values are kept, as file names, for IsMaintained to match.
    for (const QString& key : s->childKeys()) FMaintained << s->value(key).toString();
    s->endGroup();
    // The list is refilled so maintained files get their colour.
    FillList();
  }
}

TAirspaceDialog::~TAirspaceDialog() {
  // Unchecked files leave the container when the dialog goes, whether it was accepted or
  // cancelled.
  if (!FContestOpen) FContainer.RemoveUncheckedFiles();
}

bool TAirspaceDialog::IsMaintained(const QString& path) const {
  // Only the file-name part is compared, so the same name in another folder also counts as
  // maintained.
  return FMaintained.contains(QFileInfo(path).fileName(), Qt::CaseSensitive);
}

void TAirspaceDialog::FillList() {
  // Setting check states below would otherwise fire itemChanged and rewrite CheckedFiles from a
  // half-built list.
  FFilling = true;
  FFileListBox->clear();
  int widest = 0;
  for (const TAirspaceFile& f : FContainer.KnownFiles) {
    auto* item = new QListWidgetItem(f.Path, FFileListBox);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    const bool checked = std::any_of(FContainer.CheckedFiles.begin(), FContainer.CheckedFiles.end(),
                                     [&f](const TAirspaceFile& c) { return c.Path == f.Path; });
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    item->setForeground(IsMaintained(f.Path) ? QColor(Qt::blue) : QColor(Qt::black));
    // Each entry gets 8 pixels of margin; the minimum width stops at 600.
    widest = std::max(widest, FFileListBox->fontMetrics().horizontalAdvance(f.Path) + 8);
  }
  FFileListBox->setMinimumWidth(std::min(widest, 600));
  FFilling = false;
}

void TAirspaceDialog::AddFile(const QString& path) {
  // A path already known is ignored, so adding the same file twice loads it once.
  if (std::any_of(FContainer.KnownFiles.begin(), FContainer.KnownFiles.end(),
                  [&path](const TAirspaceFile& f) { return f.Path == path; }))
    return;
  // The items read carry the id the lists give the file.
  const int32_t id = ++FContainer.NextFileId;
  FContainer.LoadFromFile(path);
  FContainer.KnownFiles.push_back({path, id});
  // A new file starts checked.
  FContainer.CheckedFiles.push_back({path, id});
  FillList();
  FChanged = true;
}

void TAirspaceDialog::AddBtnClick() {
  // AskFiles, when set, takes the place of the file dialog.
  const QStringList names = AskFiles ? AskFiles()
                                     : QFileDialog::getOpenFileNames(this, tr("Add airspace data"), QString(),
                                                                     FileFilter());
  for (const QString& name : names) AddFile(name);
}

void TAirspaceDialog::RemoveBtnClick() {
  // Walking backwards keeps the remaining row numbers valid while items are taken out.
  for (int row = FFileListBox->count() - 1; row >= 0; --row) {
    if (!FFileListBox->item(row)->isSelected()) continue;
    const QString path = FFileListBox->item(row)->text();
    // Maintained files cannot be removed this way.
    if (IsMaintained(path)) continue;
    auto& checked = FContainer.CheckedFiles;
    if (auto it = std::find_if(checked.begin(), checked.end(), [&](const TAirspaceFile& f) { return f.Path == path; });
        it != checked.end())
      checked.erase(it);
    auto& known = FContainer.KnownFiles;
    known.erase(std::remove_if(known.begin(), known.end(), [&](const TAirspaceFile& f) { return f.Path == path; }),
                known.end());
    FFilling = true;
    // FFilling keeps the removal from triggering a resync.
    delete FFileListBox->takeItem(row);
    FFilling = false;
  }
  FChanged = true;
}

void TAirspaceDialog::SetChecks(bool selectionOnly, bool check) {
  // Checks are set in bulk with syncing suppressed, then synced once below.
  FFilling = true;
  for (int row = 0; row < FFileListBox->count(); ++row) {
    QListWidgetItem* item = FFileListBox->item(row);
    if (!selectionOnly || item->isSelected()) item->setCheckState(check ? Qt::Checked : Qt::Unchecked);
  }
  FFilling = false;
  FileListBoxClickCheck();
}

void TAirspaceDialog::FileListBoxClickCheck() {
  if (FFilling) return;
  auto& checked = FContainer.CheckedFiles;
  for (int row = 0; row < FFileListBox->count(); ++row) {
    const QListWidgetItem* item = FFileListBox->item(row);
    const QString path = item->text();
    auto it = std::find_if(checked.begin(), checked.end(), [&](const TAirspaceFile& f) { return f.Path == path; });
    // A path checked here gets a fresh id from NextFileId.
    if (item->checkState() == Qt::Checked && it == checked.end())
      checked.push_back({path, ++FContainer.NextFileId});
    else if (item->checkState() != Qt::Checked && it != checked.end())
      checked.erase(it);
  }
}

void TAirspaceDialog::AsDownloadButtonClick() {
  if (OnCheckUpdates) OnCheckUpdates(FContainer, this);
}

void TAirspaceDialog::OkBtnClick() {
  // Styles and the download setting are written back only when one of them changed; a combo index
  // of -1 for no selection is stored as 0.
  if (FFrameAsOpt->IsModified() || FAsDownloadCombo->currentIndex() != FSettings.AsDownload) {
    FSettings.AsOptionsExt2 = FFrameAsOpt->GetStyles();
    FSettings.AsDownload = static_cast<uint8_t>(std::max(FAsDownloadCombo->currentIndex(), 0));
    FContainer.Styles = TAirspaceStyles(FSettings.AsOptionsExt2);
    FChanged = true;
  }
  if (OnSaveSettings) OnSaveSettings();
  // Only the global container saves its file lists.
  if (IsGlobalContainer) FContainer.SaveFileLists();
  // A changed checked list reloads the data, through OnReloadContest when that is set.
  if (!SameFiles(FContainer.CheckedFiles, FCheckedCopy)) {
    if (OnReloadContest)
      OnReloadContest(FContainer.CheckedFiles);
    else
      FContainer.Reload();
    FChanged = true;
  }
  // The views are told to refresh only after a change and when a main window exists.
  if (FChanged && FMainWindow) {
    PostMainMessage(FMainWindow, UM_REFRESHMAPS);
    PostMainMessage(FMainWindow, UM_REFRESHGRAPHS);
    PostMainMessage(FMainWindow, UM_REFRESHFLIGHTS, 0, rfAirspace);
  }
  accept();
}

void TAirspaceDialog::CancelBtnClick() { reject(); }

void TAirspaceDialog::reject() {
  // Escape and the title bar's close are Cancel too.
  FContainer.KnownFiles = FKnownCopy;
  FContainer.CheckedFiles = FCheckedCopy;
  QDialog::reject();
}

bool TAirspaceDialog::event(QEvent* e) {
  // A reload event reloads the container, refills the list and takes the reloaded lists as the new
  // state that Cancel returns to.
  if (e->type() == AirspaceReloadEvent) {
    FContainer.Reload();
    FillList();
    FKnownCopy = FContainer.KnownFiles;
    FCheckedCopy = FContainer.CheckedFiles;
    return true;
  }
  return QDialog::event(e);
}

bool TAirspaceDialog::eventFilter(QObject* watched, QEvent* e) {
  if (watched == FFileListBox && e->type() == QEvent::KeyPress && !FContestOpen) {
    const int key = static_cast<QKeyEvent*>(e)->key();
    // Insert and Delete act like the buttons, but only when no contest is open, since the buttons
    // are hidden then.
    if (key == Qt::Key_Insert) return AddBtnClick(), true;
    if (key == Qt::Key_Delete) return RemoveBtnClick(), true;
  }
  // A right-button release anywhere in the list opens the check menu at the cursor, even with a
  // contest open.
  if (watched == FFileListBox->viewport() && e->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(e)->button() == Qt::RightButton) {
    FCheckPopup->popup(static_cast<QMouseEvent*>(e)->globalPosition().toPoint());
    return true;
  }
  return QDialog::eventFilter(watched, e);
}
