#include "mapviews/bmp_save_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include "core/setting.h"
#include "core/units.h"

namespace {
// Track positions the combo box items stand for, and the upper ends of their ranges.
constexpr int kComboPositions[] = {10, 30, 60, 80};
constexpr int kComboUpTo[] = {29, 59, 79};
}  // namespace

TBmpSaveDlg::TBmpSaveDlg(QWidget* parent, bool jpeg, TSettingValues& settings)
    : QDialog(parent), FSettings(settings), FJpeg(jpeg) {
  setWindowTitle(tr("Bitmap options"));
  auto* layout = new QVBoxLayout(this);
  auto* dimensions = new QGroupBox(tr("Dimensions"), this);
  auto* form = new QFormLayout(dimensions);
  SpinWidth = new QSpinBox(dimensions);
  SpinHeight = new QSpinBox(dimensions);
  for (QSpinBox* spin : {SpinWidth, SpinHeight}) spin->setRange(0, 20000);
  SpinWidth->setValue(settings.SaveBmpWidth);
  SpinHeight->setValue(settings.SaveBmpHeight);
  LabelSize = new QLabel(dimensions);
  form->addRow(tr("&Width:"), SpinWidth);
  form->addRow(tr("&Height:"), SpinHeight);
  form->addRow(tr("Size:"), LabelSize);
  layout->addWidget(dimensions);

  Compression = new QGroupBox(tr("Compression"), this);
  auto* compression = new QVBoxLayout(Compression);
  auto* track = new QHBoxLayout;
  track->addWidget(new QLabel(tr("Small file"), Compression));
  TrackQuality = new QSlider(Qt::Horizontal, Compression);
  TrackQuality->setRange(0, 100);
  track->addWidget(TrackQuality);
  track->addWidget(new QLabel(tr("Large file"), Compression));
  compression->addLayout(track);
  auto* quality = new QFormLayout;
  MaskEditQuality = new QLineEdit(Compression);
  ComboQuality = new QComboBox(Compression);
  ComboQuality->addItems({tr("Low"), tr("Medium"), tr("High"), tr("Maximum")});
  quality->addRow(tr("&Quality:"), MaskEditQuality);
  quality->addRow(QString(), ComboQuality);
  compression->addLayout(quality);
  layout->addWidget(Compression);
  Compression->setVisible(jpeg);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &TBmpSaveDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &TBmpSaveDlg::reject);
  connect(SpinWidth, &QSpinBox::valueChanged, this, &TBmpSaveDlg::SizeChanged);
  connect(SpinHeight, &QSpinBox::valueChanged, this, &TBmpSaveDlg::SizeChanged);
  connect(TrackQuality, &QSlider::valueChanged, this, &TBmpSaveDlg::TrackChanged);
  connect(ComboQuality, &QComboBox::activated, this, &TBmpSaveDlg::ComboChanged);
  connect(MaskEditQuality, &QLineEdit::editingFinished, this, &TBmpSaveDlg::QualityEditDone);

  SizeChanged();
  if (jpeg) TrackQuality->setValue(settings.SaveBmpCompression);
  TrackChanged(TrackQuality->value());
}

void TBmpSaveDlg::SizeChanged() {
  const double mb = static_cast<double>(SpinWidth->value()) * SpinHeight->value() * 3 / 1024 / 1024;
  LabelSize->setText(FormatValue(QStringLiteral("%.1fMb"), mb));
}

void TBmpSaveDlg::TrackChanged(int position) {
  MaskEditQuality->setText(QString::number(position));
  int index = 0;
  while (index < 3 && position > kComboUpTo[index]) ++index;
  ComboQuality->setCurrentIndex(index);
}

void TBmpSaveDlg::ComboChanged(int index) {
  if (index >= 0 && index < 4) TrackQuality->setValue(kComboPositions[index]);
  TrackChanged(TrackQuality->value());
}

void TBmpSaveDlg::QualityEditDone() {
  bool ok = false;
  const int value = MaskEditQuality->text().trimmed().toInt(&ok);
  TrackQuality->setValue(ok ? value : TrackQuality->value());
  TrackChanged(TrackQuality->value());
}

void TBmpSaveDlg::accept() {
  FSettings.SaveBmpHeight = SpinHeight->value();
  FSettings.SaveBmpWidth = SpinWidth->value();
  if (FJpeg) FSettings.SaveBmpCompression = TrackQuality->value();
  QDialog::accept();
}
