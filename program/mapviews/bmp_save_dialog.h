// "Bitmap options": the size of a saved map picture and, for JPEG, its quality.
#pragma once

#include <QDialog>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QSlider;
class QSpinBox;
struct TSettingValues;

class TBmpSaveDlg : public QDialog {
  Q_OBJECT
 public:
  // jpeg: the compression group is shown and its quality stored on OK.
  TBmpSaveDlg(QWidget* parent, bool jpeg, TSettingValues& settings);

  void accept() override;
  // The edit's text read back into the track bar (as on leaving the edit).
  void QualityEditDone();

 private:
  void SizeChanged();
  void TrackChanged(int position);
  void ComboChanged(int index);

  TSettingValues& FSettings;
  bool FJpeg;
  QSpinBox* FSpinWidth = nullptr;
  QSpinBox* FSpinHeight = nullptr;
  QLabel* FLabelSize = nullptr; // megabytes of the uncompressed picture
  QGroupBox* FCompression = nullptr;
  QSlider* FTrackQuality = nullptr;
  QLineEdit* FMaskEditQuality = nullptr;
  QComboBox* FComboQuality = nullptr;
};
