// The alternative start points of a task: a switch for multiple starts and
// the list of starts, edited on the frame's own copies, which the owner
// reads back; and the dialog that defines one start, picked from the
// waypoints or typed.
#pragma once

#include <QDialog>
#include <QWidget>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class TStartPoints;
class TTaskPoint;
class TTaskSetting;
class TWpContainer;

class TFrmStartPoints : public QWidget {
  Q_OBJECT
 public:
  explicit TFrmStartPoints(QWidget* parent = nullptr);
  ~TFrmStartPoints() override;

  // The waypoints the start dialog picks from.
  std::function<TWpContainer*()> ActiveWps;
  // Runs the start dialog on the point: true on OK (tests replace it).
  std::function<bool(TTaskPoint& point)> EditStart;

  // Copies the options (nullptr hides the check and its panel).
  void LoadSetting(const TTaskSetting* setting);
  // Copies the starts and lists them anew; nullptr changes nothing.
  void LoadStarts(const TStartPoints* starts);
  // The frame's own copies, read back by the owner.
  TStartPoints& Starts() const noexcept { return *FStarts; }
  TTaskSetting& Setting() const noexcept { return *FSetting; }

  void CheckMultiStartClick();
  void AddStartBtnClick();
  void DelStartBtnClick();

 private:
  void ApplyEnabling();
  std::unique_ptr<TStartPoints> FStarts;
  std::unique_ptr<TTaskSetting> FSetting;
  QWidget* FPanelCheck = nullptr;
  QCheckBox* FCheckMultiStart = nullptr;
  QListWidget* FListStarts = nullptr;
  QPushButton* FAddStartBtn = nullptr;
  QPushButton* FDelStartBtn = nullptr;
};

class TAddStartDlg : public QDialog {
  Q_OBJECT
 public:
  // point: filled on OK (not owned); wps: the waypoint list (may be none).
  TAddStartDlg(TTaskPoint& point, TWpContainer* wps, QWidget* parent = nullptr);

  // Takes the waypoint of the list entry.
  void ChooseEntry(int index);
  // Writes the texts into the point.
  void accept() override;

  // The warning beep of a search without a match (tests count it).
  std::function<void()> Beep;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  // The incremental search of a key typed into the waypoint list; true when consumed.
  bool SearchKey(int key, const QString& text);
  TTaskPoint& FPoint;
  TWpContainer* FWps;
  QComboBox* FWpCombo = nullptr;
  QLineEdit* FNameEdit = nullptr;
  QLineEdit* FLatEdit = nullptr;
  QLineEdit* FLonEdit = nullptr;
};
