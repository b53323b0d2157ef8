/*
 * Edits the pixel size of a saved map picture and, for JPEG, its quality, writing them to the
 * settings only on OK. Quality lives in a 0..100 slider that is mirrored in a text edit and a
 * four-step combo. The slider's own changes, combo picks and finished edits all end in
 * TrackChanged, which rewrites the edit and the combo from the slider, so the three controls
 * always agree. The size label shows the uncompressed size at three bytes per pixel.
 */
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
// Slider positions 0..29 mean Low, 30..59 Medium, 60..79 High and 80..100 Maximum. Each position
// in kComboPositions falls inside its own range, so picking an item leaves the combo on that item.
constexpr int kComboUpTo[] = {29, 59, 79};
}  // namespace

// The settings are held by reference and must outlive the dialog. The signals are connected before
// the values are set. The closing TrackChanged call still fills the edit and combo when the slider
// keeps its starting value of 0, because setValue then emits nothing.
TBmpSaveDlg::TBmpSaveDlg(QWidget* parent, bool jpeg, TSettingValues& settings)
    : QDialog(parent), FSettings(settings), FJpeg(jpeg) {
  setWindowTitle(tr("Bitmap options"));
  auto* layout = new QVBoxLayout(this);
  auto* dimensions = new QGroupBox(tr("Dimensions"), this);
  auto* form = new QFormLayout(dimensions);
  FSpinWidth = new QSpinBox(dimensions);
  FSpinWidth->setObjectName(QStringLiteral("SpinWidth"));
  FSpinHeight = new QSpinBox(dimensions);
  FSpinHeight->setObjectName(QStringLiteral("SpinHeight"));
  // QSpinBox clamps a stored size outside 0..20000 into that range.
  for (QSpinBox* spin : {FSpinWidth, FSpinHeight}) spin->setRange(0, 20000);
  FSpinWidth->setValue(settings.SaveBmpWidth);
  FSpinHeight->setValue(settings.SaveBmpHeight);
  FLabelSize = new QLabel(dimensions);
  FLabelSize->setObjectName(QStringLiteral("LabelSize"));
  form->addRow(tr("&Width:"), FSpinWidth);
  form->addRow(tr("&Height:"), FSpinHeight);
  form->addRow(tr("Size:"), FLabelSize);
  layout->addWidget(dimensions);

  FCompression = new QGroupBox(tr("Compression"), this);

  FCompression->setObjectName(QStringLiteral("Compression"));
  auto* compression = new QVBoxLayout(FCompression);
  auto* track = new QHBoxLayout;
  track->addWidget(new QLabel(tr("Small file"), FCompression));
  FTrackQuality = new QSlider(Qt::Horizontal, FCompression);
  FTrackQuality->setObjectName(QStringLiteral("TrackQuality"));
  FTrackQuality->setRange(0, 100);
  track->addWidget(FTrackQuality);
  track->addWidget(new QLabel(tr("Large file"), FCompression));
  compression->addLayout(track);
  auto* quality = new QFormLayout;
  FMaskEditQuality = new QLineEdit(FCompression);
  FMaskEditQuality->setObjectName(QStringLiteral("MaskEditQuality"));
  FComboQuality = new QComboBox(FCompression);
  FComboQuality->setObjectName(QStringLiteral("ComboQuality"));
  FComboQuality->addItems({tr("Low"), tr("Medium"), tr("High"), tr("Maximum")});
  quality->addRow(tr("&Quality:"), FMaskEditQuality);
  quality->addRow(QString(), FComboQuality);
  compression->addLayout(quality);
  layout->addWidget(FCompression);
  FCompression->setVisible(jpeg);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &TBmpSaveDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &TBmpSaveDlg::reject);
  connect(FSpinWidth, &QSpinBox::valueChanged, this, &TBmpSaveDlg::SizeChanged);
  connect(FSpinHeight, &QSpinBox::valueChanged, this, &TBmpSaveDlg::SizeChanged);
  connect(FTrackQuality, &QSlider::valueChanged, this, &TBmpSaveDlg::TrackChanged);
  connect(FComboQuality, &QComboBox::activated, this, &TBmpSaveDlg::ComboChanged);
  connect(FMaskEditQuality, &QLineEdit::editingFinished, this, &TBmpSaveDlg::QualityEditDone);

  SizeChanged();
  if (jpeg) FTrackQuality->setValue(settings.SaveBmpCompression);
  TrackChanged(FTrackQuality->value());
}

void TBmpSaveDlg::SizeChanged() {
  // Example: 1000 × 1000 pixels is 3,000,000 bytes, which is about 2.86 MB, shown with the "%.1f"
  // pattern.
  const double mb = static_cast<double>(FSpinWidth->value()) * FSpinHeight->value() * 3 / 1024 / 1024;
  FLabelSize->setText(FormatValue(QStringLiteral("%.1fMb"), mb));
}

// Example: position 45 is above 29 but not above 59, so it stops at index 1, Medium.
void TBmpSaveDlg::TrackChanged(int position) {
  FMaskEditQuality->setText(QString::number(position));
  int index = 0;
  while (index < 3 && position > kComboUpTo[index]) ++index;
  FComboQuality->setCurrentIndex(index);
}

void TBmpSaveDlg::ComboChanged(int index) {
  // If the slider already holds that position no signal fires, so TrackChanged is called directly.
  if (index >= 0 && index < 4) FTrackQuality->setValue(kComboPositions[index]);
  TrackChanged(FTrackQuality->value());
}

// Unreadable text falls back to the slider's current position. QSlider clamps an out-of-range
// number, so 150 becomes 100, and TrackChanged then writes "100" back into the edit.
void TBmpSaveDlg::QualityEditDone() {
  bool ok = false;
  const int value = FMaskEditQuality->text().trimmed().toInt(&ok);
  FTrackQuality->setValue(ok ? value : FTrackQuality->value());
  TrackChanged(FTrackQuality->value());
}

void TBmpSaveDlg::accept() {
  FSettings.SaveBmpHeight = FSpinHeight->value();
  FSettings.SaveBmpWidth = FSpinWidth->value();
  // Only JPEG stores quality, so the hidden slider of a non-JPEG dialog never overwrites it.
  if (FJpeg) FSettings.SaveBmpCompression = FTrackQuality->value();
  QDialog::accept();
}
