// "Resize large images": asked before a flight with photos is saved as
// .igcx. Resize (Yes), Do not resize (No) or Cancel, with the largest width
// and height a photo may keep.
#pragma once

#include <QDialog>

class QComboBox;
struct TSettingValues;

class TResPicDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TResPicDlg(QWidget* parent = nullptr);

  QComboBox* ComboWidth() const noexcept { return FComboWidth; }
  QComboBox* ComboHeight() const noexcept { return FComboHeight; }
  // The texts as numbers; 0 when not a number.
  int MaxWidth() const;
  int MaxHeight() const;

  // Shows the dialog with the sizes; after Resize or Do not resize the sizes
  // are the texts as numbers. The modal result: mrYes, mrNo or mrCancel.
  static int Ask(int& maxWidth, int& maxHeight, QWidget* parent = nullptr);
  // Makes Ask the .igcx writer's question; the chosen sizes also go to the
  // settings (IgcXImageWidth, IgcXImageHeight).
  static void Install(TSettingValues& settings, QWidget* parent);

 private:
  QComboBox* FComboWidth;
  QComboBox* FComboHeight;
};
