// One contestant's result on one competition day: the flight file (picked
// from the class's search folders or browsed), the start points that count,
// takeoff, start and finish times, distance and speed, penalty, points by
// hand, tag and comment, and for hang gliders and paragliders the speed
// section and the leading coefficient. Recalculate evaluates the named
// flight, Reset clears the results, and Cancel brings back the entry as it
// was when the dialog opened. Every change of the entry happens inside the
// class's lock; a lock the user gave up on changes nothing.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class TContestDay;
class TContestWin;
class TcdEntry;

// The entry's raw result record as JSON, members in the service's order;
// pointsTotal and rankTotal are the contestant's totals.
QByteArray EntryRawJson(const TcdEntry& entry, double pointsTotal, int rankTotal);

class TCnEntryDlg final : public QDialog {
  Q_OBJECT
 public:
  // entry, day and window are not owned and must outlive the dialog.
  TCnEntryDlg(TcdEntry& entry, TContestDay& day, TContestWin& window, QWidget* parent = nullptr);
  ~TCnEntryDlg() override;

  // Enters the class's lock; false when the user gave up waiting (tests
  // replace it). By default the window's lock.
  std::function<bool()> LockContest;
  // Browse: a flight file chosen starting in the folder; empty: none.
  // By default the program's flight open dialog.
  std::function<QString(const QString& folder)> PickFlightFile;
  // View raw: the written file is opened (by default with the text editor).
  std::function<void(const QString& path)> OpenRawFile;

  void LoadFromEntry();
  void SaveToEntry();

  // --- Handlers (true when the entry was changed)
  bool OkBtnClick();
  bool CancelBtnClick();
  bool BtnCalcClick();
  bool BtnResetClick();
  void BtnFileNameClick();
  // Writes "result.json" into the private temporary folder and opens it;
  // the path (empty when it could not be written). The dialog ends.
  QString BtnRawClick();
  void BtnFlightClick();
  void EditPenaltyChange();

 private:
  void BuildControls();
  void ArrangeLayout();
  void TickHandlers();
  void EditStartChange();
  bool Locked(const std::function<void()>& change);

  TcdEntry& FEntry;
  TContestDay& FDay;
  TContestWin& FWindow;
  std::unique_ptr<TcdEntry> FCopy;
  bool FHangOrPara = false;
  bool FLoading = false;
  bool FTimesChanged = false;
  bool FKeepPenaltyText = false;

  QLabel* FLabelPilot = nullptr;
  QComboBox* FComboFileName = nullptr;
  QPushButton* FBtnFileName = nullptr;
  QGroupBox* FGroupMultiStarts = nullptr;
  QListWidget* FListStarts = nullptr;
  QGroupBox* FPerformance = nullptr;
  QCheckBox* FCheckTakeoff = nullptr;
  QLineEdit* FEditTakeoff = nullptr;
  QCheckBox* FCheckStart = nullptr;
  QLineEdit* FEditStart = nullptr;
  QCheckBox* FCheckFinish = nullptr;
  QLineEdit* FEditFinish = nullptr;
  QCheckBox* FCheckSpdStart = nullptr;
  QLineEdit* FEditSectionStart = nullptr;
  QCheckBox* FCheckSpdFinish = nullptr;
  QLineEdit* FEditSectionFinish = nullptr;
  QLabel* FLabelSoarBegin = nullptr;
  QLineEdit* FEditSoarBegin = nullptr;
  QLabel* FLabelSoarEnd = nullptr;
  QLineEdit* FEditSoarEnd = nullptr;
  QLabel* FLabel1 = nullptr;
  QLineEdit* FEditSpeed = nullptr;
  QLineEdit* FEditDistance = nullptr;
  QLineEdit* FEditPenalty = nullptr;
  QCheckBox* FCheckPoints = nullptr;
  QLineEdit* FEditPoints = nullptr;
  QLineEdit* FEditComments = nullptr;
  QLabel* FLabelLC = nullptr;
  QLineEdit* FEditLC = nullptr;
  QCheckBox* FCheckBox1 = nullptr;
  QLineEdit* FEditTag = nullptr;
  QCheckBox* FCheckManual = nullptr;
  QCheckBox* FCheckShow = nullptr;
  QPushButton* FBtnCalc = nullptr;
  QPushButton* FBtnReset = nullptr;
};

// Opens the dialog for the entry of the day over the window; true after OK.
bool RunCnEntryDlg(TContestWin& window, TContestDay& day, TcdEntry& entry);
