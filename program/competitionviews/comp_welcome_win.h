// The welcome window of the scoring service: it signs the user in with the
// cloud account, lists the user's competitions, downloads the chosen one,
// lists its classes, takes the chosen class's lock, writes the container to
// the competitions folder and hands it to the shell to open. The same window
// signs in only (mode 1), reloads a known competition and class (mode 2),
// picks a class of a local file (mode 3) and picks the target of a class
// migration (mode 4).
//
// Threads: sign-in, download and lock each run on an anonymous job; the job
// works on its own copies and the window's client (shared), and its result
// comes back by one queued call that does nothing once the window is gone.
#pragma once

#include <QDialog>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "competition/rp_db_util.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSettings;
class QStackedWidget;
class QWidget;
class TCCompRPost;

// A competition fetched by the welcome window, written to Path.
struct TFetchedCompetition {
  QString Path;
  int64_t ClassId = 0;
  int64_t CompetitionId = 0;
  bool Locked = false;  // the class lock was taken
  bool Test = false;
  bool Reload = false;  // mode 2: the open competition is replaced by a newer one
  QString User, Password, AccountId, FirstName, LastName;
  const TClassInfoList* Classes = nullptr;
};

// What the welcome window needs of the program; the shell installs them.
struct TWelcomeHooks {
  // Opens a fetched competition (modes 0 and 2), replacing the open one
  // after its save question; false when the user kept the open one.
  std::function<bool(const TFetchedCompetition&)> OpenFetched;
  // Migrates the open class into the fetched competition (mode 4); false
  // when it failed.
  std::function<bool(const TFetchedCompetition&)> Migrate;
};
TWelcomeHooks& WelcomeHooks() noexcept;

class TCompWelcomeWin final : public QDialog {
  Q_OBJECT
 public:
  enum : uint8_t { kModeOpen = 0, kModeSignIn = 1, kModeReload = 2, kModePickClass = 3, kModeMigrate = 4 };
  // Mode 0 (open a competition) or 1 (sign in only).
  TCompWelcomeWin(QWidget* owner, uint8_t mode);
  // Mode 2: reload that competition and class.
  TCompWelcomeWin(QWidget* owner, int64_t competitionId, int64_t classId);
  // Mode 3: a class of a local file; the caller keeps the list.
  TCompWelcomeWin(QWidget* owner, const QString& displayName, const TClassInfoList& classes);
  // Mode 4: the migration target of a local class (dates are day serials).
  TCompWelcomeWin(QWidget* owner, const QString& competitionName, const QString& className, double startDate,
                  double endDate, bool test);
  ~TCompWelcomeWin() override;

  void SetTestMode(bool on);
  bool TestMode() const noexcept { return FTest; }
  uint8_t Mode() const noexcept { return FMode; }
  // The weather account's sign-in: retitled, without logo and server choice,
  // both edits empty.
  void PrepareCloudSignIn();

  // --- Results after the modal run
  QString User() const { return FUser; }
  QString Password() const { return FPassword; }
  QString AccountId() const { return FAccountId; }
  QString FirstName() const { return FFirstName; }
  QString LastName() const { return FLastName; }
  int64_t ClassId() const noexcept { return FClassId; }
  int64_t CompetitionId() const noexcept { return FCompetitionId; }

  // --- The controls (tests)
  QString ErrorText() const;
  bool ErrorIsLink() const noexcept { return FErrorLink; }
  // 0 login, 1 competition, 2 class page.
  int PageIndex() const;
  QComboBox* Competitions() const noexcept { return FComboContests; }
  QComboBox* ClassList() const noexcept { return FComboClasses; }
  QLineEdit* Email() const noexcept { return FEditEmail; }
  QLineEdit* PasswordEdit() const noexcept { return FEditPassword; }
  // The button's action on the visible page.
  void ButtonLoginClick();
  // The message line's link, when it shows one.
  void LabelErrorsClick();
  // Jobs running now.
  int Jobs() const noexcept { return FJobs; }

  // The settings store of the stored login (none: MainWindow's).
  QSettings* Store = nullptr;
  // Opens a link (none: the desktop's browser).
  std::function<void(const QString& url)> OpenUrl;
  // Tells that the lock failed in mode 4 (none: a message box).
  std::function<void(const QString& text)> Tell;

 protected:
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  struct TCompItem {
    int64_t Id = -1;
    QString Name;
    double StartDate = -16384, EndDate = -16384;
    bool Archived = false;
  };
  void Build();
  void FormCreate();
  void ShowLoginPage();
  void ShowContestPage();
  void ShowClassPage();
  void ClearError();
  void ShowError(const QString& text, bool link);
  void Login();
  void PickContest();
  void PickClass();
  void ClassLocked(bool locked);
  bool IsMigrationCandidate(int index) const;
  void StartBusy(const QList<QWidget*>& controls);
  void StopBusy(const QList<QWidget*>& controls);
  // Runs job on an anonymous thread and done on the main thread afterwards,
  // unless the window is gone by then.
  void RunJob(std::function<void()> job, std::function<void()> done);
  const TClassInfoList& Classes() const { return FCallerClasses ? *FCallerClasses : FClasses; }

  uint8_t FMode = 0;
  bool FTest = false;
  bool FStarted = false;
  bool FAutoLogin = false;
  QString FUser, FPassword, FAccountId = QStringLiteral("-1");
  QString FLastClassId, FLastCompetitionId;
  QString FFirstName, FLastName;
  QString FCompetitionName, FClassName;
  double FStartDate = -16384, FEndDate = -16384;
  int64_t FCompetitionId = -1;
  int64_t FClassId = 0;
  int64_t FReloadCompetitionId = -1, FReloadClassId = 0;
  QByteArray FContainer;
  std::shared_ptr<TCCompRPost> FClient;
  std::vector<TCompItem> FContests;
  TClassInfoList FClasses;
  const TClassInfoList* FCallerClasses = nullptr;
  bool FOutdatedNotice = false;
  bool FLoginRedirect = false;
  bool FErrorLink = false;
  int FJobs = 0;

  QLabel* FLogo = nullptr;
  QWidget* FPanelTest = nullptr;
  QWidget* FPanelTop = nullptr;
  QCheckBox* FCheckBoxTest = nullptr;
  QStackedWidget* FPages = nullptr;
  QLineEdit* FEditEmail = nullptr;
  QLineEdit* FEditPassword = nullptr;
  QLabel* FLabelWelcome = nullptr;
  QLabel* FLabelNotUser = nullptr;
  QComboBox* FComboContests = nullptr;
  QLabel* FLabelPickClass = nullptr;
  QLabel* FLabelWrongComp = nullptr;
  QLabel* FLabelGoBack = nullptr;
  QComboBox* FComboClasses = nullptr;
  QPushButton* FButtonLogin = nullptr;
  QLabel* FImageProgress = nullptr;
  QLabel* FLabelErrors = nullptr;
};
