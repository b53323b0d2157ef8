// A combo box that can draw itself flat, with a border and button that turn
// "hot" under the mouse or with the focus, and that keeps the width of its
// drop-down list.
#pragma once

#include <QComboBox>
#include <QPalette>
#include <functional>

class TCustomEnhComboBox : public QComboBox {
  Q_OBJECT
 public:
  explicit TCustomEnhComboBox(QWidget* parent = nullptr);

  bool Flat() const noexcept { return FFlat; }
  // Off: the control paints exactly as a plain combo box.
  void SetFlat(bool flat);
  // The hot border even with the mouse away and the control inactive.
  bool AlwaysShowBorder() const noexcept { return FAlwaysShowBorder; }
  void SetAlwaysShowBorder(bool on);
  // Keeps the hot border while the application is inactive, and stops focus
  // changes from redrawing it.
  bool ShowBorderWhenInactive = false;
  // Shows the selected item as tool tip when it is wider than the edit area.
  bool Tooltip = false;
  // Width of the drop-down list, pixels; never narrower than the control.
  int DropDownWidth() const;
  void SetDropDownWidth(int width);
  // The scrollable width of the list, pixels (kept for callers that read it
  // back; Qt's list scrolls across its widest item by itself).
  int HorizontalExtent() const noexcept { return FHorizontalExtent; }
  void SetHorizontalExtent(int width);
  // The keyboard interface where Down opens the list (Alt+Down and F4 always
  // do in Qt); kept as set.
  bool ExtendedInterface = false;
  std::function<void(QObject*)> OnCloseUp;

  // The pixel size of an item's text; index -1 gives 0 x 0.
  virtual void GetItemExtent(const QFontMetrics* metrics, int index, QSize& size) const;

  // Drawing state (for tests and the gallery).
  bool IsHot() const;
  bool ButtonPressed() const noexcept { return FButtonPressed; }
  int ButtonWidth() const noexcept { return FButtonWidth; }

  void showPopup() override;
  void hidePopup() override;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  void PaintFlat();

  bool FFlat = true;
  bool FAlwaysShowBorder = false;
  bool FMouseInControl = false;
  bool FButtonPressed = false;
  int FButtonWidth;
  int FDropDownWidth = 0;
  int FHorizontalExtent = 0;
  QPalette FEnabledPalette;
  bool FPaletteSaved = false;
};

class TEnhComboBox : public TCustomEnhComboBox {
  Q_OBJECT
 public:
  using TCustomEnhComboBox::TCustomEnhComboBox;
};
