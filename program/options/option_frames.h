// Small pieces of the options pages: the one-line name dialog, the size
// editor (screen pixels or a length in the world, in one integer), the check
// list of waypoint styles and a colour button.
#pragma once

#include <QDialog>
#include <QPushButton>
#include <QWidget>
#include <cstdint>

class QComboBox;
class QLabel;
class QListWidget;
class QSpinBox;

// Asks for a name; OK is enabled exactly while the text is not empty, and
// Escape cancels. The caller sets the caption and may fill the list.
class TNameDialog : public QDialog {
  Q_OBJECT
 public:
  explicit TNameDialog(QWidget* owner, const QString& preset = QString());
  QLabel* NameLabel = nullptr;
  QComboBox* EditName = nullptr;
  QPushButton* OkBtn = nullptr;
  QPushButton* CancelBtn = nullptr;
  QString Name() const;

 private:
  void EditNameChange();
};

// A size in one signed integer: positive values are screen pixels, zero and
// negative values a length in the world in millimetres (its magnitude).
class TFrameDisEd : public QWidget {
  Q_OBJECT
 public:
  // altitudeFactor: the user's altitude unit factor (1: metres, else feet).
  TFrameDisEd(const QString& caption, double altitudeFactor, QWidget* parent = nullptr);
  void SetValue(int value);
  int GetValue() const;
  // What GetValue gives after SetValue(value) without an edit.
  static int Shown(int value, double altitudeFactor);
  QLabel* Lbl = nullptr;
  QComboBox* ComboType = nullptr;  // "pixels", "meter", "feet"
  QSpinBox* Spin = nullptr;

 private:
  double FAltitudeFactor;
};

// The eighteen waypoint styles as a check list; bit n is style n.
class TFrameWpStyles : public QWidget {
  Q_OBJECT
 public:
  explicit TFrameWpStyles(QWidget* parent = nullptr);
  // The given set becomes both the current and the loaded one.
  void SetStyles(uint32_t styles);
  uint32_t GetStyles() const noexcept { return FStyles; }
  bool Modified() const noexcept { return FStyles != FLoaded; }
  void SelectAllStyles();
  QListWidget* CheckStyle = nullptr;
  QPushButton* BtnAll = nullptr;
  QPushButton* BtnNone = nullptr;

 private:
  void Refresh();
  void CheckStyleClickCheck();
  uint32_t FStyles = 0;
  uint32_t FLoaded = 0;
  bool FRefreshing = false;
};

// A button showing a colour (0x00BBGGRR) that opens the colour dialog;
// Changed runs after the user picked another colour.
class TColorBtn : public QPushButton {
  Q_OBJECT
 public:
  explicit TColorBtn(QWidget* parent = nullptr);
  uint32_t Color() const noexcept { return FColor; }
  void SetColor(uint32_t bgr);
 Q_SIGNALS:
  void Changed();

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  uint32_t FColor = 0;
};

QColor BgrToColor(uint32_t bgr) noexcept;
uint32_t ColorToBgr(const QColor& color) noexcept;
