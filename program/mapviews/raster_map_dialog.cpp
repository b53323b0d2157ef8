#include "mapviews/raster_map_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "core/app_error.h"
#include "core/coordinates.h"
#include "core/display_numbers.h"
#include "core/prompt.h"
#include "core/setting.h"
#include "mapdata/raster_map.h"

namespace {

QString Lines(QString text) { return text.replace(QLatin1Char('\r'), QLatin1Char('\n')); }

QString RemarksOf(const TMapItem& m) {
  return m.IsCalibrated() ? QString() : QCoreApplication::translate("TRasterMapDialog", "No calibration");
}

bool IsPicture(const TMapItem& m) { return m.Kind == rkJpeg || m.Kind == rkBmp; }

int Compare(const QString& a, const QString& b) { return QString::localeAwareCompare(a.toLower(), b.toLower()); }

constexpr float kUnset = -16384.0f;

}  // namespace

// --- Raster Maps

TRasterMapDialog::TRasterMapDialog(TMapContainer& container, TSettingValues& settings, QSettings& store,
                                   QWidget* parent)
    : QDialog(parent), FContainer(container), FSettings(settings), FStore(store) {
  setObjectName(QStringLiteral("TRasterMapDialog"));
  setWindowTitle(tr("Raster Maps"));
  FList = new QTreeWidget(this);
  FList->setColumnCount(6);
  FList->setHeaderLabels({QString(), tr("Priority"), tr("Name"), tr("Group"), tr("File"), tr("Remarks")});
  FList->setRootIsDecorated(false);
  FList->setSelectionMode(QAbstractItemView::ExtendedSelection);
  FList->setTextElideMode(Qt::ElideMiddle);
  FList->header()->setSectionsClickable(true);
  FList->setColumnWidth(0, 28);
  FList->setColumnWidth(2, 180);
  FList->setColumnWidth(4, 260);
  connect(FList->header(), &QHeaderView::sectionClicked, this, &TRasterMapDialog::SortBy);
  connect(FList, &QTreeWidget::itemSelectionChanged, this, &TRasterMapDialog::SelectionChanged);
  connect(FList, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* row) { DoubleClicked(row); });

  FCaptionLabel = new QLabel(tr("Caption:"), this);
  FCaption = new QLineEdit(this);
  FMapActive = new QCheckBox(tr("Map active"), this);
  FGroupActive = new QCheckBox(tr("Group active"), this);
  FPriority = new QSlider(Qt::Horizontal, this);
  FPriority->setRange(0, 100);
  FGroup = new QComboBox(this);
  for (const auto& [name, group] : FillRasterGroupList()) FGroup->addItem(name, group);
  FMemory = new QSpinBox(this);
  FMemory->setRange(8, 8192);
  FMemory->setSuffix(tr(" Mb"));
  FMemory->setValue(static_cast<int>(std::clamp<int64_t>(FSettings.RasterMapMem / 1048576, 8, 8192)));

  auto* add = new QPushButton(tr("A&dd"), this);
  auto* remove = new QPushButton(tr("&Remove"), this);
  FCalibrate = new QPushButton(tr("C&alibrate"), this);
  FConvert = new QPushButton(tr("&Convert"), this);
  connect(add, &QPushButton::clicked, this, [this] {
    const QString filter = tr("All known formats") + QStringLiteral(" (*.cmr *.mds *.qmp *.jpg *.jpeg *.bmp);;") +
                           tr("CMR Volantis raster map") + QStringLiteral(" (*.cmr);;") +
                           tr("MDS Raster map description file") + QStringLiteral(" (*.mds);;") +
                           tr("QMP IFOS raster map") + QStringLiteral(" (*.qmp);;") +
                           tr("CIT Volantis Vector Maps") + QStringLiteral(" (*.cit);;") + tr("All files") +
                           QStringLiteral(" (*)");
    AddFiles(QFileDialog::getOpenFileNames(this, tr("Add"), FSettings.MapFolder, filter));
  });
  connect(remove, &QPushButton::clicked, this, &TRasterMapDialog::RemoveSelected);
  connect(FCalibrate, &QPushButton::clicked, this, &TRasterMapDialog::CalibrateSelected);
  connect(FConvert, &QPushButton::clicked, this, &TRasterMapDialog::ConvertSelected);

  // Edits write back to every selected map, except while a selection is shown.
  connect(FCaption, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (FUpdating) return;
    const auto rows = SelectedRows();
    if (rows.size() != 1) return;
    MapOf(rows[0])->Caption = text;
    UpdateRow(rows[0]);
  });
  connect(FGroup, &QComboBox::activated, this, [this] {
    if (FUpdating) return;
    for (QTreeWidgetItem* row : SelectedRows()) {
      MapOf(row)->Group = static_cast<uint8_t>(FGroup->currentData().toInt());
      UpdateRow(row);
    }
  });
  connect(FPriority, &QSlider::valueChanged, this, [this](int value) {
    if (FUpdating) return;
    for (QTreeWidgetItem* row : SelectedRows()) {
      MapOf(row)->Priority = static_cast<uint8_t>(value);
      UpdateRow(row);
    }
  });
  connect(FMapActive, &QCheckBox::toggled, this, [this](bool on) {
    if (FUpdating) return;
    for (QTreeWidgetItem* row : SelectedRows()) row->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
  });
  connect(FGroupActive, &QCheckBox::toggled, this, [this](bool on) {
    if (FUpdating) return;
    for (QTreeWidgetItem* row : SelectedRows()) {
      const int g = MapOf(row)->Group;
      if (g < 0 || g > 7) continue;
      if (on)
        RasterGroupsVisible() |= static_cast<uint8_t>(1u << g);
      else
        RasterGroupsVisible() &= static_cast<uint8_t>(~(1u << g));
    }
  });

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* edit = new QFormLayout;
  edit->addRow(FCaptionLabel, FCaption);
  auto* priority = new QHBoxLayout;
  priority->addWidget(new QLabel(tr("Low"), this));
  priority->addWidget(FPriority);
  priority->addWidget(new QLabel(tr("High"), this));
  edit->addRow(tr("Priority:"), priority);
  edit->addRow(tr("Group:"), FGroup);
  edit->addRow(FMapActive);
  edit->addRow(FGroupActive);
  edit->addRow(tr("Maximum memory available for raster maps"), FMemory);
  auto* side = new QVBoxLayout;
  for (QPushButton* b : {add, remove, FCalibrate, FConvert}) side->addWidget(b);
  side->addStretch();
  auto* top = new QHBoxLayout;
  top->addWidget(FList, 1);
  top->addLayout(side);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top, 1);
  layout->addLayout(edit);
  layout->addWidget(buttons);
  resize(820, 520);
  FillList();
}

TMapItem* TRasterMapDialog::MapOf(const QTreeWidgetItem* row) const {
  return static_cast<TMapItem*>(row->data(0, Qt::UserRole).value<void*>());
}

QList<TMapItem*> TRasterMapDialog::RowMaps() const {
  QList<TMapItem*> maps;
  for (int i = 0; i < FList->topLevelItemCount(); ++i) maps << MapOf(FList->topLevelItem(i));
  return maps;
}

QList<QTreeWidgetItem*> TRasterMapDialog::SelectedRows() const {
  QList<QTreeWidgetItem*> rows;
  for (int i = 0; i < FList->topLevelItemCount(); ++i)
    if (FList->topLevelItem(i)->isSelected()) rows << FList->topLevelItem(i);
  return rows;
}

void TRasterMapDialog::UpdateRow(QTreeWidgetItem* row) {
  const TMapItem& m = *MapOf(row);
  row->setText(1, QString::number(m.Priority));
  row->setText(2, m.Caption);
  row->setText(3, GetRasterGroupName(m.Group));
  row->setText(4, m.FileName);
  row->setToolTip(4, m.FileName);
  row->setText(5, RemarksOf(m));
}

void TRasterMapDialog::FillList() {
  // The selection survives as the conversion flags.
  for (int i = 0; i < FList->topLevelItemCount(); ++i)
    MapOf(FList->topLevelItem(i))->NeedsConversion = FList->topLevelItem(i)->isSelected();
  QHash<TMapItem*, bool> checks;
  for (int i = 0; i < FList->topLevelItemCount(); ++i)
    checks[MapOf(FList->topLevelItem(i))] = FList->topLevelItem(i)->checkState(0) == Qt::Checked;
  const QSignalBlocker block(FList);
  FList->clear();
  FContainer.Sort();
  std::vector<TMapItem*> maps;
  for (int i = 0; i < FContainer.Count(); ++i) maps.push_back(FContainer.GetMapItem(i));
  const int tag = FSortTag, dir = FSortDir;
  std::stable_sort(maps.begin(), maps.end(), [tag, dir](const TMapItem* a, const TMapItem* b) {
    int c = 0;
    switch (tag) {
      case 1:
        c = a->Priority != b->Priority ? (a->Priority < b->Priority ? -1 : 1) : Compare(a->Caption, b->Caption);
        break;
      case 2: c = Compare(a->Caption, b->Caption); break;
      case 3: c = a->Group != b->Group ? (a->Group < b->Group ? -1 : 1) : Compare(a->Caption, b->Caption); break;
      case 5: c = Compare(RemarksOf(*a), RemarksOf(*b)); break;
      default: c = Compare(a->FileName, b->FileName); break;
    }
    return c * dir < 0;
  });
  for (TMapItem* m : maps) {
    auto* row = new QTreeWidgetItem(FList);
    row->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void*>(m)));
    row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
    row->setCheckState(0, checks.value(m, m->Active) ? Qt::Checked : Qt::Unchecked);
    UpdateRow(row);
  }
  if (FList->topLevelItemCount() > 0) {
    FList->setCurrentItem(FList->topLevelItem(0));
    FList->topLevelItem(0)->setSelected(true);
  }
  SelectionChanged();
}

void TRasterMapDialog::SortBy(int tag) {
  if (tag == FSortTag)
    FSortDir = -FSortDir;
  else
    FSortTag = tag, FSortDir = 1;
  FillList();
}

void TRasterMapDialog::SelectRows(const QList<int>& rows) {
  FList->clearSelection();
  for (int r : rows)
    if (QTreeWidgetItem* row = FList->topLevelItem(r)) row->setSelected(true);
}

void TRasterMapDialog::SelectionChanged() {
  FCalibrate->setEnabled(false);
  FConvert->setEnabled(false);
  const auto rows = SelectedRows();
  FUpdating = true;
  if (rows.size() > 1) {
    FCaption->clear();
    FCaption->setEnabled(false);
    FCaptionLabel->setEnabled(false);
    FConvert->setEnabled(std::any_of(rows.begin(), rows.end(), [this](auto* r) { return IsPicture(*MapOf(r)); }));
  } else if (rows.size() == 1) {
    const TMapItem& m = *MapOf(rows[0]);
    FCaption->setEnabled(true);
    FCaptionLabel->setEnabled(true);
    FCaption->setText(m.Caption);
    FMapActive->setChecked(rows[0]->checkState(0) == Qt::Checked);
    FGroupActive->setChecked(RasterGroupVisible(m.Group));
    FPriority->setValue(m.Priority);
    FGroup->setCurrentIndex(FGroup->findData(static_cast<int>(m.Group)));
    FCalibrate->setEnabled(IsPicture(m));
    FConvert->setEnabled(IsPicture(m));
  }
  FUpdating = false;
}

void TRasterMapDialog::AddFiles(const QStringList& files) {
  for (const QString& f : files) {
    try {
      FContainer.AddMaps(f, false);
    } catch (const EAppError& e) {
      PromptTell(TPromptKind::Error, e.Message());
    }
  }
  if (!files.isEmpty()) FillList();
}

void TRasterMapDialog::RemoveSelected() {
  const auto rows = SelectedRows();
  if (rows.isEmpty()) return;
  const QString text = rows.size() == 1 ? tr("Do you really want to remove\r%1 file?").arg(MapOf(rows[0])->Caption)
                                        : tr("Do you really want to remove\rselected maps?");
  if (PromptAsk(TPromptKind::Confirmation, Lines(text), pbOk | pbCancel) != mrOk) return;
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
    TMapItem* m = MapOf(*it);
    delete *it;
    for (int i = 0; i < FContainer.Count(); ++i)
      if (FContainer.GetMapItem(i) == m) {
        FContainer.Delete(i);
        break;
      }
  }
  SelectionChanged();
}

void TRasterMapDialog::ConvertSelected() {
  const auto rows = SelectedRows();
  if (rows.isEmpty()) return;
  for (int i = 0; i < FList->topLevelItemCount(); ++i)
    MapOf(FList->topLevelItem(i))->NeedsConversion = FList->topLevelItem(i)->isSelected();
  TMapConvertDlg dialog(FStore, this);
  dialog.SetContainer(&FContainer);
  dialog.exec();
  for (QTreeWidgetItem* row : rows) UpdateRow(row);
}

void TRasterMapDialog::CalibrateSelected() {
  const auto rows = SelectedRows();
  if (rows.size() != 1 || !IsPicture(*MapOf(rows[0]))) return;
  hide();
  TMapEditDlg editor(FSettings, parentWidget());
  editor.SetMap(MapOf(rows[0]));
  editor.exec();
  MapOf(rows[0])->Load();
  UpdateRow(rows[0]);
  show();
}

void TRasterMapDialog::DoubleClicked(QTreeWidgetItem* row) {
  const TMapItem& m = *MapOf(row);
  if (!m.IsCalibrated())
    CalibrateSelected();
  else if (IsPicture(m))
    ConvertSelected();
}

void TRasterMapDialog::accept() {
  for (int i = 0; i < FList->topLevelItemCount(); ++i)
    MapOf(FList->topLevelItem(i))->Active = FList->topLevelItem(i)->checkState(0) == Qt::Checked;
  FContainer.Save();
  FContainer.Sort();
  FSettings.RasterMapMem = FMemory->value() * 1048576;
  RasterMemList().Budget = int64_t{FMemory->value()} * 1048576;
  QDialog::accept();
}

void TRasterMapDialog::reject() {
  // Every change since the last save is dropped.
  FList->clear();
  FContainer.Load();
  QDialog::reject();
}

// --- Map conversion

TMapConvertDlg::TMapConvertDlg(QSettings& store, QWidget* parent) : QDialog(parent), FStore(store) {
  setObjectName(QStringLiteral("TMapConvertDlg"));
  setWindowTitle(tr("Map conversion"));
  FOptions = InitMapConvOptions();
  FStore.beginGroup(QStringLiteral("Mapconv"));
  FOptions.FromRecord(FStore.value(QStringLiteral("MapConvOptions")).toByteArray());
  const bool shown = FStore.value(QStringLiteral("MapConvShowOpt"), false).toBool();
  FStore.endGroup();

  FOptionsPanel = new QWidget(this);
  auto* form = new QFormLayout(FOptionsPanel);
  FSaveAs = new QLineEdit(FOptionsPanel);
  auto* browse = new QPushButton(QStringLiteral("..."), FOptionsPanel);
  auto* saveRow = new QHBoxLayout;
  saveRow->addWidget(FSaveAs, 1);
  saveRow->addWidget(browse);
  form->addRow(tr("Save as:"), saveRow);
  const auto spin = [this](int lo, int hi, int value) {
    auto* s = new QSpinBox(FOptionsPanel);
    s->setRange(lo, hi);
    s->setValue(std::clamp(value, lo, hi));
    return s;
  };
  FTileW = spin(1, 2048, FOptions.MaxTileWidth);
  FTileH = spin(1, 2048, FOptions.MaxTileHeight);
  FLayers = spin(1, 100, FOptions.MaxLayers);
  FCaption = new QLineEdit(FOptionsPanel);
  FQuality = spin(1, 100, FOptions.Quality);
  FFormat = new QComboBox(FOptionsPanel);
  FFormat->addItems({tr("As original"), tr("JPG"), tr("BMP"), tr("BMP then JPG")});
  FFormat->setCurrentIndex(std::min<int>(FOptions.Format, 3));
  FGroup = new QComboBox(FOptionsPanel);
  for (const auto& [name, group] : FillRasterGroupList()) FGroup->addItem(name, group);
  FGroup->setCurrentIndex(FGroup->findData(2));
  form->addRow(tr("Max. tile width:"), FTileW);
  form->addRow(tr("Max. tile height:"), FTileH);
  form->addRow(tr("Max. layers:"), FLayers);
  form->addRow(tr("Caption:"), FCaption);
  form->addRow(tr("Compression:"), FQuality);
  form->addRow(tr("Bitmap format:"), FFormat);
  form->addRow(tr("Map group:"), FGroup);
  const auto formatChanged = [this] { FQuality->setEnabled(FFormat->currentIndex() != 2); };
  connect(FFormat, &QComboBox::currentIndexChanged, this, formatChanged);
  formatChanged();
  connect(browse, &QPushButton::clicked, this, [this] {
    if (FCount == 1) {
      const QString f = QFileDialog::getSaveFileName(this, tr("Save as"), FSaveAs->text(),
                                                     tr("CMR Volantis raster map") + QStringLiteral(" (*.cmr)"));
      if (!f.isEmpty()) FSaveAs->setText(QFileInfo(f).path() + u'/' + QFileInfo(f).completeBaseName() + u".cmr");
    } else {
      const QString d = QFileDialog::getExistingDirectory(this, tr("Map folder"), FSaveAs->text());
      if (!d.isEmpty()) FSaveAs->setText(d);
    }
  });
  connect(FSaveAs, &QLineEdit::textChanged, this, &TMapConvertDlg::UpdateLabel);

  FDelete = new QCheckBox(tr("Delete original file after conversion"), this);
  FDelete->setChecked(FOptions.DeleteSource);
  FProgress = new QProgressBar(this);
  FProgress->setRange(0, 100);
  FLabel = new QLabel(this);
  FErrors = new QListWidget(this);
  FPages = new QTabWidget(this);
  FPages->addTab(FOptionsPanel, tr("Options"));
  FPages->addTab(FErrors, tr("Errors"));
  FDetails = new QPushButton(this);
  connect(FDetails, &QPushButton::clicked, this, [this] { ShowOptions(!OptionsShown()); });
  FStart = new QPushButton(tr("&Start"), this);
  FStart->setObjectName(QStringLiteral("StartCmr"));
  auto* cancel = new QPushButton(tr("&Cancel"), this);
  connect(FStart, &QPushButton::clicked, this, [this] {
    if (FFinished)
      accept();
    else
      Start();
  });
  connect(cancel, &QPushButton::clicked, this, [this] {
    FCancelled = true;
    reject();
  });
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(FDetails);
  buttons->addStretch();
  buttons->addWidget(FStart);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(FPages, 1);
  layout->addWidget(FDelete);
  layout->addWidget(FLabel);
  layout->addWidget(FProgress);
  layout->addLayout(buttons);
  ShowOptions(shown);
}

bool TMapConvertDlg::OptionsShown() const { return !FPages->isHidden(); }

void TMapConvertDlg::ShowOptions(bool show) {
  FPages->setVisible(show);
  FDetails->setText(show ? tr("<< &Details") : tr("&Details >>"));
  adjustSize();
}

void TMapConvertDlg::UpdateLabel() {
  const QString shortened = FLabel->fontMetrics().elidedText(FSaveAs->text(), Qt::ElideMiddle, 300);
  FLabel->setText(tr("Converting:") + u' ' + shortened);
}

void TMapConvertDlg::SetContainer(TMapContainer* container) {
  FContainer = container;
  FCount = container ? container->CountNeedingConversion() : 0;
  TMapItem* last = nullptr;
  for (int i = 0; container && i < container->Count(); ++i)
    if (container->GetMapItem(i)->NeedsConversion) last = container->GetMapItem(i);
  if (!last) return;
  if (FCount == 1) {
    const QFileInfo f(last->FileName);
    FSaveAs->setText(f.path() + u'/' + f.completeBaseName() + u".cmr");
    FCaption->setText(last->Caption);
    const int g = FGroup->findData(static_cast<int>(last->Group));
    if (g >= 0) FGroup->setCurrentIndex(g);
  } else {
    FCaption->setEnabled(false);
    FSaveAs->setText(QFileInfo(last->FileName).path());
  }
  UpdateLabel();
}

TMapConvOptions TMapConvertDlg::ReadOptions() const {
  TMapConvOptions o = FOptions;
  o.MaxTileWidth = FTileW->value();
  o.MaxTileHeight = FTileH->value();
  o.MaxLayers = FLayers->value();
  o.Quality = FQuality->value();
  o.Format = static_cast<uint8_t>(FFormat->currentIndex());
  o.DeleteSource = FDelete->isChecked();
  return o;
}

void TMapConvertDlg::Start() {
  if (!FContainer) return;
  FErrors->clear();
  FFinished = false;
  const TMapConvOptions options = ReadOptions();
  std::vector<TMapItem*> maps;
  for (int i = 0; i < FContainer->Count(); ++i)
    if (FContainer->GetMapItem(i)->NeedsConversion) maps.push_back(FContainer->GetMapItem(i));
  const int count = static_cast<int>(maps.size());
  for (int n = 0; n < count && !FCancelled; ++n) {
    TMapItem& map = *maps[static_cast<size_t>(n)];
    QString target;
    if (FCount == 1) {
      target = FSaveAs->text();
      map.Caption = FCaption->text();
      map.Group = static_cast<uint8_t>(FGroup->currentData().toInt());
    } else {
      target = FSaveAs->text() + u'/' + QFileInfo(map.FileName).completeBaseName() + u".cmr";
      FLabel->setText(tr("Converting:") + u' ' +
                      FLabel->fontMetrics().elidedText(target, Qt::ElideMiddle, 300) +
                      QStringLiteral(" (%1/%2)").arg(n + 1).arg(count));
    }
    const QString source = QFileInfo(map.FileName).fileName();
    try {
      ConvertToCmr(
          map, target, options,
          [this](int percent) {
            FProgress->setValue(percent);
            QApplication::processEvents();
          },
          &FContainer->PendingDeletes);
    } catch (const EAppError& e) {
      FErrors->addItem(source + QStringLiteral(": ") + e.Message());
    }
  }
  FFinished = true;
  FStart->setText(tr("Close"));
  FLabel->setText(FErrors->count() > 0 ? tr("Finished with errors.") : tr("Finished."));
  if (FErrors->count() > 0) {
    ShowOptions(true);
    FPages->setCurrentWidget(FErrors);
  }
}

QStringList TMapConvertDlg::Errors() const {
  QStringList list;
  for (int i = 0; i < FErrors->count(); ++i) list << FErrors->item(i)->text();
  return list;
}

QString TMapConvertDlg::ProgressText() const { return FLabel->text(); }

void TMapConvertDlg::done(int result) {
  FOptions = ReadOptions();
  FStore.beginGroup(QStringLiteral("Mapconv"));
  FStore.setValue(QStringLiteral("MapConvOptions"), FOptions.ToRecord());
  FStore.setValue(QStringLiteral("MapConvShowOpt"), OptionsShown());
  FStore.endGroup();
  QDialog::done(result);
}

// --- Map Editor

class TPictureView : public QWidget {
 public:
  explicit TPictureView(TMapEditDlg& editor) : QWidget(nullptr), FEditor(editor) {
    setCursor(Qt::CrossCursor);
    setMouseTracking(true);
  }
  QImage Picture;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.drawImage(0, 0, Picture);
  }
  void mousePressEvent(QMouseEvent* e) override { FEditor.Click(e->position().toPoint(), e->button()); }
  void mouseMoveEvent(QMouseEvent* e) override { FEditor.MoveTo(e->position().toPoint()); }

 private:
  TMapEditDlg& FEditor;
};

TMapEditDlg::TMapEditDlg(TSettingValues& settings, QWidget* parent) : QDialog(parent), FSettings(settings) {
  setObjectName(QStringLiteral("TMapEditDlg"));
  setWindowTitle(tr("Map Editor"));
  FView = new TPictureView(*this);
  auto* scroll = new QScrollArea(this);
  scroll->setWidget(FView);
  FMagnifier = new QLabel(this);
  FMagnifier->setFixedSize(160, 160);
  auto* side = new QVBoxLayout;
  side->addWidget(FMagnifier);
  for (int i = 0; i < 2; ++i) {
    FGroupCaption[i] = new QLabel(this);
    FLonEdit[i] = new QLineEdit(this);
    FLatEdit[i] = new QLineEdit(this);
    FLonEdit[i]->setPlaceholderText(ToDisplayNumber(GetLonEditMask()));
    FLatEdit[i]->setPlaceholderText(ToDisplayNumber(GetLatEditMask()));
    for (QLineEdit* e : {FLonEdit[i], FLatEdit[i]}) connect(e, &QLineEdit::editingFinished, this, &TMapEditDlg::EditFinished);
    side->addWidget(FGroupCaption[i]);
    side->addWidget(FLatEdit[i]);
    side->addWidget(FLonEdit[i]);
  }
  auto* load = new QPushButton(tr("L&oad..."), this);
  connect(load, &QPushButton::clicked, this, [this] {
    const QString f = QFileDialog::getOpenFileName(this, tr("Load Map"), FSettings.MapFolder,
                                                   tr("Pictures") + QStringLiteral(" (*.jpg *.jpeg *.bmp)"));
    if (f.isEmpty()) return;
    FSettings.MapFolder = QFileInfo(f).path();
    LoadPicture(f);
  });
  side->addWidget(load);
  side->addStretch();
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  side->addWidget(buttons);
  auto* status = new QHBoxLayout;
  for (auto*& l : FStatusLabel) status->addWidget(l = new QLabel(this), 1);
  auto* top = new QHBoxLayout;
  top->addWidget(scroll, 1);
  top->addLayout(side);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top, 1);
  layout->addLayout(status);
  resize(900, 640);
}

void TMapEditDlg::SetMap(TMapItem* map) {
  FMap = map;
  if (!FMap) return;
  FMap->Load();
  FPicture = QImage();
  if (!FMap->Layers.empty() && !FMap->GetLayer(0)->Tiles.empty()) {
    TMapTile& tile = *FMap->GetLayer(0)->Tiles[0];
    tile.Load();
    FPicture = tile.Bitmap;
  }
  FView->Picture = FPicture;
  FView->setFixedSize(FPicture.size().expandedTo(QSize(1, 1)));
  FView->update();
  SetPoint(0, QPoint(0, 0), FMap->Bounds.l, FMap->Bounds.t);
  SetPoint(1, QPoint(FPicture.width(), FPicture.height()), FMap->Bounds.r, FMap->Bounds.b);
}

void TMapEditDlg::LoadPicture(const QString& file) {
  if (!FMap) return;
  FMap->FileName = file;
  SetMap(FMap);
}

void TMapEditDlg::SetPoint(int which, QPoint pixel, double lonRad, double latRad) {
  FX[which] = pixel.x();
  FY[which] = pixel.y();
  FLon[which] = static_cast<float>(lonRad);
  FLat[which] = static_cast<float>(latRad);
  Recalculate();
}

void TMapEditDlg::Recalculate() {
  if (!FMap) return;
  const double w = FPicture.width(), h = FPicture.height();
  const double lat1 = FLat[0], lat2 = FLat[1], lon1 = FLon[0], lon2 = FLon[1];
  if (lat1 != kUnset && lat2 != kUnset && FY[0] != FY[1]) {
    FMap->Bounds.t = static_cast<float>(lat1 - (lat1 - lat2) * FY[0] / (FY[0] - FY[1]));
    FMap->Bounds.b = static_cast<float>(lat2 + (h - FY[1]) * (lat1 - lat2) / (FY[0] - FY[1]));
  }
  if (lon1 != kUnset && lon2 != kUnset && FX[0] != FX[1]) {
    FMap->Bounds.l = static_cast<float>(lon1 - (lon2 - lon1) * FX[0] / (FX[1] - FX[0]));
    FMap->Bounds.r = static_cast<float>(lon2 + (w - FX[1]) * (lon2 - lon1) / (FX[1] - FX[0]));
  }
  for (int i = 0; i < 2; ++i) {
    FLonEdit[i]->setText(FLon[i] == kUnset ? QString() : ToDisplayNumber(LonToStr(FLon[i])));
    FLatEdit[i]->setText(FLat[i] == kUnset ? QString() : ToDisplayNumber(LatToStr(FLat[i])));
    FGroupCaption[i]->setText(tr("Point at (%1,%2)").arg(FX[i]).arg(FY[i]));
  }
}

bool TMapEditDlg::Click(QPoint pos, Qt::MouseButton button) {
  if (!FMap) return false;
  const int i = button == Qt::LeftButton ? 0 : button == Qt::RightButton ? 1 : -1;
  if (i < 0) {
    Recalculate();
    return true;
  }
  const int other = 1 - i;
  if (std::abs(pos.x() - FX[other]) < 50 || std::abs(pos.y() - FY[other]) < 50) {
    PromptTell(TPromptKind::Warning, tr("Points are too close."));
    return false;
  }
  const TLoLaRect& b = FMap->Bounds;
  const double w = std::max(FPicture.width(), 1), h = std::max(FPicture.height(), 1);
  // An unset coordinate stays unset; a set one follows the click.
  if (FLat[i] != kUnset && b.t != kUnset && b.b != kUnset) FLat[i] = static_cast<float>(b.t - (b.t - b.b) * pos.y() / h);
  if (FLon[i] != kUnset && b.l != kUnset && b.r != kUnset) FLon[i] = static_cast<float>(b.l + (b.r - b.l) * pos.x() / w);
  FX[i] = pos.x();
  FY[i] = pos.y();
  Recalculate();
  return true;
}

void TMapEditDlg::MoveTo(QPoint pos) {
  if (FPicture.isNull() || !FMap) return;
  const QSize m = FMagnifier->size();
  const QRect source(pos.x() - m.width() / 8, pos.y() - m.height() / 8, m.width() / 4, m.height() / 4);
  FMagnified = QImage(m, QImage::Format_RGB32);
  FMagnified.fill(Qt::white);
  {
    QPainter p(&FMagnified);
    p.drawImage(QRect(QPoint(0, 0), m), FPicture, source);
    p.setPen(Qt::red);
    p.drawLine(0, m.height() / 2, m.width(), m.height() / 2);
    p.drawLine(m.width() / 2, 0, m.width() / 2, m.height());
  }
  FMagnifier->setPixmap(QPixmap::fromImage(FMagnified));
  const TLoLaRect& b = FMap->Bounds;
  const double lat = b.t - (b.t - b.b) * pos.y() / std::max(FPicture.height(), 1);
  const double lon = b.l + (b.r - b.l) * pos.x() / std::max(FPicture.width(), 1);
  FStatus[0] = QStringLiteral("X:%1 Y:%2").arg(pos.x()).arg(pos.y());
  FStatus[1] = tr("Latitude") + QStringLiteral(": ") + ToDisplayNumber(LatToStr(lat)) + QStringLiteral("   ") +
               tr("Longitude") + QStringLiteral(": ") + ToDisplayNumber(LonToStr(lon));
  for (int i = 0; i < 2; ++i) FStatusLabel[i]->setText(FStatus[i]);
}

void TMapEditDlg::EditFinished() {
  for (int i = 0; i < 2; ++i) {
    FLon[i] = static_cast<float>(StrToLongitudeDef(FromDisplayNumber(FLonEdit[i]->text()), FLon[i]));
    FLat[i] = static_cast<float>(StrToLatitudeDef(FromDisplayNumber(FLatEdit[i]->text()), FLat[i]));
  }
  Recalculate();
}

QString TMapEditDlg::StatusText(int panel) const { return FStatus[panel]; }
QImage TMapEditDlg::Magnifier() const { return FMagnified; }
QLineEdit* TMapEditDlg::CoordinateEdit(int which, bool lon) const { return lon ? FLonEdit[which] : FLatEdit[which]; }
