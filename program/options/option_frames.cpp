/*
 * Small option widgets. Colours are kept as 0xBBGGRR numbers and converted at the widget edges. A
 * distance editor stores pixels as positive numbers and lengths as negative thousandths of a
 * metre, shown in metres or feet. Also here: a name prompt built on an editable combo, a check
 * list that keeps waypoint styles as a bit mask, and a button that shows and picks a colour.
 */
#include "options/option_frames.h"

#include <QColorDialog>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cmath>
#include <limits>
#include <utility>

#include "core/setting_defaults.h"
#include "planning/waypoint.h"

// The low byte is red: 0x0000FF gives red and 0xFF0000 gives blue.
QColor BgrToColor(uint32_t bgr) noexcept { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }

// The inverse of BgrToColor. Alpha is dropped.
uint32_t ColorToBgr(const QColor& color) noexcept {
  return uint32_t(color.red()) | (uint32_t(color.green()) << 8) | (uint32_t(color.blue()) << 16);
}

// --- TNameDialog ------------------------------------------------------------------

TNameDialog::TNameDialog(QWidget* owner, const QString& preset) : QDialog(owner) {
  setObjectName(QStringLiteral("NameDialog"));
  auto* layout = new QVBoxLayout(this);
  NameLabel = new QLabel(this);
  NameLabel->setObjectName(QStringLiteral("NameLabel"));
  EditName = new QComboBox(this);
  EditName->setObjectName(QStringLiteral("EditName"));
  EditName->setEditable(true);
  // Typed names are not added to the list. OK stays disabled while the name is empty, including
  // for an empty preset.
  EditName->setInsertPolicy(QComboBox::NoInsert);
  EditName->setMinimumWidth(260);
  auto* buttons = new QHBoxLayout;
  OkBtn = new QPushButton(tr("OK"), this);
  OkBtn->setObjectName(QStringLiteral("OkBtn"));
  OkBtn->setDefault(true);
  CancelBtn = new QPushButton(tr("Cancel"), this);
  CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
  buttons->addStretch();
  buttons->addWidget(OkBtn);
  buttons->addWidget(CancelBtn);
  layout->addWidget(NameLabel);
  layout->addWidget(EditName);
  layout->addLayout(buttons);
  connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  connect(EditName, &QComboBox::editTextChanged, this, &TNameDialog::EditNameChange);
  EditName->setEditText(preset);
  EditNameChange();
}

QString TNameDialog::Name() const { return EditName->currentText(); }

void TNameDialog::EditNameChange() { OkBtn->setEnabled(!EditName->currentText().isEmpty()); }

// --- TFrameDisEd ------------------------------------------------------------------

TFrameDisEd::TFrameDisEd(const QString& caption, double altitudeFactor, QWidget* parent)
    : QWidget(parent), FAltitudeFactor(altitudeFactor) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  Lbl = new QLabel(caption, this);
  Spin = new QSpinBox(this);
  Spin->setObjectName(QStringLiteral("Spin"));
  // The full int range is allowed, so any encoded value can be shown.
  Spin->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
  ComboType = new QComboBox(this);
  ComboType->setObjectName(QStringLiteral("ComboType"));
  ComboType->addItems({tr("pixels"), tr("meter"), tr("feet")});
  layout->addWidget(Lbl);
  layout->addStretch();
  layout->addWidget(Spin);
  layout->addWidget(ComboType);
}

namespace {

// The spin value and unit (0 pixels, 1 metres, 2 feet) that show value.
std::pair<int, int> Shown(int value, double altitudeFactor) {
  // Positive values are pixels. Zero or below is minus thousandths of a metre.
  if (value > 0) return {value, 0};
  if (altitudeFactor != 1.0) {
    // Thousandths of a foot, whole feet shown.
    const double milliFeet = std::nearbyint(-double(value) * 3.2808399);
    return {int(std::trunc(milliFeet / 1000)), 2};
  }
  // Integer division truncates: -1500 shows as 1 m.
  return {-value / 1000, 1};
}

int ValueOf(int spin, int unit) {
  switch (unit) {
    // Converts back to thousandths of a metre: 1 m gives -1000, and 3280 ft gives -999744.
    case 1: return -(spin * 1000);
    case 2: return int(-std::nearbyint(spin * 304.8));
    default: return spin;
  }
}

}  // namespace

void TFrameDisEd::SetValue(int value) {
  const auto [spin, unit] = ::Shown(value, FAltitudeFactor);
  Spin->setValue(spin);
  ComboType->setCurrentIndex(unit);
}

int TFrameDisEd::GetValue() const { return ValueOf(Spin->value(), ComboType->currentIndex()); }

// The value as it reads back after being shown: -1500 gives -1000 in metres mode.
int TFrameDisEd::Shown(int value, double altitudeFactor) {
  const auto [spin, unit] = ::Shown(value, altitudeFactor);
  return ValueOf(spin, unit);
}

// --- TFrameWpStyles ---------------------------------------------------------------

TFrameWpStyles::TFrameWpStyles(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  CheckStyle = new QListWidget(this);
  CheckStyle->setObjectName(QStringLiteral("CheckStyle"));
  CheckStyle->setFlow(QListView::TopToBottom);
  CheckStyle->setWrapping(true);
  CheckStyle->setResizeMode(QListView::Adjust);
  for (int style = 0; style < WpStyleCount; ++style) {
    auto* item = new QListWidgetItem(WpStyleName(style), CheckStyle);
    // Each row stores its style number, which is its bit in the mask.
    item->setData(Qt::UserRole, style);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
    item->setCheckState(Qt::Unchecked);
  }
  auto* buttons = new QHBoxLayout;
  BtnAll = new QPushButton(tr("&Select All"), this);
  BtnAll->setObjectName(QStringLiteral("BtnAll"));
  BtnNone = new QPushButton(tr("&Unselect All"), this);
  BtnNone->setObjectName(QStringLiteral("BtnNone"));
  buttons->addWidget(BtnAll);
  buttons->addWidget(BtnNone);
  buttons->addStretch();
  layout->addWidget(CheckStyle);
  layout->addLayout(buttons);
  connect(CheckStyle, &QListWidget::itemChanged, this, [this] { CheckStyleClickCheck(); });
  connect(BtnNone, &QPushButton::clicked, this, [this] {
    FStyles = 0;
    Refresh();
  });
  connect(BtnAll, &QPushButton::clicked, this, [this] {
    // Sets only the bits of the listed styles. SelectAllStyles uses kAllWpStyles instead.
    for (int i = 0; i < CheckStyle->count(); ++i) FStyles |= 1u << CheckStyle->item(i)->data(Qt::UserRole).toInt();
    Refresh();
  });
}

void TFrameWpStyles::SetStyles(uint32_t styles) {
  FStyles = FLoaded = styles;
  Refresh();
}

void TFrameWpStyles::SelectAllStyles() {
  FStyles = kAllWpStyles;
  Refresh();
}

void TFrameWpStyles::Refresh() {
  FRefreshing = true;
  for (int i = 0; i < CheckStyle->count(); ++i) {
    QListWidgetItem* item = CheckStyle->item(i);
    const bool on = FStyles & (1u << item->data(Qt::UserRole).toInt());
    item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
  }
  FRefreshing = false;
}

void TFrameWpStyles::CheckStyleClickCheck() {
  if (FRefreshing) return;
  uint32_t styles = 0;
  // The mask is rebuilt from every row, so bits of styles not in the list are dropped.
  for (int i = 0; i < CheckStyle->count(); ++i)
    if (CheckStyle->item(i)->checkState() == Qt::Checked) styles |= 1u << CheckStyle->item(i)->data(Qt::UserRole).toInt();
  FStyles = styles;
}

// --- TColorBtn --------------------------------------------------------------------

TColorBtn::TColorBtn(QWidget* parent) : QPushButton(parent) {
  setMinimumWidth(60);
  connect(this, &QPushButton::clicked, this, [this] {
    // The dialog starts at the current colour. Cancelling it, or picking the same colour, leaves
    // the colour unchanged and emits nothing.
    const QColor picked = QColorDialog::getColor(BgrToColor(FColor), this);
    if (!picked.isValid() || ColorToBgr(picked) == FColor) return;
    SetColor(ColorToBgr(picked));
    Q_EMIT Changed();
  });
}

void TColorBtn::SetColor(uint32_t bgr) {
  // Only the 24 colour bits are kept.
  FColor = bgr & 0xFFFFFF;
  update();
}

void TColorBtn::paintEvent(QPaintEvent* e) {
  QPushButton::paintEvent(e);
  QPainter painter(this);
  // The swatch is inset inside the button face. Its outline rectangle is one pixel smaller on the
  // right and bottom because a 1-pixel pen draws one pixel past the rectangle.
  painter.fillRect(rect().adjusted(6, 5, -6, -5), BgrToColor(FColor));
  painter.setPen(palette().color(QPalette::WindowText));
  painter.drawRect(rect().adjusted(6, 5, -7, -6));
}
