// The properties of one competition day: date, take-off altitude, QNH,
// status, scoring script, footnote and tag; its task with zones, start
// points and options; warning thresholds, notes and excluded airspaces.
// The dialog edits a copy of the day's task and stores everything on OK,
// inside the class's lock. For gliders every change of the day must be
// explained in a short message to the pilots, which goes into the day's
// change log; an empty message stores nothing and asks again.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QWidget;
class TContestDay;
class TContestWin;
class TFrameCnWarning;
class TFrameExAirspace;
class TFrameOzSet;
class TFrmStartPoints;
class TRouteEditFrame;
class TTask;
class TTaskSet;

class TDayPropDlg final : public QDialog {
  Q_OBJECT
 public:
  // day and window are not owned and must outlive the dialog.
  TDayPropDlg(TContestDay& day, TContestWin& window, QWidget* parent = nullptr);
  ~TDayPropDlg() override;

  // Enters the class's lock; false when the user gave up waiting (tests
  // replace it). By default the window's lock.
  std::function<bool()> LockContest;

  // --- Handlers
  // Stores the dialog when nothing needs explaining or the pilots' message
  // was given; true then (and the dialog is accepted). An empty message
  // asks again once the events are handled; a cancelled one stores nothing.
  bool OkBtnClick();
  // Stores as OK does and, only when stored, starts editing the day's task
  // on the window's map.
  void MapEditBtnClick();
  void ButtonReevalClick();
  void RgDayStatusClick();
  // Leaving page index: the pages' shared values are handed over.
  void PageLeaving(int index);

  // --- Reading for tests
  // The captions of the changed items, separated by ", " (the hint).
  QString ChangeList();
  // The chosen status (day status codes).
  int ChosenStatus() const;
  TTask& WorkTask() const noexcept { return *FTask; }
  QTabWidget* Pages() const noexcept { return FPages; }
  // "&Map Edit" was pressed and OK stored: the caller starts the editing.
  bool MapEditRequested() const noexcept { return FMapEditAfterOk && result() == QDialog::Accepted; }

  // Radio item of a status and back: items 0-4 are practice, canceled,
  // preliminary, unofficial, final.
  static int StatusToItem(int status) noexcept;
  static int ItemToStatus(int item) noexcept;

 private:
  void BuildControls();
  void FormCreate();
  QWidget* AddPage(QWidget* page, const QString& name, const QString& caption);
  QString AltitudeText(double metres) const;
  QString QnhText(double hPa) const;
  bool Store(const QString& message, bool logChange);

  TContestDay& FDay;
  TContestWin& FWindow;
  std::unique_ptr<TTask> FTask;
  bool FHangOrPara = false;
  bool FMapEditAfterOk = false;
  int FPageIndex = 0;

  QTabWidget* FPages = nullptr;
  QWidget* FTabGeneral = nullptr;
  QWidget* FTabTask = nullptr;
  QWidget* FTabStarts = nullptr;
  QWidget* FTabOz = nullptr;
  QWidget* FTaskOptSheet = nullptr;
  QWidget* FTabWarnings = nullptr;
  QWidget* FTabNotes = nullptr;
  QWidget* FTabAirspace = nullptr;
  QRadioButton* FStatusItems[5] = {};
  QWidget* FRgDayStatus = nullptr;
  QDateEdit* FDateCnDay = nullptr;
  QLabel* FLabel2 = nullptr;
  QLabel* FLabel3 = nullptr;
  QLabel* FLabel18 = nullptr;
  QLineEdit* FEditAltitude = nullptr;
  QLineEdit* FEditQnh = nullptr;
  QComboBox* FComboScripts = nullptr;
  QComboBox* FComboScripts2 = nullptr;
  QLabel* FLabel6 = nullptr;
  QLineEdit* FEditFootnote = nullptr;
  QLineEdit* FEditTag = nullptr;
  QPushButton* FButtonReeval = nullptr;
  TRouteEditFrame* FRouteEdit = nullptr;
  QPushButton* FMapEditBtn = nullptr;
  QCheckBox* FCheckTaskFromIGC = nullptr;
  QLabel* FLabel5 = nullptr;
  QLineEdit* FEditAbsent = nullptr;
  QLabel* FLabel9 = nullptr;
  QLineEdit* FEditDeadline = nullptr;
  TFrmStartPoints* FFrmStarts = nullptr;
  TFrameOzSet* FFrmOzSet = nullptr;
  TTaskSet* FTaskSet = nullptr;
  TFrameCnWarning* FFrmWarnings = nullptr;
  QPlainTextEdit* FMemoNotes = nullptr;
  TFrameExAirspace* FFrmExAirspace = nullptr;
  QPushButton* FOkBtn = nullptr;
};

// Hides the rows hang gliders and paragliders do not use: ENL, the time
// below the start altitude and the start ground speed.
void HideGliderWarningRows(TFrameCnWarning& frame);

// Opens the dialog for the day over the window; true after OK.
bool RunDayPropDlg(TContestWin& window, TContestDay& day);
