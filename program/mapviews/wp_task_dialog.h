// The question asked when a waypoint file is opened: where its waypoints
// and tasks go.
#pragma once

#include <QDialog>
#include <QList>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class TWpTaskWin;

class TWpTaskDialog : public QDialog {
  Q_OBJECT
 public:
  // active: the active waypoints window (null none); windows: every open
  // waypoints window in window order; fileName without folder.
  TWpTaskDialog(QWidget* owner, TWpTaskWin* active, const QList<TWpTaskWin*>& windows, const QString& fileName);

  // The action codes: 1 new window, 2 add to My Waypoints & Tasks, -1
  // overwrite it, 3 add to the active window, i + 4 add to window i.
  int Action() const noexcept { return FAction; }
  bool Repeat() const noexcept { return FRepeat; }
  // The item codes in list order.
  QList<int> Codes() const;
  void OkBtnClick();
  // "Tell me more": opens the explanation page (web links only).
  void LabelMoreClick();
  std::function<void(const QUrl&)> OpenUrl;

 private:
  int FAction = 0;
  bool FRepeat = false;
  QLabel* FLabel1 = nullptr;
  QComboBox* FComboBox1 = nullptr;
  QCheckBox* FCheckRepeat = nullptr;
  QLabel* FLabelMore = nullptr;
};
