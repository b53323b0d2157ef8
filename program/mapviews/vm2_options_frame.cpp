/*
 * Edits vector-map appearance on working copies of three things: an options record, a scheme byte
 * record with per-layer colour, visibility limit and width, and fifty altitude band colours.
 * Controls write into those copies through handlers, and FUpdating is raised while code sets
 * controls so the handlers do not write back. Each scheme or colour edit matches the copies
 * against the stored schemes, selects the matching one in the combo and enables Save As or Delete.
 * The hosting dialog reads the copies back through GetOptions, GetScheme and FAltColors. Scheme
 * saves and deletes, CIT folders and custom colours go to the store at once.
 */
#include "mapviews/vm2_options_frame.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/app_error.h"
#include "core/binary_record.h"
#include "core/display_numbers.h"
#include "core/main_messages.h"
#include "core/prompt.h"
#include "core/unit_settings.h"
#include "core/units.h"
#include "mapdata/vm2_container.h"
#include "mapdata/vm2_options.h"

// Lists the layers in the combo's order, so a combo index picks its slot. Besides the caption,
// each slot gives the scheme entry its controls edit and whether the layer has a colour control
// and a width control.
const TVm2LayerSlot kVm2Layers[kVm2EditLayers] = {
    {QT_TRANSLATE_NOOP("TFrameVm2Options", "Rivers"), 4, true, true},
    {QT_TRANSLATE_NOOP("TFrameVm2Options", "Lakes"), 5, false, false},
    {QT_TRANSLATE_NOOP("TFrameVm2Options", "Streams"), 20, false, true},
    {QT_TRANSLATE_NOOP("TFrameVm2Options", "Wetland"), 21, false, false},
    {QT_TRANSLATE_NOOP("TFrameVm2Options", "Roads"), 6, true, true},
    {QT_TRANSLATE_NOOP("TFrameVm2Options", "Highways"), 7, false, true},
    {QT_TRANSLATE_NOOP("TFrameVm2Options", "Minor Roads"), 22, true, true},
    {QT_TRANSLATE_NOOP("TFrameVm2Options", "Streets"), 23, true, true},
    {QT_TRANSLATE_NOOP("TFrameVm2Options", "Railroads"), 8, true, true},
    {QT_TRANSLATE_NOOP("TFrameVm2Options", "Towns"), 11, true, false},
    {QT_TRANSLATE_NOOP("TFrameVm2Options", "Labels"), 10, false, false},
    {QT_TRANSLATE_NOOP("TFrameVm2Options", "Forests"), 17, true, false},
    {QT_TRANSLATE_NOOP("TFrameVm2Options", "Grassland"), 18, true, false},
    {QT_TRANSLATE_NOOP("TFrameVm2Options", "Farmland"), 19, true, false},
    {QT_TRANSLATE_NOOP("TFrameVm2Options", "Power Lines"), 24, true, true},
    {QT_TRANSLATE_NOOP("TFrameVm2Options", "Glaciers"), 27, true, false},
    {QT_TRANSLATE_NOOP("TFrameVm2Options", "Runways"), 28, true, true},
    {QT_TRANSLATE_NOOP("TFrameVm2Options", "Race Tracks"), 29, true, true},
};

namespace {

// Altitude bands of 100 m each, from band 0 at 0 m to band 49 at 4900 m.
constexpr int kBands = 50;
constexpr int kZoomStep = 10000;   // scale units per track position
constexpr int kZoomPositions = 1000;  // 1:10,000,000, above every stored limit

// Colours are stored with red in the low byte, then green, then blue; 0x0000FF is pure red. ToWin
// drops alpha.
QColor FromWin(uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
uint32_t ToWin(const QColor& c) {
  return static_cast<uint32_t>(c.red()) | static_cast<uint32_t>(c.green()) << 8 |
         static_cast<uint32_t>(c.blue()) << 16;
}

void ShowColor(QPushButton* button, uint32_t c) {
  button->setStyleSheet(QStringLiteral("background-color: %1;").arg(FromWin(c).name()));
}

// Whole metres, shown in the user's altitude unit and in the display number format.
QString AltText(double metres) {
  return ToDisplayNumber(FormatAltitude(QStringLiteral("%.0f"), false, false, static_cast<float>(metres)));
}

QString WithSlash(QString dir) {
  if (!dir.isEmpty() && !dir.endsWith(u'/')) dir += u'/';
  return dir;
}

// The colour dialog with the custom colours kept in the settings store.
QColor PickColor(QSettings& store, const QColor& start, QWidget* parent) {
  // Custom colours are loaded from the store before the dialog and written back after it, whether
  // or not a colour was picked. A cancelled dialog returns an invalid colour, which the callers
  // ignore.
  for (int i = 0; i < QColorDialog::customCount(); ++i) {
    const QVariant v = store.value(QStringLiteral("CustomColors/Color%1").arg(i));
    if (v.isValid()) QColorDialog::setCustomColor(i, QColor::fromRgb(v.toUInt()));
  }
  const QColor c = QColorDialog::getColor(start, parent);
  for (int i = 0; i < QColorDialog::customCount(); ++i)
    store.setValue(QStringLiteral("CustomColors/Color%1").arg(i), QColorDialog::customColor(i).rgb());
  return c;
}

}  // namespace

// The altitude colour legend: bands 49 (top) to 0, a tick and a label every
// fifth band, the selected band framed.
class TAltLegend : public QWidget {
 public:
  // The frame is its parent at construction, and BuildControls then moves it into the colour
  // group. Each paint reads the frame's colours, selected band and advanced flag.
  explicit TAltLegend(TFrameVm2Options* frame) : QWidget(frame), F(frame) {
    setObjectName(QStringLiteral("IsoPb"));
    setFixedWidth(80);
    setMinimumHeight(kBands * 7);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // The height is split into 51 rows, but only 50 bands are drawn, so the last row stays empty.
    // Row i shows band 49 − i, which puts the highest band on top.
    const double h = height() / 51.0;
    p.setPen(F->FAdvanced ? Qt::black : Qt::gray);
    for (int i = 0; i < kBands; ++i) {
      const int band = kBands - 1 - i;
      const QRectF stripe(1, i * h, 20, h);
      p.fillRect(stripe, FromWin(F->FAltColors[static_cast<size_t>(band)]));
      // Ticks sit on rows 4, 9, … 49, that is bands 45 down to 0, each labelled with its band's
      // altitude; row 4 shows 4500 m.
      if (i % 5 == 4) {
        const double y = (i + 0.5) * h;
        p.drawLine(QPointF(21, y), QPointF(24, y));
        p.drawText(QRectF(25, y - 8, width() - 25, 16), Qt::AlignLeft | Qt::AlignVCenter, AltText(4900 - 100 * i));
      }
    }
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::NoBrush);
    // The selection frame uses the same row arithmetic as BandAt, so clicks and the frame agree.
    const int sel = kBands - 1 - F->FAltIndex;
    p.drawRect(QRectF(1, sel * h, 19, h));
  }
  // Shift-press and shift-drag with the left button set the range, and a release without Shift
  // selects a band. The frame ignores all of these unless advanced editing is on.
  void mousePressEvent(QMouseEvent* e) override {
    F->LegendPress(static_cast<int>(e->position().y()), e->modifiers() & Qt::ShiftModifier);
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (e->buttons() & Qt::LeftButton)
      F->LegendMove(static_cast<int>(e->position().y()), e->modifiers() & Qt::ShiftModifier);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    F->LegendRelease(static_cast<int>(e->position().y()), e->modifiers() & Qt::ShiftModifier);
  }

 private:
  TFrameVm2Options* F;
};

namespace {

// The blue bracket of the From/To range beside the legend.
class TAltBracket : public QWidget {
 public:
  // Keeps pointers to the frame's From and To band fields, so each repaint shows their current
  // values; the frame calls update after changing them.
  TAltBracket(QWidget* parent, const int* from, const int* to) : QWidget(parent), FFrom(from), FTo(to) {
    setObjectName(QStringLiteral("IsoSelPb"));
    setFixedWidth(9);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setPen(QPen(Qt::blue, 3));
    // Gives the centre of a band's row in the legend's 51-row split, plus 1; band 49 lands half a
    // row down.
    const auto y = [&](int band) { return (49.5 - band) * height() / 51.0 + 1; };
    const QPointF pts[4] = {{7, y(*FFrom)}, {3, y(*FFrom)}, {3, y(*FTo)}, {7, y(*FTo)}};
    p.drawPolyline(pts, 4);
  }

 private:
  const int* FFrom;
  const int* FTo;
};

}  // namespace

// --- Select CIT folders

TCitSelectDialog::TCitSelectDialog(const QStringList& folders, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TCitSelectDialog"));
  setWindowTitle(tr("Select CIT folders"));
  auto* group = new QGroupBox(tr("CIT folders"), this);
  auto* g = new QVBoxLayout(group);
  FListBoxCits = new QListWidget(group);
  FListBoxCits->setObjectName(QStringLiteral("ListBoxCits"));
  // Extended selection lets Remove delete several folders at once.
  FListBoxCits->setSelectionMode(QAbstractItemView::ExtendedSelection);
  FListBoxCits->addItems(folders);
  g->addWidget(FListBoxCits);
  auto* row = new QHBoxLayout;
  auto* add = new QPushButton(tr("Add"), group);
  auto* remove = new QPushButton(tr("Remove"), group);
  row->addWidget(add);
  row->addWidget(remove);
  row->addStretch();
  g->addLayout(row);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(group);
  layout->addWidget(buttons);
  connect(add, &QPushButton::clicked, this, &TCitSelectDialog::AddClick);
  connect(remove, &QPushButton::clicked, this, &TCitSelectDialog::RemoveSelected);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  resize(460, 300);
}

// Returns the folders in list order, as the user sees them.
QStringList TCitSelectDialog::Folders() const {
  QStringList list;
  for (int i = 0; i < FListBoxCits->count(); ++i) list << FListBoxCits->item(i)->text();
  return list;
}

void TCitSelectDialog::AddFolder(const QString& folder) {
  // Empty names, as from a cancelled folder dialog, and exact duplicates are ignored.
  if (folder.isEmpty() || Folders().contains(folder)) return;
  FListBoxCits->addItem(folder);
}

void TCitSelectDialog::RemoveSelected() {
  // Deleting an item also removes it from the list widget.
  for (QListWidgetItem* item : FListBoxCits->selectedItems()) delete item;
}

void TCitSelectDialog::AddClick() {
  const QStringList list = Folders();
  // The folder dialog starts in the last listed folder, or in the current directory for an empty
  // list. ChooseFolder, when set, replaces the dialog.
  const QString start = list.isEmpty() ? QDir::currentPath() : list.last();
  AddFolder(ChooseFolder ? ChooseFolder(start) : QFileDialog::getExistingDirectory(this, tr("Add"), start));
}

// --- The frame

TFrameVm2Options::TFrameVm2Options(const TVecMapSettings& settings, QSettings& store, TVM2Container* maps,
                                   QObject* mainWindow, QWidget* parent)
    : QWidget(parent), FSettings(settings), FStore(store), FMaps(maps), FMainWindow(mainWindow), FSchemes(store) {
  setObjectName(QStringLiteral("TFrameVm2Options"));
  BuildControls();
  // SetOptions and SetScheme set both the working and the original copies, the baseline IsModified
  // compares against. A scheme of the wrong size is ignored.
  SetOptions(settings);
  SetScheme(Vm2SchemeRecord(settings));
  // The colours are copied afterwards and FChanged is cleared last, so the set-up does not count
  // as an edit.
  FAltColors = settings.AltColors;
  FAltIndex = FAltFrom = FAltTo = 0;
  ShowAltEdits();
  ShowColor(FClrBtn, FAltColors[0]);
  FChanged = false;
  bool loaded = false;
  // A failed scheme load is reported, and the combo then shows no selection.
  try {
    loaded = FSchemes.Load();
  } catch (const EAppError& error) {
    PromptTell(TPromptKind::Error, error.Message());
  }
  FillSchemeCombo();
  if (loaded)
    UpdateSchemeSelection();
  else
    FSchemeCombo->setCurrentIndex(-1);
  // The cache edit shows the options' folder; the dialog reads it back as text on OK.
  FCacheEditBox->setText(FOptions.CacheFolder);
  // Advanced starts off, and CheckBoxAdvancedClick disables the editing controls to match.
  FCheckBox1->setChecked(false);
  if (FMaps) FEditCitFolders->setText(FoldersToText(FMaps->Folders()));
  UpdateSchemeButtons();
  CheckBoxAdvancedClick();
}

TFrameVm2Options::~TFrameVm2Options() = default;

void TFrameVm2Options::BuildControls() {
  auto* layout = new QVBoxLayout(this);

  auto* schemes = new QGroupBox(tr("Color scheme"), this);
  auto* sg = new QHBoxLayout(schemes);
  FSchemeCombo = new QComboBox(schemes);
  FSchemeCombo->setObjectName(QStringLiteral("SchemeCombo"));
  FSchemeCombo->setMinimumWidth(200);
  FSaveBtn = new QPushButton(tr("Sa&ve As..."), schemes);
  FSaveBtn->setObjectName(QStringLiteral("SaveBtn"));
  FDeleteBtn = new QPushButton(tr("&Delete"), schemes);
  FDeleteBtn->setObjectName(QStringLiteral("DeleteBtn"));
  FResetBtn = new QPushButton(tr("Reset"), schemes);
  FResetBtn->setObjectName(QStringLiteral("ResetBtn"));
  sg->addWidget(FSchemeCombo, 1);
  sg->addWidget(FSaveBtn);
  sg->addWidget(FDeleteBtn);
  sg->addWidget(FResetBtn);
  layout->addWidget(schemes);

  FCheckBox1 = new QCheckBox(tr("Advanced Options"), this);

  FCheckBox1->setObjectName(QStringLiteral("CheckBox1"));
  layout->addWidget(FCheckBox1);

  FAdvancedPanel = new QWidget(this);

  FAdvancedPanel->setObjectName(QStringLiteral("AdvancedPanel"));
  auto* adv = new QHBoxLayout(FAdvancedPanel);
  adv->setContentsMargins(0, 0, 0, 0);
  auto* layers = new QGroupBox(tr("Map layers"), FAdvancedPanel);
  auto* lg = new QGridLayout(layers);
  FComboLayer = new QComboBox(layers);
  FComboLayer->setObjectName(QStringLiteral("ComboLayer"));
  for (const TVm2LayerSlot& slot : kVm2Layers) FComboLayer->addItem(tr(slot.caption));
  lg->addWidget(FComboLayer, 0, 0, 1, 3);
  FLabelColor = new QLabel(tr("&Color:"), layers);
  FLabelColor->setObjectName(QStringLiteral("LabelColor"));
  FBtnColor = new QPushButton(layers);
  FBtnColor->setObjectName(QStringLiteral("BtnColor"));
  FBtnColor->setFixedWidth(60);
  FLabelColor->setBuddy(FBtnColor);
  lg->addWidget(FLabelColor, 1, 0);
  lg->addWidget(FBtnColor, 1, 1);
  FLabelWidth = new QLabel(tr("&Width:"), layers);
  FLabelWidth->setObjectName(QStringLiteral("LabelWidth"));
  FEditWidth = new QLineEdit(layers);
  FEditWidth->setObjectName(QStringLiteral("EditWidth"));
  FLabelWidth->setBuddy(FEditWidth);
  lg->addWidget(FLabelWidth, 2, 0);
  lg->addWidget(FEditWidth, 2, 1);
  lg->addWidget(new QLabel(tr("Visibility:"), layers), 3, 0);
  FTrackZoom = new QSlider(Qt::Horizontal, layers);
  FTrackZoom->setObjectName(QStringLiteral("TrackZoom"));
  FTrackZoom->setRange(0, kZoomPositions);
  auto* zoomRow = new QHBoxLayout;
  zoomRow->addWidget(new QLabel(tr("Never"), layers));
  zoomRow->addWidget(FTrackZoom, 1);
  zoomRow->addWidget(new QLabel(tr("Always"), layers));
  lg->addLayout(zoomRow, 4, 0, 1, 3);
  lg->setRowStretch(5, 1);
  adv->addWidget(layers, 1);

  auto* colors = new QGroupBox(tr("Altitude colors"), FAdvancedPanel);
  auto* cg = new QHBoxLayout(colors);
  FIsoSelPb = new TAltBracket(colors, &FAltFrom, &FAltTo);
  // The frame is passed as parent so the constructor can take it, and the widget is then moved
  // into the colour group.
  FIsoPb = new TAltLegend(this);
  FIsoPb->setParent(colors);
  cg->addWidget(FIsoSelPb);
  cg->addWidget(FIsoPb);
  auto* edits = new QGridLayout;
  edits->addWidget(new QLabel(tr("Color at Altitude"), colors), 0, 0, 1, 2);
  FAltEditAt = new QLineEdit(colors);
  FAltEditAt->setObjectName(QStringLiteral("AltEditAt"));
  FClrBtn = new QPushButton(colors);
  FClrBtn->setObjectName(QStringLiteral("ClrBtn"));
  FClrBtn->setFixedWidth(40);
  edits->addWidget(FAltEditAt, 1, 0);
  edits->addWidget(FClrBtn, 1, 1);
  edits->addWidget(new QLabel(tr("From altitude:"), colors), 2, 0, 1, 2);
  FAltEditFrom = new QLineEdit(colors);
  FAltEditFrom->setObjectName(QStringLiteral("AltEditFrom"));
  edits->addWidget(FAltEditFrom, 3, 0);
  edits->addWidget(new QLabel(tr("To altitude:"), colors), 4, 0, 1, 2);
  FAltEditTo = new QLineEdit(colors);
  FAltEditTo->setObjectName(QStringLiteral("AltEditTo"));
  edits->addWidget(FAltEditTo, 5, 0);
  FBtnShiftUp = new QPushButton(tr("Sh&ift up"), colors);
  FBtnShiftUp->setObjectName(QStringLiteral("BtnShiftUp"));
  FSpreadBtn = new QPushButton(tr("&Spread"), colors);
  FSpreadBtn->setObjectName(QStringLiteral("SpreadBtn"));
  edits->addWidget(FBtnShiftUp, 6, 0, 1, 2);
  edits->addWidget(FSpreadBtn, 7, 0, 1, 2);
  FLegendTools = new QWidget(colors);
  FLegendTools->setObjectName(QStringLiteral("LegendTools"));
  auto* tools = new QHBoxLayout(FLegendTools);
  tools->setContentsMargins(0, 0, 0, 0);
  edits->addWidget(FLegendTools, 8, 0, 1, 2);
  edits->setRowStretch(9, 1);
  cg->addLayout(edits);
  adv->addWidget(colors);
  layout->addWidget(FAdvancedPanel);

  auto* options = new QGroupBox(tr("Options"), this);
  auto* og = new QGridLayout(options);
  FCheckShadows = new QCheckBox(tr("S&hade terrain"), options);
  FCheckShadows->setObjectName(QStringLiteral("CheckShadows"));
  og->addWidget(FCheckShadows, 0, 0);
  auto* dirLabel = new QLabel(tr("Shadow &direction:"), options);
  FSpinShadowDir = new QSpinBox(options);
  FSpinShadowDir->setObjectName(QStringLiteral("SpinShadowDir"));
  FSpinShadowDir->setRange(0, 359);
  FSpinShadowDir->setSuffix(QStringLiteral("°"));
  dirLabel->setBuddy(FSpinShadowDir);
  og->addWidget(dirLabel, 0, 1);
  og->addWidget(FSpinShadowDir, 0, 2);
  FCheckAutoDownload = new QCheckBox(tr("Automatically download maps"), options);
  FCheckAutoDownload->setObjectName(QStringLiteral("CheckAutoDownload"));
  og->addWidget(FCheckAutoDownload, 1, 0);
  FCheckUseAA = new QCheckBox(tr("Use Anti-Aliasing"), options);
  FCheckUseAA->setObjectName(QStringLiteral("CheckUseAA"));
  og->addWidget(FCheckUseAA, 1, 1, 1, 2);
  layout->addWidget(options);

  auto* folders = new QGroupBox(tr("Folders"), this);
  auto* fg = new QGridLayout(folders);
  fg->addWidget(new QLabel(tr("Map Folders:"), folders), 0, 0);
  FEditCitFolders = new QLineEdit(folders);
  FEditCitFolders->setObjectName(QStringLiteral("EditCitFolders"));
  FEditCitFolders->setReadOnly(true);
  FButtonSelectCits = new QPushButton(QStringLiteral("..."), folders);
  FButtonSelectCits->setObjectName(QStringLiteral("ButtonSelectCits"));
  FButtonSelectCits->setFixedWidth(30);
  fg->addWidget(FEditCitFolders, 0, 1);
  fg->addWidget(FButtonSelectCits, 0, 2);
  fg->addWidget(new QLabel(tr("Cache Folder:"), folders), 1, 0);
  FCacheEditBox = new QLineEdit(folders);
  FCacheEditBox->setObjectName(QStringLiteral("CacheEditBox"));
  FButton2 = new QPushButton(QStringLiteral("..."), folders);
  FButton2->setObjectName(QStringLiteral("Button2"));
  FButton2->setFixedWidth(30);
  FButton3 = new QPushButton(tr("Clear Cache"), folders);
  FButton3->setObjectName(QStringLiteral("Button3"));
  fg->addWidget(FCacheEditBox, 1, 1);
  fg->addWidget(FButton2, 1, 2);
  fg->addWidget(FButton3, 1, 3);
  layout->addWidget(folders);

  // activated fires only when the user chooses, so refilling or selecting the combo in code never
  // applies a scheme.
  connect(FSchemeCombo, &QComboBox::activated, this, &TFrameVm2Options::ChooseScheme);
  connect(FSaveBtn, &QPushButton::clicked, this, &TFrameVm2Options::SaveSchemeAs);
  connect(FDeleteBtn, &QPushButton::clicked, this, &TFrameVm2Options::DeleteScheme);
  connect(FResetBtn, &QPushButton::clicked, this, &TFrameVm2Options::ResetClick);
  // FAdvanced is set first. CheckBoxAdvancedClick then reads the check box again and enables the
  // editing controls.
  connect(FCheckBox1, &QCheckBox::toggled, this, [this](bool on) {
    FAdvanced = on;
    CheckBoxAdvancedClick();
  });
  // Index changes made in code happen under FUpdating, and that code loads the layer controls
  // itself.
  connect(FComboLayer, &QComboBox::currentIndexChanged, this, [this](int i) {
    if (!FUpdating && i >= 0) SelectLayer(i);
  });
  connect(FBtnColor, &QPushButton::clicked, this, [this] {
    // A cancelled dialog gives an invalid colour, which leaves the layer colour alone.
    const QColor c = PickColor(FStore, FromWin(FLayerColor), this);
    if (c.isValid()) SetLayerColor(ToWin(c));
  });
  connect(FEditWidth, &QLineEdit::editingFinished, this, [this] { SetLayerWidthText(FEditWidth->text()); });
  connect(FTrackZoom, &QSlider::valueChanged, this, [this](int v) {
    if (!FUpdating) SetLayerLimitPosition(v);
  });
  connect(FClrBtn, &QPushButton::clicked, this, [this] {
    const QColor c = PickColor(FStore, FromWin(FAltColors[static_cast<size_t>(FAltIndex)]), this);
    if (c.isValid()) SetBandColor(ToWin(c));
  });
  connect(FAltEditAt, &QLineEdit::editingFinished, this, [this] { SetAltitudeText(0, FAltEditAt->text()); });
  connect(FAltEditFrom, &QLineEdit::editingFinished, this, [this] { SetAltitudeText(1, FAltEditFrom->text()); });
  connect(FAltEditTo, &QLineEdit::editingFinished, this, [this] { SetAltitudeText(2, FAltEditTo->text()); });
  connect(FBtnShiftUp, &QPushButton::clicked, this, &TFrameVm2Options::ShiftUp);
  connect(FSpreadBtn, &QPushButton::clicked, this, &TFrameVm2Options::Spread);
  // Anti-aliasing can be changed only while terrain shading is on.
  connect(FCheckShadows, &QCheckBox::toggled, this, [this](bool on) {
    if (FUpdating) return;
    FOptions.TerrainShadows = on;
    FCheckUseAA->setEnabled(on);
  });
  connect(FSpinShadowDir, &QSpinBox::valueChanged, this, [this](int deg) {
    // The spin works in whole degrees and the option in radians; 90° stores about 1.5708.
    if (!FUpdating) FOptions.TerrainShadowDir = static_cast<float>(deg * std::numbers::pi / 180);
  });
  connect(FCheckAutoDownload, &QCheckBox::toggled, this, [this](bool on) {
    if (!FUpdating) FOptions.AutoDownload = on;
  });
  connect(FCheckUseAA, &QCheckBox::toggled, this, [this](bool on) {
    if (!FUpdating) FOptions.UseAA = on;
  });
  connect(FButtonSelectCits, &QPushButton::clicked, this, &TFrameVm2Options::SelectCitFolders);
  connect(FButton2, &QPushButton::clicked, this, &TFrameVm2Options::SelectCacheFolder);
  connect(FButton3, &QPushButton::clicked, this, &TFrameVm2Options::ClearCacheClick);
}

// --- Records

void TFrameVm2Options::SetOptions(const TVecMapSettings& options) {
  // FOrgOptions keeps the baseline that IsModified compares against.
  FOptions = FOrgOptions = options;
  RefreshControls();
}

void TFrameVm2Options::GetOptions(TVecMapSettings& options) const { ReadVm2OptionsRecord(Vm2OptionsRecord(FOptions), options); }

void TFrameVm2Options::SetScheme(const QByteArray& scheme) {
  // Only a record of kVm2SchemeSize bytes is taken; anything else leaves the scheme and the
  // controls unchanged.
  if (scheme.size() != kVm2SchemeSize) return;
  FScheme = FOrgScheme = scheme;
  RefreshControls();
}

bool TFrameVm2Options::IsModified() const {
  // Options are compared in record form. The colours are compared with the settings' colours, not
  // with a stored original.
  return Vm2OptionsRecord(FOptions) != Vm2OptionsRecord(FOrgOptions) || FScheme != FOrgScheme ||
         FAltColors != FSettings.AltColors;
}

// Converts a scale value to a slider position by truncating division; 250000 goes to position 25.
void TFrameVm2Options::SetZoomPosition(int value) {
  FUpdating = true;
  FTrackZoom->setValue(value / kZoomStep);
  FUpdating = false;
}

void TFrameVm2Options::RefreshControls() {
  FUpdating = true;
  // Resets to the first layer. LoadLayerControls then shows that layer's values; it runs after
  // FUpdating is lowered because it raises the flag itself.
  FComboLayer->setCurrentIndex(0);
  FCheckShadows->setChecked(FOptions.TerrainShadows);
  FCheckAutoDownload->setChecked(FOptions.AutoDownload);
  FCheckUseAA->setChecked(FOptions.UseAA);
  FCheckUseAA->setEnabled(FOptions.TerrainShadows);
  // Radians become whole degrees, rounded down.
  FSpinShadowDir->setValue(static_cast<int>(std::floor(FOptions.TerrainShadowDir * 180 / std::numbers::pi)));
  FUpdating = false;
  LoadLayerControls();
}

int32_t TFrameVm2Options::EntryValue(int entry, int field) const {
  if (FScheme.size() != kVm2SchemeSize) return 0;
  // Each scheme entry is three int32 fields, the entries 12 bytes apart from offset 5. Field 0 is
  // read as the layer colour, field 1 as the visibility limit and field 2 as the width. Entry 4,
  // field 2 sits at 5 + 48 + 8 = 61. A record of the wrong size reads as 0.
  return TRecordReader(FScheme).Get<int32_t>(5 + 12 * entry + 4 * field);
}

void TFrameVm2Options::SetEntryValue(int entry, int field, int32_t value) {
  if (FScheme.size() != kVm2SchemeSize) return;
  // Writes are dropped when the record has the wrong size.
  TRecordWriter(FScheme).Put<int32_t>(5 + 12 * entry + 4 * field, value);
}

// --- Layers

void TFrameVm2Options::LoadLayerControls() {
  // An empty combo reports −1, so index 0 is used instead.
  const int index = std::max(FComboLayer->currentIndex(), 0);
  const TVm2LayerSlot& slot = kVm2Layers[index];
  FUpdating = true;
  // The colour and width controls show only for layers whose slot has them.
  FLabelColor->setVisible(slot.color);
  FBtnColor->setVisible(slot.color);
  FLabelWidth->setVisible(slot.width);
  FEditWidth->setVisible(slot.width);
  FLayerColor = static_cast<uint32_t>(EntryValue(slot.entry, 0));
  ShowColor(FBtnColor, FLayerColor);
  // The width is shown as an altitude in the user's unit, the same way SetLayerWidthText parses it
  // back.
  FEditWidth->setText(AltText(EntryValue(slot.entry, 2)));
  FTrackZoom->setValue(EntryValue(slot.entry, 1) / kZoomStep);
  FUpdating = false;
}

void TFrameVm2Options::SelectLayer(int index) {
  // Out-of-range indexes are ignored. The combo is set under FUpdating, so its change handler does
  // not load the controls a second time.
  if (index < 0 || index >= kVm2EditLayers) return;
  if (FComboLayer->currentIndex() != index) {
    FUpdating = true;
    FComboLayer->setCurrentIndex(index);
    FUpdating = false;
  }
  LoadLayerControls();
}

void TFrameVm2Options::SetLayerColor(uint32_t color) {
  const TVm2LayerSlot& slot = kVm2Layers[std::max(FComboLayer->currentIndex(), 0)];
  if (!slot.color) return;
  // Only the 24 colour bits are kept.
  FLayerColor = color & 0xFFFFFF;
  SetEntryValue(slot.entry, 0, static_cast<int32_t>(FLayerColor));
  ShowColor(FBtnColor, FLayerColor);
  // Each scheme edit reruns UpdateSchemeSelection, which selects a stored scheme equal to the
  // edited copies, or none.
  UpdateSchemeSelection();
}

void TFrameVm2Options::SetLayerWidthText(const QString& text) {
  const TVm2LayerSlot& slot = kVm2Layers[std::max(FComboLayer->currentIndex(), 0)];
  if (!slot.width) return;
  const double old = EntryValue(slot.entry, 2);
  // The text is read in the user's altitude unit; unreadable text keeps the old width. Only finite
  // widths under 1e6 m in size are stored, rounded down, so 12.7 m becomes 12. The edit is then
  // rewritten from the record, so rejected text snaps back.
  const double metres = StrToDistanceDef(FromDisplayNumber(text), UnitSettings().UnitVal.aa, old);
  if (std::isfinite(metres) && std::abs(metres) < 1e6) SetEntryValue(slot.entry, 2, static_cast<int32_t>(std::floor(metres)));
  FEditWidth->setText(AltText(EntryValue(slot.entry, 2)));
  UpdateSchemeSelection();
}

void TFrameVm2Options::SetLayerLimitPosition(int position) {
  const TVm2LayerSlot& slot = kVm2Layers[std::max(FComboLayer->currentIndex(), 0)];
  // The stored limit is the position times 10000; position 25 stores 250000.
  SetEntryValue(slot.entry, 1, position * kZoomStep);
  UpdateSchemeSelection();
}

// --- Altitude colours

void TFrameVm2Options::CheckBoxAdvancedClick() {
  // Brings FAldvanced in line with the check box, then enables or disables the ten editing
  // controls and repaints the legend in black or grey.
  FAdvanced = FCheckBox1->isChecked();
  for (QWidget* w : std::initializer_list<QWidget*>{FComboLayer, FBtnColor, FEditWidth, FTrackZoom, FClrBtn, FAltEditAt,
                                                    FAltEditFrom, FAltEditTo, FBtnShiftUp, FSpreadBtn})
    w->setEnabled(FAdvanced);
  FIsoPb->update();
}

void TFrameVm2Options::ShowAltEdits() {
  // Bands show as their lower altitude; band 12 is 1200 m.
  FAltEditAt->setText(AltText(FAltIndex * 100));
  FAltEditFrom->setText(AltText(FAltFrom * 100));
  FAltEditTo->setText(AltText(FAltTo * 100));
  FIsoSelPb->update();
}

void TFrameVm2Options::AltColorsChanged() {
  ShowColor(FClrBtn, FAltColors[static_cast<size_t>(FAltIndex)]);
  FIsoPb->update();
}

int TFrameVm2Options::BandAt(int y) const {
  const int h = std::max(FIsoPb->height(), 1);
  // Inverts the legend's row layout. With h = 510, y = 25 is row 2, band 47; y = 505 is row 50,
  // clamped to 49, band 0.
  return kBands - 1 - std::clamp(static_cast<int>(std::floor(y * 51.0 / h)), 0, kBands - 1);
}

void TFrameVm2Options::LegendPress(int y, bool shift) {
  // Shift-press starts a range with From and To on the same band.
  if (!FAdvanced || !shift) return;
  FAltFrom = FAltTo = BandAt(y);
  ShowAltEdits();
}

void TFrameVm2Options::LegendMove(int y, bool shift) {
  if (!FAdvanced || !shift) return;
  FAltTo = BandAt(y);
  ShowAltEdits();
}

void TFrameVm2Options::LegendRelease(int y, bool shift) {
  // A release without Shift selects the band under the pointer; a Shift release leaves the range
  // as it was dragged.
  if (!FAdvanced || shift) return;
  SelectBand(BandAt(y));
}

void TFrameVm2Options::SelectBand(int band) {
  FAltIndex = std::clamp(band, 0, kBands - 1);
  ShowAltEdits();
  AltColorsChanged();
}

void TFrameVm2Options::SetAltitudeText(int edit, const QString& text) {
  int* target = edit == 0 ? &FAltIndex : edit == 1 ? &FAltFrom : &FAltTo;
  // Parses an altitude in the user's unit, defaulting to the current band's altitude. The metres
  // map to a band by hundreds, clamped to 0..49 and rounded down: 1250 m gives band 12 and 7000 m
  // gives 49. A non-finite result keeps the band.
  const double metres = StrToDistanceDef(FromDisplayNumber(text), UnitSettings().UnitVal.aa, *target * 100.0);
  const double band = std::isfinite(metres) ? std::clamp(metres / 100, 0.0, kBands - 1.0) : *target;
  *target = static_cast<int>(std::floor(band));
  ShowAltEdits();
  // Only the band of the colour edit changes the colour button.
  if (edit == 0) AltColorsChanged();
}

void TFrameVm2Options::SetBandColor(uint32_t color) {
  FAltColors[static_cast<size_t>(FAltIndex)] = color & 0xFFFFFF;
  FChanged = true;
  UpdateSchemeSelection();
  AltColorsChanged();
}

void TFrameVm2Options::ShiftUp() {
  // Each band above the selected one takes the colour of the band below it, working from the top
  // so nothing is copied twice. Band 49's colour is lost, and the selected band keeps its colour,
  // which now also appears one band up.
  for (int band = kBands - 1; band > FAltIndex; --band)
    FAltColors[static_cast<size_t>(band)] = FAltColors[static_cast<size_t>(band - 1)];
  UpdateSchemeSelection();
  AltColorsChanged();
}

void TFrameVm2Options::Spread() {
  int from = FAltFrom, to = FAltTo;
  // A one-band range has nothing to blend, and a reversed range is swapped.
  if (from == to) return;
  if (from > to) std::swap(from, to);
  const uint32_t a = FAltColors[static_cast<size_t>(from)], b = FAltColors[static_cast<size_t>(to)];
  for (int band = from; band <= to; ++band) {
    uint32_t c = 0;
    // Each of the four bytes is blended linearly on its own, with integer division truncating
    // toward zero. Between 0x0000FF at band 10 and 0x00FF00 at band 20, band 15 gets red 255 − 127
    // = 128 and green 127.
    for (int shift : {0, 8, 16, 24}) {
      const int ca = static_cast<int>((a >> shift) & 0xFF), cb = static_cast<int>((b >> shift) & 0xFF);
      const int v = ca + (band - from) * (cb - ca) / (to - from);
      c |= static_cast<uint32_t>(std::clamp(v, 0, 255)) << shift;
    }
    FAltColors[static_cast<size_t>(band)] = c;
  }
  FChanged = true;
  UpdateSchemeSelection();
  AltColorsChanged();
}

// --- Schemes

void TFrameVm2Options::FillSchemeCombo() {
  // The signals are blocked, so clearing and refilling the combo emits no index-change signals.
  const QSignalBlocker block(FSchemeCombo);
  FSchemeCombo->clear();
  FSchemeCombo->addItems(FSchemes.DisplayNames());
}

void TFrameVm2Options::UpdateSchemeButtons() {
  const int index = FSchemeCombo->currentIndex();
  // Delete needs a selected scheme that is not built in. Save As is enabled only when the copies
  // match no stored scheme.
  FDeleteBtn->setEnabled(index >= 0 && !FBuiltIn);
  FSaveBtn->setEnabled(index < 0);
}

void TFrameVm2Options::UpdateSchemeSelection() {
  // IndexOfScheme returns −1 when no stored scheme equals the working colours and scheme record.
  const int index = FSchemes.IndexOfScheme(FAltColors, FScheme, FBuiltIn);
  const QSignalBlocker block(FSchemeCombo);
  FSchemeCombo->setCurrentIndex(index);
  UpdateSchemeButtons();
}

void TFrameVm2Options::ChooseScheme(int index) {
  if (index < 0 || index >= FSchemes.Count()) return;
  // Both the colours and the layer record come from the chosen scheme, and the layer controls
  // reload from it.
  FAltColors = FSchemes.AltScheme(index);
  FScheme = FSchemes.VecScheme(index);
  FChanged = true;
  LoadLayerControls();
  UpdateSchemeSelection();
  AltColorsChanged();
}

void TFrameVm2Options::SaveSchemeAs() {
  QString name = FSchemeCombo->currentText();
  // A plain name prompt; the name dialog with its list of names replaces it.
  if (!PromptInputQuery(tr("Save Scheme"), tr("Save this scheme as:"), name)) return;
  // The name is trimmed; a blank name or Cancel saves nothing.
  name = name.trimmed();
  if (name.isEmpty()) return;
  const int existing = FSchemeCombo->findText(name);
  // A name already in the combo needs confirming, and the replacement reuses that scheme's stored
  // name.
  if (existing >= 0 &&
      PromptAsk(TPromptKind::Warning, tr("%1 already exists.\rDo you want to replace it?").arg(name),
                pbYes | pbNo) != mrYes)
    return;
  const QString stored = existing >= 0 ? FSchemes.StoredName(existing) : name;
  const int index = FSchemes.AddScheme(stored, name, FScheme, FAltColors);
  try {
    // A save error is reported, and the combo is refilled anyway.
    FSchemes.Save();
  } catch (const EAppError& error) {
    PromptTell(TPromptKind::Error, error.Message());
  }
  FillSchemeCombo();
  const QSignalBlocker block(FSchemeCombo);
  FSchemeCombo->setCurrentIndex(index);
  FSchemes.IndexOfScheme(FAltColors, FScheme, FBuiltIn);
  UpdateSchemeButtons();
}

void TFrameVm2Options::DeleteScheme() {
  const int index = FSchemeCombo->currentIndex();
  // Delete without a selection only warns.
  if (index < 0) {
    PromptTell(TPromptKind::Warning, tr("Select the scheme you want to delete."));
    return;
  }
  FSchemes.DeleteScheme(index);
  try {
    FSchemes.Save();
  } catch (const EAppError& error) {
    PromptTell(TPromptKind::Error, error.Message());
  }
  FillSchemeCombo();
  FSchemeCombo->setCurrentIndex(-1);
  // After a delete nothing is selected, so FBuiltIn is cleared and Save As is enabled.
  FBuiltIn = false;
  UpdateSchemeButtons();
}

void TFrameVm2Options::ResetClick() {
  if (PromptAsk(TPromptKind::Confirmation, tr("Do you really want to reset vector map schemes?"), pbYes | pbNo) ==
      mrYes)
    ResetSchemes();
}

void TFrameVm2Options::ResetSchemes() {
  try {
    // A reset failure is reported; the combo is then refilled and the default options applied
    // regardless.
    FSchemes.ResetToDefaults();
  } catch (const EAppError& error) {
    PromptTell(TPromptKind::Error, error.Message());
  }
  FillSchemeCombo();
  UpdateSchemeSelection();
  // The options return to InitVm2Options' defaults while FOrgOptions keeps the opened values, so
  // IsModified reports the reset.
  TVecMapSettings defaults;
  InitVm2Options(defaults);
  FOptions = defaults;
  // The controls are set under FUpdating, so their handlers do not write the values back.
  FUpdating = true;
  FCheckShadows->setChecked(FOptions.TerrainShadows);
  FCheckAutoDownload->setChecked(FOptions.AutoDownload);
  FCheckUseAA->setChecked(FOptions.UseAA);
  FCheckUseAA->setEnabled(FOptions.TerrainShadows);
  FSpinShadowDir->setValue(static_cast<int>(std::floor(FOptions.TerrainShadowDir * 180 / std::numbers::pi)));
  FUpdating = false;
}

// --- Folders and cache

QString TFrameVm2Options::Folder(const QString& start) {
  // ChooseFolder, when set, replaces the dialog; an empty result means Cancel.
  return ChooseFolder ? ChooseFolder(start) : QFileDialog::getExistingDirectory(this, tr("Cache Folder:"), start);
}

void TFrameVm2Options::SelectCacheFolder() {
  // The dialog starts at the settings' cache folder, not at the edited text. The choice goes only
  // into the edit box, for the dialog's OK to apply.
  const QString folder = Folder(FSettings.CacheFolder);
  if (folder.isEmpty()) return;
  FCacheEditBox->setText(WithSlash(folder));
  FChanged = true;
}

void TFrameVm2Options::ClearCacheClick() {
  if (PromptAsk(TPromptKind::Warning, tr("Do you really want to clear all cached vector map data?"),
                pbOk | pbCancel) != mrOk)
    return;
  // The clearing is requested from the main window through UM_VM2RELOAD; without a main window
  // only FChanged is set.
  if (FMainWindow) PostMainMessage(FMainWindow, UM_VM2RELOAD);
  FChanged = true;
}

void TFrameVm2Options::SelectCitFolders() {
  const QStringList current = FMaps ? FMaps->Folders() : QStringList();
  QStringList folders = current;
  bool ok;
  if (EditCitFolderList) {
    // EditCitFolderList, when set, edits the list in place instead of the dialog.
    ok = EditCitFolderList(folders);
  } else {
    TCitSelectDialog dialog(current, this);
    ok = dialog.exec() == QDialog::Accepted;
    folders = dialog.Folders();
  }
  // The same list again (names compared as written) reloads nothing.
  if (!ok || folders == current) return;
  if (FMaps) {
    // The container's list is read back before saving. The store and the edit box are updated at
    // once, not on OK.
    FMaps->SetFolders(folders);
    folders = FMaps->Folders();
  }
  SaveCitFolders(FStore, folders);
  FEditCitFolders->setText(FoldersToText(folders));
  if (FMaps) FMaps->Load(true);
  FChanged = true;
}

void TFrameVm2Options::ShowAdvanced() { FAdvancedPanel->show(); }

// Returns the raw text; the dialog trims it and adds the slash.
QString TFrameVm2Options::CacheFolderText() const { return FCacheEditBox->text(); }
