/*
 * Edits an airspace style record through a working copy. Each control writes one field of the
 * entry for the kind shown in the item combo, and the preview is redrawn from the working copy.
 * SetStyles makes a record both the working and the reference copy, so IsModified compares the
 * two, and Refresh pushes the whole record into the controls. FUpdating is raised while the code
 * itself sets controls, so their change handlers skip writing half-loaded values back. Colours are
 * kept as BGR integers and turned into QColor only for the button and the preview.
 */
#include "mapviews/airspace_styles_frame.h"

#include <algorithm>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <cmath>

#include "planning/airspace_container.h"
#include "widgets/line_width_combo_box.h"

namespace {

// HideAbove is in metres and is shown as a flight level: 3048 m × 3.2808399 / 100 = FL100.
constexpr double kFeetPerMetre = 3.2808399;
// Pixels: the widths the list offers; a wider one from a file adds rows.
constexpr int kWidestListed = 8;

// The low byte is red, the next is green and the third is blue; the top byte is ignored. So
// 0x0000FF is red and 0xFF0000 is blue.
QColor FromBgr(uint32_t bgr) {
  return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF), static_cast<int>((bgr >> 16) & 0xFF));
}
// The inverse of FromBgr; alpha is dropped.
uint32_t ToBgr(const QColor& c) {
  return static_cast<uint32_t>(c.red()) | static_cast<uint32_t>(c.green()) << 8 | static_cast<uint32_t>(c.blue()) << 16;
}

}  // namespace

// Kind k maps to kNames[k−1], translated under the frame's context. Kinds outside 1..16 give an
// empty string.
QString AirspaceKindName(int kind) {
  static const char* const kNames[] = {"Class A",       "Class B",         "Class C",         "Class D",
                                       "Class E",       "Class F",         "Control zone",    "Restricted area",
                                       "Prohibited area", "Dangerous area", "Glider sector",   "Airway",
                                       "Transponder zone", "Military terminal zone", "Radio mandatory zone", "Other"};
  if (kind < 1 || kind > 16) return {};
  return QCoreApplication::translate("TFrameAsStyles", kNames[kind - 1]);
}

TFrameAsStyles::TFrameAsStyles(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("FrameAsOpt"));
  auto* grid = new QGridLayout(this);
  auto* form = new QFormLayout;
  FItemCombo = new QComboBox(this);
  FItemCombo->setObjectName(QStringLiteral("ItemCombo"));
  // The item data holds the kind and index k−1 holds kind k, which both ShownKind and ShowKind
  // rely on.
  for (int k = 1; k <= 16; ++k) FItemCombo->addItem(AirspaceKindName(k), k);
  form->addRow(tr("&Item:"), FItemCombo);
  FStyleCombo = new QComboBox(this);
  FStyleCombo->setObjectName(QStringLiteral("StyleCombo"));
  FStyleCombo->addItems({tr("Outlined only"), tr("Solid fill"), tr("Transparent fill"), tr("Inbound Offset")});
  form->addRow(tr("&Style:"), FStyleCombo);
  FColorBtn = new QPushButton(this);
  FColorBtn->setObjectName(QStringLiteral("ColorBtn"));
  form->addRow(tr("&Color:"), FColorBtn);
  // The line-width picker draws each width as a line.
  FWidthCombo = new TLineWidthComboBox(this);
  FWidthCombo->setObjectName(QStringLiteral("WidthCombo"));
  FWidthCombo->SetMaxLineWidth(kWidestListed);
  form->addRow(tr("&Line width:"), FWidthCombo);
  FOffsetBar = new QSlider(Qt::Horizontal, this);
  FOffsetBar->setObjectName(QStringLiteral("OffsetBar"));
  // The offset range is 0..54 with ticks every 6. The value 20 is also what a newly chosen inbound
  // style receives.
  FOffsetBar->setRange(0, 54);
  FOffsetBar->setTickInterval(6);
  FOffsetBar->setTickPosition(QSlider::TicksBelow);
  FOffsetBar->setValue(20);
  FOffsetLabel = new QLabel(tr("&Offset:"), this);
  FOffsetLabel->setBuddy(FOffsetBar);
  form->addRow(FOffsetLabel, FOffsetBar);
  FImageCombo = new QComboBox(this);
  FImageCombo->setObjectName(QStringLiteral("ImageCombo"));
  FImageCombo->addItems({tr("Easy dotted"), tr("Medium dotted"), tr("Heavy dotted"), tr("Slashed"), tr("Backslashed")});
  FImageLabel = new QLabel(tr("Pattern:"), this);
  form->addRow(FImageLabel, FImageCombo);
  // The pattern controls exist but stay hidden. Their choice only changes the preview.
  FImageCombo->hide();
  FImageLabel->hide();
  grid->addLayout(form, 0, 0);
  FAsPreview = new QLabel(this);
  FAsPreview->setObjectName(QStringLiteral("AsPreview"));
  FAsPreview->setFixedSize(160, 110);
  grid->addWidget(FAsPreview, 0, 1);
  auto* hide = new QFormLayout;
  FEditMaxAlt = new QLineEdit(this);
  FEditMaxAlt->setObjectName(QStringLiteral("EditMaxAlt"));
  hide->addRow(tr("Hide airspace above"), FEditMaxAlt);
  grid->addLayout(hide, 1, 0);
  FCheckFileColors = new QCheckBox(tr("use colors as defined in file"), this);
  FCheckFileColors->setObjectName(QStringLiteral("CheckFileColors"));
  grid->addWidget(FCheckFileColors, 1, 1);
  FCheckAsStyle = new QListWidget(this);
  FCheckAsStyle->setObjectName(QStringLiteral("CheckAsStyle"));
  // Three columns: the list flows downwards and wraps.
  FCheckAsStyle->setFlow(QListView::TopToBottom);
  FCheckAsStyle->setWrapping(true);
  FCheckAsStyle->setResizeMode(QListView::Adjust);
  FCheckAsStyle->setMinimumHeight(6 * 20);
  // Each check item stores its kind. Bit k of the shown mask belongs to kind k, so bit 0 is
  // unused.
  for (int k = 1; k <= 16; ++k) {
    auto* item = new QListWidgetItem(AirspaceKindName(k), FCheckAsStyle);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    item->setData(Qt::UserRole, k);
    item->setCheckState(Qt::Unchecked);
  }
  grid->addWidget(FCheckAsStyle, 2, 0, 1, 2);

  connect(FItemCombo, &QComboBox::currentIndexChanged, this, [this] { ItemComboChange(); });
  connect(FStyleCombo, &QComboBox::currentIndexChanged, this, [this] { StyleComboChange(); });
  connect(FWidthCombo, &QComboBox::currentIndexChanged, this, [this] { WidthComboChange(); });
  connect(FOffsetBar, &QSlider::valueChanged, this, [this] { OffsetBarChange(); });
  connect(FEditMaxAlt, &QLineEdit::textChanged, this, [this] { EditMaxAltChange(); });
  connect(FCheckFileColors, &QCheckBox::toggled, this, [this](bool on) {
    if (FUpdating) return;
    FWork.SetUseFileColors(on);
  });
  connect(FCheckAsStyle, &QListWidget::itemChanged, this, [this] { CheckAsStyleClickCheck(); });
  connect(FColorBtn, &QPushButton::clicked, this, [this] { ColorBtnClick(); });
  connect(FImageCombo, &QComboBox::currentIndexChanged, this, [this] { DrawPreview(); });
  SetStyles(FWork.Record());
}

void TFrameAsStyles::SetStyles(const TAirspaceStyleRecord& record) {
  FWork = TAirspaceStyles(record);
  FReference = FWork;
  Refresh();
}

void TFrameAsStyles::SetDefaults() {
  InitAirspaceStyles(FWork);
  Refresh();
}

int TFrameAsStyles::ShownKind() const { return FItemCombo->currentData().toInt(); }

// Out-of-range kinds are clamped: 0 shows kind 1, and 20 shows kind 16.
void TFrameAsStyles::ShowKind(int kind) { FItemCombo->setCurrentIndex(std::clamp(kind, 1, 16) - 1); }

// Fill decides first: fill with Transparent is transparent, and fill alone is solid. Without fill,
// a non-zero band means inbound offset; otherwise the style is outlined.
int TFrameAsStyles::StyleOf(const TAirspaceStyleEntry& e) noexcept {
  if (e.Fill && e.Transparent) return stTransparent;
  if (e.Fill) return stSolid;
  return e.Band != 0 ? stInbound : stOutlined;
}

// Selecting index 0 under FUpdating does not fire UpdateKindControls. That call runs once at the
// end, after the flag is lowered.
void TFrameAsStyles::Refresh() {
  FUpdating = true;
  FItemCombo->setCurrentIndex(0);
  // Rounded to whole levels, so 3048 m shows "FL100".
  FEditMaxAlt->setText(QString::asprintf("FL%.0f", FWork.HideAbove() * kFeetPerMetre / 100));
  FCheckFileColors->setChecked(FWork.UseFileColors());
  const uint32_t shown = FWork.ShownKinds();
  for (int i = 0; i < FCheckAsStyle->count(); ++i) {
    QListWidgetItem* item = FCheckAsStyle->item(i);
    item->setCheckState(shown & (1u << item->data(Qt::UserRole).toInt()) ? Qt::Checked : Qt::Unchecked);
  }
  FUpdating = false;
  UpdateKindControls();
}

void TFrameAsStyles::ItemComboChange() {
  if (!FUpdating) UpdateKindControls();
}

// Saves and restores the caller's FUpdating, so it works both inside Refresh and after an edit. A
// band above 54 shows as 54 on the slider, while the entry keeps its own value.
void TFrameAsStyles::UpdateKindControls() {
  const TAirspaceStyleEntry e = FWork.Entry(ShownKind());
  const bool was = FUpdating;
  FUpdating = true;
  FColor = e.Color;
  FColorBtn->setStyleSheet(QStringLiteral("background-color: %1").arg(FromBgr(e.Color).name()));
  // A wider line from a file gets its row; a width below 1 shows no row and stays.
  FWidthCombo->SetMaxLineWidth(std::max<int>(kWidestListed, e.Width));
  FWidthCombo->SetLineWidth(e.Width);
  FOffsetBar->setValue(e.Band);
  const int style = StyleOf(e);
  FStyleCombo->setCurrentIndex(style);
  const bool inbound = style == stInbound;
  FOffsetBar->setEnabled(inbound);
  FOffsetLabel->setEnabled(inbound);
  FImageCombo->setEnabled(inbound);
  FImageLabel->setEnabled(inbound);
  // Index −1 clears the pattern choice for every style except inbound.
  if (!inbound) FImageCombo->setCurrentIndex(-1);
  FUpdating = was;
  DrawPreview();
}

// Read-modify-write of the shown kind's entry, so each handler changes only its own field.
void TFrameAsStyles::EditEntry(const std::function<void(TAirspaceStyleEntry&)>& change) {
  TAirspaceStyleEntry e = FWork.Entry(ShownKind());
  change(e);
  FWork.SetEntry(ShownKind(), e);
}

void TFrameAsStyles::StyleComboChange() {
  if (FUpdating) return;
  const int style = FStyleCombo->currentIndex();
  // A zero band would make StyleOf read the entry back as outlined, so the slider is moved to 20
  // first, without OffsetBarChange writing anything.
  if (style == stInbound && FOffsetBar->value() == 0) {
    FUpdating = true;
    FOffsetBar->setValue(20);
    FUpdating = false;
  }
  EditEntry([&](TAirspaceStyleEntry& e) {
    // Solid sets Fill and clears Transparent, and transparent sets both. Outlined and inbound
    // clear Fill; only inbound keeps a band.
    e.Fill = style == stSolid || style == stTransparent;
    e.Transparent = style != stSolid;
    e.Band = style == stInbound ? static_cast<uint8_t>(FOffsetBar->value()) : 0;
  });
  UpdateKindControls();
}

void TFrameAsStyles::SetColor(uint32_t bgr) {
  // The top byte is masked off, so the stored colour has only three channels.
  FColor = bgr & 0xFFFFFF;
  EditEntry([&](TAirspaceStyleEntry& e) { e.Color = FColor; });
  UpdateKindControls();
}

void TFrameAsStyles::ColorBtnClick() {
  // The custom colours are kept with the program's settings.
  QSettings store(QStringLiteral("Pelmora"), QStringLiteral("Volantis"));
  for (int i = 0; i < QColorDialog::customCount(); ++i) {
    const QVariant v = store.value(QStringLiteral("CustomColors/Color%1").arg(i));
    if (v.isValid()) QColorDialog::setCustomColor(i, QColor::fromRgb(v.toUInt()));
  }
  const QColor c = QColorDialog::getColor(FromBgr(FColor), this, tr("Color"));
  for (int i = 0; i < QColorDialog::customCount(); ++i)
    store.setValue(QStringLiteral("CustomColors/Color%1").arg(i), QColorDialog::customColor(i).rgb());
  if (c.isValid()) SetColor(ToBgr(c));
}

void TFrameAsStyles::WidthComboChange() {
  if (FUpdating) return;
  EditEntry([&](TAirspaceStyleEntry& e) { e.Width = static_cast<int16_t>(FWidthCombo->LineWidth()); });
  DrawPreview();
}

void TFrameAsStyles::OffsetBarChange() {
  if (FUpdating) return;
  EditEntry([&](TAirspaceStyleEntry& e) { e.Band = static_cast<uint8_t>(FOffsetBar->value()); });
  DrawPreview();
}

void TFrameAsStyles::EditMaxAltChange() {
  if (FUpdating) return;
  uint8_t kind = lkUnknown;
  double metres = FWork.HideAbove();
  // The parser starts from the current metres and its result is stored. The limit kind it reports
  // is not used.
  ParseAltitudeLimit(FEditMaxAlt->text(), kind, metres);
  FWork.SetHideAbove(metres);
}

// Rebuilds the whole mask on any check change, setting bit k for each checked kind k.
void TFrameAsStyles::CheckAsStyleClickCheck() {
  if (FUpdating) return;
  uint32_t shown = 0;
  for (int i = 0; i < FCheckAsStyle->count(); ++i) {
    const QListWidgetItem* item = FCheckAsStyle->item(i);
    if (item->checkState() == Qt::Checked) shown |= 1u << item->data(Qt::UserRole).toInt();
  }
  FWork.SetShownKinds(shown);
  DrawPreview();
}

// Shows only the background when the shown kind's bit is clear. Otherwise a fixed closed
// five-point shape is filled according to the style: solid fully, transparent at alpha 96, and
// inbound as a band of the slider's width. It is then outlined in the entry's colour and width,
// which is all the outlined style gets.
void TFrameAsStyles::DrawPreview() {
  const QSize size = FAsPreview->size();
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(palette().color(QPalette::Button));
  const int kind = ShownKind();
  if (kind >= 1 && (FWork.ShownKinds() & (1u << kind))) {
    const TAirspaceStyleEntry e = FWork.Entry(kind);
    const QRect r(QPoint(0, 0), size);
    const QPolygonF shape({QPointF(r.left() + 10, r.bottom() - 50), QPointF(r.left() + 80, r.bottom() - 20),
                           QPointF(r.right() - 10, r.top() + 50), QPointF(r.right() - 100, r.top() + 10),
                           QPointF(r.left() + 10, r.bottom() - 50)});
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor colour = FromBgr(e.Color);
    switch (StyleOf(e)) {
      case stSolid:
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawPolygon(shape);
        break;
      case stTransparent: {
        QColor light = colour;
        light.setAlpha(96);
        p.setPen(Qt::NoPen);
        p.setBrush(light);
        p.drawPolygon(shape);
        break;
      }
      case stInbound:
        // A slider value of zero draws no band; the outline is still drawn.
        if (FOffsetBar->value() > 0) TAirspaceContainer::PaintPolygon(p, shape, FOffsetBar->value(), e.Color);
        break;
      default:
        break;
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(colour, e.Width));
    p.drawPolyline(shape);
  }
  FAsPreview->setPixmap(QPixmap::fromImage(image));
}
