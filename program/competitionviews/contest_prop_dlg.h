// The properties of one class of the open competition: the competition's
// general data (read only), the class's take-off altitude, logo and flight
// search folders, evaluation and publishing options, start points, scoring
// scripts (edited on a copy, also in an external editor), total script,
// warning thresholds, excluded airspaces and, for hang gliders and
// paragliders, the nominal scoring parameters. OK applies every page inside
// the class's lock; a lock the user gave up on keeps the dialog open.
#pragma once

#include <QDialog>
#include <QString>
#include <atomic>
#include <QStringList>
#include <functional>
#include <memory>

#include "competition/rp_db_util.h"
#include "core/units.h"
#include "widgets/service_sign_in.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QWidget;
class TContest;
class TContestWin;
class TFrameCnWarning;
class TFrameExAirspace;
class TFrmStartPoints;
class TScoringScripts;

// The text of a new scoring script numbered n ("Program Scoring_Script_n;").
QStringList NewScriptTemplate(int n);
// The first line of a clone of a script whose first line is given.
QString CloneFirstLine(const QString& firstLine);
// "%s (UTC +%d)" / "%s (UTC %d)" with the zone's whole-hour offset at the
// date; the bare name when the zone is unknown.
QString TimeZoneText(const QString& zone, TDateTime date);

// The scoring-service windows the class properties dialog opens; the
// main window's competition commands install them.
struct TClassServiceHooks {
  // The migration window (welcome window, mode 4) for the target server;
  // true when it migrated the class. None: nothing is migrated.
  std::function<bool(TContestWin& window, TContest& contest, bool targetTest)> Migrate;
  // The competition reloaded from the service (welcome window, mode 2,
  // shortly after the dialog closed). None: the main window's reload
  // message is posted.
  std::function<void(bool test, int64_t classId, int64_t competitionId)> Reload;
};
TClassServiceHooks& ClassServiceHooks() noexcept;

class TContestPropDlg final : public QDialog {
  Q_OBJECT
 public:
  // contest and window are not owned and must outlive the dialog.
  TContestPropDlg(TContest& contest, TContestWin& window, QWidget* parent = nullptr);
  ~TContestPropDlg() override;

  // Enters the class's lock; false when the user gave up waiting (tests
  // replace it). By default the window's lock.
  std::function<bool()> LockContest;
  // A file chosen in an open dialog (caption, folder, filter); empty none.
  std::function<QString(const QString& caption, const QString& folder, const QString& filter)> PickFile;
  // A folder chosen starting in the given one; empty none.
  std::function<QString(const QString& folder)> PickFolder;
  // Starts the external editor with the file; false when it did not start.
  std::function<bool(const QString& editor, const QString& file)> StartEditor;

  // --- Handlers
  // Applies every page inside the lock; true then (the dialog is accepted).
  bool OkBtnClick();
  void ComboScriptsChange();
  void BtnNewScrClick();
  void BtnClnScrClick();
  void BtnImportScrClick();
  void BtnDelScrClick();
  void BtnEditEditorClick();
  void BtnTotalOpenClick();
  void BtnTotalImportClick();
  void SpdButtonAddClick();
  void SetLogo(const QString& file);
  void PopupDeleteLogoClick();
  // The program became active again: the edited file of the page shown is read.
  void ReloadEditedScript();
  // The class-lock display from the window's credentials of the class.
  void ShowClassLock();

  // --- Scoring-service actions
  // The service windows this dialog opens (by default the program's
  // ClassServiceHooks()).
  // The sign-in (by default the program's ServiceSignIn); true when
  // signed in, with what was entered and what the account gave.
  std::function<bool(TContestWin& window, TServiceSignIn& out)> SignIn;
  std::function<bool(TContestWin& window, TContest& contest, bool targetTest)> Migrate;
  std::function<void(bool test, int64_t classId, int64_t competitionId)> Reload;
  // The stored login's last competition id and account id for the server;
  // false when none is stored (or they are no numbers).
  std::function<bool(bool test, int64_t& competitionId, int64_t& accountId)> StoredLogin;

  // Claim (sign-in, then the lock) or, when the button reads "Drop", drop.
  void ButtonClaimClick();
  void DropCredentials();
  void RldBtnClick();
  // Starts the download, or while one runs stops it after the current entry.
  void DldBtnClick();
  void MigBtnClick();
  bool Downloading() const noexcept { return FDownloadCancel != nullptr; }
  // The folder the downloaded flights go to.
  QString DownloadFolder() const;

  // --- Reading for tests
  const TScoringScripts& Scripts() const noexcept { return *FScripts; }
  QTabWidget* Pages() const noexcept { return FPages; }
  QString EditedScriptFile() const noexcept { return FScriptFile; }

  void done(int result) override;

 Q_SIGNALS:
  // One entry of the download done (the button reads "Cancel (done/total)").
  void DownloadProgress(int done, int total);

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void BuildControls();
  void FormCreate();
  void RebuildScriptList();
  // The shared end of New, Clone and Import: the new last script selected.
  void ScriptAdded();
  QString EditorFile(const QString& fallback) const;
  bool OpenInEditor(QPlainTextEdit* memo, QString& file, const QString& fallback);

  TContest& FContest;
  TContestWin& FWindow;
  std::unique_ptr<TScoringScripts> FScripts;
  int FScriptIndex = -1;
  QString FLogoFile;
  bool FLogoDeleted = false;
  QString FScriptFile, FTotalFile;
  bool FReloadHooked = false;
  bool FHangOrPara = false;
  // Set while a download runs; the job stops after the entry it is on once
  // the flag is raised.
  std::shared_ptr<std::atomic<bool>> FDownloadCancel;
  // A claim or drop on a worker job; who.AccountId is the account (claim)
  // or the lock token (drop).
  void StartLockJob(bool claim, const TServiceSignIn& who);
  void LockJobDone(bool claim, bool success, const TServiceSignIn& who,
                   const std::shared_ptr<TClassInfoList>& classes);

  QTabWidget* FPages = nullptr;
  QWidget* FTabGeneral = nullptr;
  QWidget* FTabOptions = nullptr;
  QWidget* FTabStarts = nullptr;
  QWidget* FTabScript = nullptr;
  QWidget* FTabTotalScript = nullptr;
  QWidget* FTabNominal = nullptr;
  QLabel* FEditTitle = nullptr;
  QLabel* FEditSite = nullptr;
  QLabel* FLabelPeriod = nullptr;
  QLabel* FPeriodFrom = nullptr;
  QComboBox* FComboTimeZone = nullptr;
  QComboBox* FComboCountry = nullptr;
  QLabel* FLabelOwner = nullptr;
  QPushButton* FButtonClaim = nullptr;
  QPushButton* FDldBtn = nullptr;
  QLabel* FImageProgress = nullptr;
  QLabel* FLabelAltitude = nullptr;
  QLineEdit* FEditAltitude = nullptr;
  QLabel* FLogo = nullptr;
  QPlainTextEdit* FMemoPaths = nullptr;
  QCheckBox* FCheckStrictName = nullptr;
  QCheckBox* FCheckNeedLegs = nullptr;
  QCheckBox* FCheckAutoPublish = nullptr;
  QSpinBox* FSpinPublish = nullptr;
  QCheckBox* FCheckTaskFromIGC = nullptr;
  QCheckBox* FCheckSubmitToRL = nullptr;
  QLabel* FEnlLabel = nullptr;
  QComboBox* FComboEngine = nullptr;
  QCheckBox* FCheckFixes = nullptr;
  QCheckBox* FCheckPublishAll = nullptr;
  TFrmStartPoints* FFrmStarts = nullptr;
  QComboBox* FComboScripts = nullptr;
  QPlainTextEdit* FMemoScript = nullptr;
  QPushButton* FBtnDelScr = nullptr;
  QPlainTextEdit* FMemoTotal = nullptr;
  TFrameCnWarning* FFrameWarning = nullptr;
  TFrameExAirspace* FFrmExAirspace = nullptr;
  QLineEdit* FEditNominalLaunch = nullptr;
  QLineEdit* FEditNominalDistance = nullptr;
  QLineEdit* FEditMinimumDistance = nullptr;
  QLineEdit* FEditNominalGoal = nullptr;
  QLineEdit* FEditNominalTime = nullptr;
  QLineEdit* FEditScoreBackTime = nullptr;
  QLineEdit* FEditFTVFactor = nullptr;
};

// Opens the dialog for the class over the window; true after OK.
bool RunContestPropDlg(TContestWin& window, TContest& contest);
