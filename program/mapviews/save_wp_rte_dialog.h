// The choice of the waypoints and tasks a save writes: the program's side
// and the file's side, with the format's limits, and for ILEC files the home
// waypoint, UTC offset, magnetic variation and description.
#pragma once

#include <QDialog>
#include <functional>
#include <vector>

#include "planning/wp_file_hooks.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QSpinBox;
class QCheckBox;
class TRteContainer;
class TWpContainer;

class TSaveWpRteDialog : public QDialog {
  Q_OBJECT
 public:
  // wps: the container being saved (its tasks in its task container);
  // formatCode: the waypoint format chosen.
  TSaveWpRteDialog(TWpContainer& wps, int formatCode, QWidget* parent = nullptr);

  // Container indexes on each side.
  const std::vector<int>& ComputerWps() const noexcept { return FWpSrc; }
  const std::vector<int>& FileWps() const noexcept { return FWpDest; }
  const std::vector<int>& ComputerRtes() const noexcept { return FRteSrc; }
  const std::vector<int>& FileRtes() const noexcept { return FRteDest; }

  // The buttons: selected rows (or all) to the file or back.
  void WpToFile(bool all);
  void WpToComputer(bool all);
  void RteToFile(bool all);
  void RteToComputer(bool all);
  void SortItemClick(int kind);
  void SetBtnClick();
  void OkBtnClick();
  // One key typed into the home box (Qt key code and its text).
  void IlecHomeKey(int key, const QString& text);
  void UtcStep(int direction);
  void MagStep(int direction);
  int Utc() const noexcept { return FUtc; }
  double Mag() const noexcept { return FMag; }
  static QString UtcText(int seconds);
  // The system beep (tests count it).
  std::function<void()> Beep;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void UpdateLabels();
  void FillGrids();
  void GridEnter(QListWidget* grid);
  QString WpCell(int index, bool fileSide) const;
  QString RteCell(int index) const;
  std::vector<int> Take(QListWidget* grid, std::vector<int>& from, bool all);

  TWpContainer& FWps;
  TRteContainer* FRtes;
  std::vector<int> FWpSrc, FWpDest, FRteSrc, FRteDest;
  int FUtc = 0;
  double FMag = 0;
  QListWidget* FWpSrcList = nullptr;
  QListWidget* FWpDestList = nullptr;
  QListWidget* FRteSrcList = nullptr;
  QListWidget* FRteDestList = nullptr;
  QLabel* FSrcWpLabel = nullptr;
  QLabel* FDestWpLabel = nullptr;
  QLabel* FSrcRteLabel = nullptr;
  QLabel* FDestRteLabel = nullptr;
  QGroupBox* FTaskGroup = nullptr;
  QWidget* FIlecPanel = nullptr;
  QComboBox* FIlecHome = nullptr;
  QLineEdit* FUTCEdit = nullptr;
  QLineEdit* FMagEdit = nullptr;
  QPlainTextEdit* FIlecDesc = nullptr;
};

// The small dialog of the format limits (copied back into the container on OK).
class TWpSettings : public QDialog {
  Q_OBJECT
 public:
  explicit TWpSettings(TWpContainer& wps, QWidget* parent = nullptr);
  void OkBtnClick();

 private:
  TWpContainer& FWps;
  QSpinBox* FMaxWpSpin = nullptr;
  QSpinBox* FMaxRteSpin = nullptr;
  QSpinBox* FMaxNameSpin = nullptr;
  QCheckBox* FUpperOnlyCheck = nullptr;
  QCheckBox* FSaveCodeCheck = nullptr;
};

// The dialog as the waypoint writers ask it.
class TSaveWpRteService : public ISaveWpRteDialog {
 public:
  explicit TSaveWpRteService(QWidget* parent) : FParent(parent) {}
  ~TSaveWpRteService() override;
  bool Choose(TWpContainer& wps, int formatCode) override;

 private:
  QWidget* FParent;
};
