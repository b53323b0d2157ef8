// Small modal dialogs over the active flight window: removing flights,
// their time synchronisation, the track colouring, the animation rate, the
// active flight and the selection by time.
#pragma once

#include <QDialog>
#include <functional>

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QSlider;
class QTreeWidget;
class TFlightWin;
struct TSettingValues;

// "Remove Flight": the selected flights leave the window, never the last one.
class TDeleteFlightDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TDeleteFlightDlg(TFlightWin& window, QWidget* parent = nullptr);
  QTreeWidget* List() const noexcept { return FList; }
  // Removes the selected rows' flights, from the last row up, while more
  // than one row remains; then the window is brought up to date.
  void RemoveSelected();

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void Fill();
  TFlightWin& FWindow;
  QTreeWidget* FList;
};

// "Synchronize": choosing a mode applies it to the window's flights at once.
class TSynhroDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TSynhroDlg(TFlightWin& window, QWidget* parent = nullptr);
  QComboBox* Modes() const noexcept { return FModes; }
  QTreeWidget* List() const noexcept { return FList; }
  void ApplyMode(int mode);

 private:
  void Fill();
  TFlightWin& FWindow;
  QComboBox* FModes;
  QTreeWidget* FList;
};

// "Track color": the colouring mode of the window, the fixed colour and the
// band of the time colouring. Nothing changes before OK.
class TColorDialog : public QDialog {
  Q_OBJECT
 public:
  TColorDialog(TFlightWin& window, TSettingValues& settings, QWidget* parent = nullptr);
  int Mode() const;
  void SetMode(int mode);
  QLineEdit* TimeBox() const noexcept { return FTime; }
  QColor FixedColor() const noexcept { return FColor; }
  void SetFixedColor(const QColor& c);
  // What OK does: the settings take the values, the window the mode.
  void Apply();
  // The colour shown: the graph's curve colour when graphs open first, else
  // the map's track colour (0x00BBGGRR).
  static uint32_t StoredFixedColor(const TSettingValues& s);

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  TFlightWin& FWindow;
  TSettingValues& FSettings;
  QButtonGroup* FModes;
  QLineEdit* FTime;
  QPushButton* FColorButton;
  QColor FColor;
};

// "Animate": the animation rate 1x .. 500x.
class TAniSpeedDialog : public QDialog {
  Q_OBJECT
 public:
  explicit TAniSpeedDialog(int speed, QWidget* parent = nullptr);
  int Speed() const;
  void SetSpeed(int speed);
  QString GroupCaption() const;

 private:
  QSlider* FBar;
  QGroupBox* FGroup;
};

// "Active Flight": OK or a double click makes the chosen flight active.
class TActiveFlightDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TActiveFlightDlg(TFlightWin& window, QWidget* parent = nullptr);
  QTreeWidget* List() const noexcept { return FList; }
  void Apply();

 private:
  TFlightWin& FWindow;
  QTreeWidget* FList;
};

// "Selection": the two markers of the active flight by time of day; Cancel
// puts the markers back as they were.
class TSelectionDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TSelectionDlg(TFlightWin& window, QWidget* parent = nullptr);
  QLineEdit* Marker1() const noexcept { return FEdit1; }
  QLineEdit* Marker2() const noexcept { return FEdit2; }
  // Reads a box (its editing finished): the fix nearest to its time becomes
  // that marker when it differs from the current one.
  void ReadBox(int marker);
  void Reset();
  void reject() override;

 private:
  void ShowTimes();
  TFlightWin& FWindow;
  QLineEdit* FEdit1;
  QLineEdit* FEdit2;
  QWidget* FPreview;
  int FSaved1 = -1, FSaved2 = -1;
};
