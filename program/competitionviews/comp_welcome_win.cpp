/*
 * Runs the sign-in and download dialog for Ridgepost competitions. It signs in a cloud account,
 * lists that account's competitions, downloads the chosen one with its classes, locks a class,
 * saves the competition file and hands the result to the hooks in WelcomeHooks. A stacked widget
 * holds the login (0), competition (1) and class (2) pages, and the one main button acts according
 * to the current page. Every network step runs on its own thread through RunJob; the thread writes
 * into a shared result struct and its done part runs on the main thread. FMode decides what
 * follows each step: sign-in accepts after login, open and reload preselect remembered ids,
 * migrate matches by name and dates, and pick-class skips the network and only picks from the
 * caller's list.
 */
#include "competitionviews/comp_welcome_win.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QSettings>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "binding/json_arrays.h"
#include "binding/json_records.h"
#include "binding/rpost.h"
#include "competition/data_utils.h"
#include "competition/rp_service.h"
#include "core/call_queue.h"
#include "core/cloud_sign_in.h"
#include "core/cthread.h"
#include "core/log_writer.h"
#include "core/number_utils.h"
#include "core/rp_login.h"
#include "core/save_file.h"
#include "core/update_check.h"
#include "core/url_container.h"
#include "widgets/control_helpers.h"
#include "widgets/main_window.h"

namespace {

// Every job step in this file appends its progress and failures to this log through LogValues.
const QString kLog = QStringLiteral("rp2.log");

// Uses the dialog's class name as the translation context, so free helpers and members look up
// their texts in the same context.
QString Tr(const char* text) { return QCoreApplication::translate("TCompWelcomeWin", text); }

// The label only looks like a link. Its clicks arrive only if the caller installs this dialog as
// its event filter, which the logout and go-back labels do.
QLabel* LinkLabel(const QString& text, const char* name, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  QFont font = label->font();
  font.setUnderline(true);
  label->setFont(font);
  label->setCursor(Qt::PointingHandCursor);
  return label;
}

// A decimal 64-bit id, or nullopt.
std::optional<int64_t> IdOf(const QString& text) {
  // The text is trimmed first, so " 42 " gives 42. Text that is not a whole decimal number gives
  // nullopt, and then no remembered id is preselected.
  bool ok = false;
  const qlonglong id = text.trimmed().toLongLong(&ok);
  return ok ? std::optional<int64_t>(id) : std::nullopt;
}

}  // namespace

// A function-local static, so one hooks object is shared by every dialog and built on first use.
// ClassLocked reads Migrate and OpenFetched from it at the moment a class has been locked.
TWelcomeHooks& WelcomeHooks() noexcept {
  static TWelcomeHooks hooks;
  return hooks;
}

// Each constructor sets FMode before calling FormCreate, because FormCreate chooses the first page
// and the auto-login from it.
TCompWelcomeWin::TCompWelcomeWin(QWidget* owner, uint8_t mode) : QDialog(owner), FMode(mode) { FormCreate(); }

// The two ids are used later to preselect the competition in Login and the class in PickContest,
// and both steps then go on without user input.
TCompWelcomeWin::TCompWelcomeWin(QWidget* owner, int64_t competitionId, int64_t classId)
    : QDialog(owner), FMode(kModeReload), FReloadCompetitionId(competitionId), FReloadClassId(classId) {
  FormCreate();
}

// Only a pointer to the caller's list is kept, so that list must outlive the dialog.
TCompWelcomeWin::TCompWelcomeWin(QWidget* owner, const QString& displayName, const TClassInfoList& classes)
    : QDialog(owner), FMode(kModePickClass), FCompetitionName(displayName), FCallerClasses(&classes) {
  FormCreate();
}

// FTest is set in the initializer list so that FormCreate loads the saved login for the matching
// server.
TCompWelcomeWin::TCompWelcomeWin(QWidget* owner, const QString& competitionName, const QString& className,
                                 double startDate, double endDate, bool test)
    : QDialog(owner),
      FMode(kModeMigrate),
      FTest(test),
      FCompetitionName(competitionName),
      FClassName(className),
      FStartDate(startDate),
      FEndDate(endDate) {
  FormCreate();
  // The checkbox is fixed to the server given here. SetTestMode is also called directly, because
  // setChecked emits toggled only when the state actually changes.
  FCheckBoxTest->setChecked(test);
  FCheckBoxTest->setEnabled(false);
  SetTestMode(test);
  setWindowTitle(test ? Tr("Migrate competition to Ridgepost test server")
                      : Tr("Migrate competition to Ridgepost production server"));
}

TCompWelcomeWin::~TCompWelcomeWin() = default;

// Object names are set on the widgets, and eventFilter finds the logout label by its name. The
// pages are added in the order login, competition, class, and ButtonLoginClick, LabelErrorsClick
// and the Show...Page methods rely on those indices.
void TCompWelcomeWin::Build() {
  setObjectName(QStringLiteral("TCompWelcomeWin"));
  setWindowTitle(Tr("Welcome to Ridgepost"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  auto* layout = new QVBoxLayout(this);
  FLogo = new QLabel(this);
  FLogo->setObjectName(QStringLiteral("ImageRPLogo"));
  FLogo->setAlignment(Qt::AlignCenter);
  FLogo->setText(QStringLiteral("Ridgepost"));
  QFont big = FLogo->font();
  big.setPointSize(big.pointSize() * 2);
  big.setBold(true);
  FLogo->setFont(big);
  layout->addWidget(FLogo);
  FPanelTest = new QWidget(this);
  FPanelTest->setObjectName(QStringLiteral("PanelTest"));
  auto* testLayout = new QVBoxLayout(FPanelTest);
  auto* testText = new QLabel(Tr("Warning: you are in Ridgepost Test Mode. It behaves exactly the same as the live "
                                 "Ridgepost except a) Uploads are ignored and b) you always receive the same flight "
                                 "for download"),
                              FPanelTest);
  testText->setObjectName(QStringLiteral("LabelTest"));
  testText->setWordWrap(true);
  testLayout->addWidget(testText);
  FPanelTest->hide();
  layout->addWidget(FPanelTest);
  FPanelTop = new QWidget(this);
  FPanelTop->setObjectName(QStringLiteral("PanelTop"));
  auto* topLayout = new QHBoxLayout(FPanelTop);
  FCheckBoxTest = new QCheckBox(Tr("Test Ridgepost"), FPanelTop);
  FCheckBoxTest->setObjectName(QStringLiteral("CheckBoxTest"));
  topLayout->addWidget(FCheckBoxTest);
  FPanelTop->hide();
  layout->addWidget(FPanelTop);
  // Ticking the checkbox switches the client between the test and production servers and shows or
  // hides the test warning.
  connect(FCheckBoxTest, &QCheckBox::toggled, this, [this](bool on) { SetTestMode(on); });

  FPages = new QStackedWidget(this);
  FPages->setObjectName(QStringLiteral("PageControl"));
  auto* login = new QWidget(FPages);
  login->setObjectName(QStringLiteral("PageLogin"));
  auto* loginLayout = new QVBoxLayout(login);
  auto* email = new QLabel(Tr("Email"), login);
  email->setObjectName(QStringLiteral("LabelEmail"));
  FEditEmail = new QLineEdit(login);
  FEditEmail->setObjectName(QStringLiteral("EditEmail"));
  auto* password = new QLabel(Tr("Password"), login);
  password->setObjectName(QStringLiteral("LabelPassword"));
  FEditPassword = new QLineEdit(login);
  FEditPassword->setObjectName(QStringLiteral("EditPassword"));
  FEditPassword->setEchoMode(QLineEdit::Password);
  for (QWidget* w : {static_cast<QWidget*>(email), static_cast<QWidget*>(FEditEmail), static_cast<QWidget*>(password),
                     static_cast<QWidget*>(FEditPassword)})
    loginLayout->addWidget(w);
  loginLayout->addStretch();
  // These filters let Enter in either field start the login; see eventFilter.
  FEditEmail->installEventFilter(this);
  FEditPassword->installEventFilter(this);

  auto* contest = new QWidget(FPages);
  contest->setObjectName(QStringLiteral("PagePickContest"));
  auto* contestLayout = new QVBoxLayout(contest);
  FLabelWelcome = new QLabel(contest);
  FLabelWelcome->setObjectName(QStringLiteral("LabelWelcome"));
  auto* notUser = new QHBoxLayout;
  FLabelNotUser = new QLabel(contest);
  FLabelNotUser->setObjectName(QStringLiteral("LabelNotUser"));
  QLabel* logout = LinkLabel(Tr("Log out"), "LabelLogout", contest);
  // No member keeps this label, so eventFilter recognises it by its object name "LabelLogout".
  logout->installEventFilter(this);
  notUser->addWidget(FLabelNotUser);
  notUser->addWidget(logout);
  notUser->addStretch();
  FComboContests = new QComboBox(contest);
  FComboContests->setObjectName(QStringLiteral("ComboContests"));
  // activated fires only when the user makes a choice. In migrate mode a competition whose name or
  // dates differ is accepted in the combo but flagged at once.
  connect(FComboContests, &QComboBox::activated, this, [this](int index) {
    if (FMode == kModeMigrate && !IsMigrationCandidate(index))
      ShowError(Tr("No suitable competition for migration found."), false);
  });
  contestLayout->addWidget(FLabelWelcome);
  contestLayout->addLayout(notUser);
  contestLayout->addWidget(FComboContests);
  contestLayout->addStretch();

  auto* classes = new QWidget(FPages);
  classes->setObjectName(QStringLiteral("PagePickClass"));
  auto* classLayout = new QVBoxLayout(classes);
  FLabelPickClass = new QLabel(classes);
  FLabelPickClass->setObjectName(QStringLiteral("LabelPickClass"));
  auto* wrong = new QHBoxLayout;
  FLabelWrongComp = new QLabel(classes);
  FLabelWrongComp->setObjectName(QStringLiteral("LabelWrongComp"));
  FLabelGoBack = LinkLabel(Tr("Go back"), "LabelGoBack", classes);
  FLabelGoBack->installEventFilter(this);
  wrong->addWidget(FLabelWrongComp);
  wrong->addWidget(FLabelGoBack);
  wrong->addStretch();
  FComboClasses = new QComboBox(classes);
  FComboClasses->setObjectName(QStringLiteral("ComboClasses"));
  classLayout->addWidget(FLabelPickClass);
  classLayout->addLayout(wrong);
  classLayout->addWidget(FComboClasses);
  classLayout->addStretch();
  FPages->addWidget(login);
  FPages->addWidget(contest);
  FPages->addWidget(classes);
  layout->addWidget(FPages);

  auto* buttons = new QWidget(this);
  buttons->setObjectName(QStringLiteral("PanelButtons"));
  auto* buttonLayout = new QHBoxLayout(buttons);
  FButtonLogin = new QPushButton(Tr("Login"), buttons);
  FButtonLogin->setObjectName(QStringLiteral("ButtonLogin"));
  FButtonLogin->setDefault(true);
  connect(FButtonLogin, &QPushButton::clicked, this, [this] { ButtonLoginClick(); });
  FImageProgress = new QLabel(buttons);
  FImageProgress->setObjectName(QStringLiteral("ImageProgress"));
  FImageProgress->setFixedSize(20, 20);
  FLabelErrors = new QLabel(buttons);
  FLabelErrors->setObjectName(QStringLiteral("LabelErrors"));
  FLabelErrors->setWordWrap(true);
  // Lets a click on the message line open the URL that belongs to the error shown, when that error
  // is a link.
  FLabelErrors->installEventFilter(this);
  buttonLayout->addWidget(FButtonLogin);
  buttonLayout->addWidget(FImageProgress);
  buttonLayout->addWidget(FLabelErrors, 1);
  layout->addWidget(buttons);
  resize(420, 330);
}

// If no settings store was given, the main window's store is used. Pick-class mode never shows the
// login page and hides the go-back link, because the class list comes from the caller.
void TCompWelcomeWin::FormCreate() {
  Build();
  FClient = std::shared_ptr<TCCompRPost>(TRPService::MakeClient(false));
  if (!Store) Store = MainWindow().SettingsStore();
  if (FMode == kModePickClass) {
    ShowClassPage();
    FLabelWrongComp->hide();
    FLabelGoBack->hide();
    return;
  }
  ShowLoginPage();
  if (!Store) return;
  TRPLogin login;
  // Saved Ridgepost credentials fill the fields. The login itself is deferred to showEvent, and
  // sign-in mode never logs in automatically.
  if (LoadRPLogin(*Store, FTest, login)) {
    FEditEmail->setText(login.User);
    FEditPassword->setText(login.Password);
    FLastCompetitionId = login.LastComp;
    FLastClassId = login.LastClass;
    // Started once the creator chose the server and the window shows.
    FAutoLogin = FMode != kModeSignIn;
  } else {
    const TCloudSignIn cloud = ReadCloudSignIn(*Store);
    FLastCompetitionId = login.LastComp;
    FLastClassId = login.LastClass;
    // Cloud credentials are used only when both the email and the password are present.
    if (!cloud.Email.isEmpty() && !cloud.Password.isEmpty()) {
      FEditEmail->setText(cloud.Email);
      FEditPassword->setText(cloud.Password);
    }
  }
}

// Show events repeat after the window is hidden or minimised, so FStarted makes sure the automatic
// login runs only once.
void TCompWelcomeWin::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (FStarted) return;
  FStarted = true;
  if (FAutoLogin) Login();
}

// Must be called before the dialog is shown, because clearing FAutoLogin only takes effect in
// showEvent. The height shrinks by the logo height plus 30, with a floor of 120. For example,
// height 330 with a 40-pixel logo gives 330 - 70 = 260.
void TCompWelcomeWin::PrepareCloudSignIn() {
  setWindowTitle(Tr("Please sign in again with Volantis Cloud"));
  const int shrink = FLogo->sizeHint().height() + 30;
  FLogo->hide();
  FCheckBoxTest->hide();
  FPanelTop->hide();
  FEditEmail->clear();
  FEditPassword->clear();
  FAutoLogin = false;
  resize(width(), std::max(120, height() - shrink));
}

void TCompWelcomeWin::SetTestMode(bool on) {
  FTest = on;
  // The guard covers a call made before FormCreate has created the client.
  if (FClient) FClient->SetTest(on);
  FPanelTest->setVisible(on);
}

// --- Pages and the message line

int TCompWelcomeWin::PageIndex() const { return FPages->currentIndex(); }

QString TCompWelcomeWin::ErrorText() const { return FLabelErrors->text(); }

// Clearing FErrorLink makes later clicks on the message line do nothing.
void TCompWelcomeWin::ClearError() {
  FLabelErrors->clear();
  QFont font = FLabelErrors->font();
  font.setUnderline(false);
  FLabelErrors->setFont(font);
  FLabelErrors->unsetCursor();
  FErrorLink = false;
}

// With link set, the text gets link styling, and LabelErrorsClick then picks a URL according to
// the current page.
void TCompWelcomeWin::ShowError(const QString& text, bool link) {
  ClearError();
  FLabelErrors->setText(text);
  if (!link) return;
  QFont font = FLabelErrors->font();
  font.setUnderline(true);
  FLabelErrors->setFont(font);
  FLabelErrors->setCursor(Qt::PointingHandCursor);
  FErrorLink = true;
}

void TCompWelcomeWin::ShowLoginPage() {
  ClearError();
  FPages->setCurrentIndex(0);
  FButtonLogin->setText(Tr("Login"));
  FPanelTop->setVisible(true);
  FCheckBoxTest->setVisible(true);
  // In migrate mode the server was fixed by the constructor, so the checkbox stays disabled.
  FCheckBoxTest->setEnabled(FMode != kModeMigrate);
}

void TCompWelcomeWin::ShowContestPage() {
  ClearError();
  FPanelTop->setVisible(false);
  FLabelWelcome->setText(Tr("Welcome %1 %2, pick your competition!").arg(FFirstName, FLastName));
  FLabelNotUser->setText(Tr("Not %1?").arg(FFirstName));
  FComboContests->clear();
  for (const TCompItem& c : FContests)
    FComboContests->addItem(c.Archived ? c.Name + QStringLiteral(" (") + Tr("archived") + u')' : c.Name);
  // The first competition is preselected, or none (-1) if the list is empty.
  FComboContests->setCurrentIndex(FContests.empty() ? -1 : 0);
  FButtonLogin->setText(FMode == kModeMigrate ? Tr("Select") : Tr("Download"));
  FPages->setCurrentIndex(1);
}

void TCompWelcomeWin::ShowClassPage() {
  ClearError();
  FPanelTest->setVisible(FTest);
  FLabelPickClass->setText(Tr("%1: pick a class").arg(FCompetitionName));
  FLabelWrongComp->setText(Tr("Wrong competition?"));
  FComboClasses->clear();
  for (const auto& info : Classes()) FComboClasses->addItem(info->GetName());
  FComboClasses->setCurrentIndex(Classes().empty() ? -1 : 0);
  // If there is exactly one class and the mode is not migrate, the class is picked at once and the
  // class page is never made current.
  if (Classes().size() == 1 && FMode != kModeMigrate) {
    PickClass();
    return;
  }
  FButtonLogin->setText(FMode == kModeMigrate ? Tr("Migrate class") : Tr("Open"));
  FPages->setCurrentIndex(2);
}

// Enter in a login field is consumed even while the button is disabled during a job, so a second
// login cannot start on top of the first. Mouse releases are passed on after they are handled.
bool TCompWelcomeWin::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::KeyPress && (watched == FEditEmail || watched == FEditPassword)) {
    const auto* key = static_cast<QKeyEvent*>(e);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      if (FButtonLogin->isEnabled()) Login();
      return true;
    }
  }
  if (e->type() == QEvent::MouseButtonRelease) {
    if (watched == FLabelErrors) {
      LabelErrorsClick();
    } else if (watched->objectName() == QLatin1String("LabelLogout") || watched == FLabelGoBack) {
      ShowLoginPage();
    }
  }
  return QDialog::eventFilter(watched, e);
}

// On page 0, FLoginRedirect chooses between the login-redirect URL and the new-competition URL. On
// page 1, FOutdatedNotice chooses between the update URL and the edit-class URL, with the
// competition id put in place of "%d". Page 2 has no URL. The OpenUrl callback, when set, replaces
// the desktop handler.
void TCompWelcomeWin::LabelErrorsClick() {
  if (!FErrorLink) return;
  QString url;
  const TUrlContainer urls;
  if (FPages->currentIndex() == 0) {
    if (FLoginRedirect)
      url = urls.GetValue(FTest ? QStringLiteral("TEST_RIDGEPOST_LOGIN_REDIRECT") : QStringLiteral("RIDGEPOST_LOGIN_REDIRECT"));
    else
      url = urls.GetValue(FTest ? QStringLiteral("TEST_RIDGEPOST_NEW_COMPETITION_REDIRECT")
                                : QStringLiteral("RIDGEPOST_NEW_COMPETITION_REDIRECT"));
  } else if (FPages->currentIndex() == 1) {
    url = FOutdatedNotice ? urls.GetValue(QStringLiteral("RIDGEPOST_OUTDATED_REDIRECT"))
                          : urls.GetValue(FTest ? QStringLiteral("TESTRIDGEPOST_EDIT_CLASS")
                                                : QStringLiteral("RIDGEPOST_EDIT_CLASS"))
                                .replace(QStringLiteral("%d"), QString::number(FCompetitionId));
  }
  if (url.isEmpty()) return;
  if (OpenUrl)
    OpenUrl(url);
  else
    QDesktopServices::openUrl(QUrl(url));
}

// Any index other than 0 or 1 leads to PickClass.
void TCompWelcomeWin::ButtonLoginClick() {
  switch (FPages->currentIndex()) {
    case 0:
      Login();
      break;
    case 1:
      PickContest();
      break;
    default:
      PickClass();
  }
}

// --- Jobs

void TCompWelcomeWin::StartBusy(const QList<QWidget*>& controls) { StartLoadingAnimation(FImageProgress, controls, true); }

void TCompWelcomeWin::StopBusy(const QList<QWidget*>& controls) { StopLoadingAnimation(FImageProgress, controls); }

// FJobs counts the jobs that are still running. An exception from the job is logged and done still
// runs. The QPointer drops done if the dialog was deleted meanwhile. If there is no main-thread
// call queue, done is not run.
void TCompWelcomeWin::RunJob(std::function<void()> job, std::function<void()> done) {
  ++FJobs;
  QPointer<TCompWelcomeWin> self(this);
  TCThread* thread = TCThread::CreateAnonymousThread([job = std::move(job), done = std::move(done), self]() mutable {
    try {
      job();
    } catch (const std::exception& e) {
      LogValues(kLog, QStringLiteral("Welcome job EXCEPTION"), {QString::fromUtf8(e.what())});
    }
    TCallQueue* main = MainThreadCalls();
    if (!main) return;
    main->Post([self = std::move(self), done = std::move(done)] {
      // The window may have been closed while the job ran.
      if (!self) return;
      --self->FJobs;
      done();
    });
  });
  thread->start();
}

void TCompWelcomeWin::Login() {
  ClearError();
  FContests.clear();
  FClasses.clear();
  FComboContests->clear();
  FComboClasses->clear();
  StartBusy({FButtonLogin, FCheckBoxTest});
  // The worker thread writes this struct and the main-thread done part reads it after the post, so
  // the two never touch it at the same time.
  struct TResult {
    bool SignedIn = false, Listed = false;
    int32_t Code = 0;
    QString AccountId, First, Last;
    std::vector<TCompItem> Contests;
  };
  auto r = std::make_shared<TResult>();
  const QString user = FEditEmail->text(), password = FEditPassword->text();
  const std::shared_ptr<TCCompRPost> client = FClient;
  // The job captures copies of the credentials and the client but not this, so the worker thread
  // never touches the dialog's widgets or fields.
  RunJob(
      [r, user, password, client] {
        QString errors;
        // If sign-in fails, SignedIn stays false, and done shows "Wrong username or password".
        if (!LoginCloudAccount(user, password, true, errors, r->Code, r->Last, r->First, r->AccountId, true)) return;
        r->SignedIn = true;
        LogValues(kLog, QStringLiteral("GetContests"), {r->AccountId});
        TCJsonArray array;
        r->Listed = client->GetContests(r->AccountId, &array, r->Code, errors);
        if (!r->Listed) {
          LogValues(kLog, QStringLiteral("GetContests failed"), {errors, QString::number(r->Code)});
          return;
        }
        // Entries for which GetCompInfo returns nothing are skipped.
        for (int32_t i = 0; i < array.GetSize(); ++i)
          if (const std::unique_ptr<TCJCompInfo> info = array.GetCompInfo(i))
            r->Contests.push_back(
                {info->GetId(), info->GetName(), info->GetStartDate(), info->GetEndDate(), info->GetArchived()});
      },
      [this, r, user, password] {
        FLoginRedirect = false;
        StopBusy({FButtonLogin, FCheckBoxTest});
        if (r->SignedIn) {
          FUser = user;
          FPassword = password;
          FAccountId = r->AccountId;
          FFirstName = r->First;
          FLastName = r->Last;
          // Credentials are saved only after a successful sign-in. The competition and class
          // fields are left blank here; PickContest and PickClass fill them in later.
          if (Store) SaveRPLogin(*Store, user, password, QString(), FTest, r->AccountId, QString());
        }
        FContests = std::move(r->Contests);
        // An empty list is explained by the first reason that fits: not signed in, listed but
        // empty (link to create a competition), code 403 or 400 (link to log in, which sets
        // FLoginRedirect), or any other code. For example, code 500 gives "Could not get contests
        // (500)".
        if (FMode == kModeSignIn && r->SignedIn) {
          accept();
        } else if (FContests.empty()) {
          if (!r->SignedIn) {
            ShowError(Tr("Wrong username or password"), false);
          } else if (r->Listed) {
            ShowError(Tr("Please create a competition first (click here)"), true);
          } else if (r->Code == 403 || r->Code == 400) {
            ShowError(Tr("Please login to Ridgepost (click here)"), true);
            FLoginRedirect = true;
          } else {
            ShowError(Tr("Could not get contests (%d)").replace(QStringLiteral("%d"), QString::number(r->Code)), false);
          }
        } else if (FMode == kModeOpen) {
          ShowContestPage();
          // The remembered competition is preselected; if none matches, the first entry stays
          // selected.
          if (const auto id = IdOf(FLastCompetitionId))
            for (size_t i = 0; i < FContests.size(); ++i)
              if (FContests[i].Id == *id) FComboContests->setCurrentIndex(static_cast<int>(i));
        } else if (FMode == kModeReload) {
          ShowContestPage();
          // If the reload id is not found, index 0 from ShowContestPage remains, so the first
          // competition is downloaded.
          for (size_t i = 0; i < FContests.size(); ++i)
            if (FContests[i].Id == FReloadCompetitionId) FComboContests->setCurrentIndex(static_cast<int>(i));
          PickContest();
        } else if (FMode == kModeMigrate) {
          // The first competition that passes IsMigrationCandidate is chosen; if none does, the
          // combo stays empty and an error is shown.
          ShowContestPage();
          FComboContests->setCurrentIndex(-1);
          for (size_t i = 0; i < FContests.size(); ++i)
            if (IsMigrationCandidate(static_cast<int>(i))) {
              FComboContests->setCurrentIndex(static_cast<int>(i));
              break;
            }
          if (FComboContests->currentIndex() < 0) ShowError(Tr("No suitable competition for migration found."), false);
        }
      });
}

// Outside migrate mode, and for an index out of range, the result is false. A candidate needs
// FloatEqual start and end dates and a name that matches ignoring case.
bool TCompWelcomeWin::IsMigrationCandidate(int index) const {
  if (FMode != kModeMigrate || index < 0 || index >= static_cast<int>(FContests.size())) return false;
  const TCompItem& c = FContests[static_cast<size_t>(index)];
  return FloatEqual(c.StartDate, FStartDate) && FloatEqual(c.EndDate, FEndDate) &&
         c.Name.compare(FCompetitionName, Qt::CaseInsensitive) == 0;
}

void TCompWelcomeWin::PickContest() {
  ClearError();
  FClasses.clear();
  const int index = FComboContests->currentIndex();
  if (index < 0 || index >= static_cast<int>(FContests.size())) return;
  // A copy, not a reference, because the job captures it by value while FContests may be replaced.
  const TCompItem chosen = FContests[static_cast<size_t>(index)];
  FCompetitionName = chosen.Name;
  FCompetitionId = chosen.Id;
  // The competition id is saved before the download, so it is remembered even if the download
  // fails.
  if (Store) SaveRPLogin(*Store, FUser, FPassword, QString::number(FCompetitionId), FTest, FAccountId, QString());
  StartBusy({FButtonLogin, FComboContests});
  struct TResult {
    bool Hello = false, VersionOk = false, Downloaded = false;
    int32_t Code = 0;
    QByteArray Container;
    TClassInfoList Classes;
  };
  auto r = std::make_shared<TResult>();
  const std::shared_ptr<TCCompRPost> client = FClient;
  const QString accountId = FAccountId;
  const bool test = FTest;
  RunJob(
      [r, client, chosen, accountId] {
        QString errors;
        const QString id = QString::number(chosen.Id);
        LogValues(kLog, QStringLiteral("Hello"), {id, accountId});
        r->Hello = client->Hello(id, accountId, r->Code, errors);
        if (!r->Hello) {
          LogValues(kLog, QStringLiteral("Hello failed"), {errors, QString::number(r->Code)});
          return;
        }
        // An unreadable minimum counts as newer than this program.
        const std::optional<double> minimum = UpdateVersionNumber(client->GetVolantisVersion());
        r->VersionOk = minimum && *UpdateVersionNumber(QString::fromLatin1(kOwnUpdateVersion)) >= *minimum;
        if (!r->VersionOk) {
          if (minimum) LogValues(kLog, QStringLiteral("Volantis outdated"), {errors, QString::number(r->Code)});
          return;
        }
        LogValues(kLog, QStringLiteral("GetContest"), {id});
        r->Downloaded =
            TRPDBUtil::DownloadContest(*client, r->Container, true, errors, r->Code, chosen.Archived, true);
        if (!r->Downloaded) {
          LogValues(kLog, QStringLiteral("GetContest failed"), {errors, QString::number(r->Code)});
          return;
        }
        TCJsonArray array;
        // If GetClasses fails, the class list stays empty and done treats that like a download
        // failure.
        if (client->GetClasses(&array)) TRPService::JaClasses2LClasses(array, r->Classes);
      },
      [this, r, test] {
        (void)test;
        FOutdatedNotice = false;
        StopBusy({FButtonLogin, FComboContests});
        // FContainer keeps the downloaded bytes for ClassLocked, which writes them to disk after
        // the lock.
        FContainer = std::move(r->Container);
        FClasses = std::move(r->Classes);
        // An empty class list is explained in this order: program too old (update link),
        // downloaded but without classes (link to create a class), otherwise the failure code.
        if (FClasses.empty()) {
          if (r->Hello && !r->VersionOk) {
            FOutdatedNotice = true;
            ShowError(Tr("You are using an outdated Volantis version. Please update."), true);
          } else if (r->Hello && r->Downloaded) {
            ShowError(Tr("Please create a class first (click here)"), true);
          } else {
            ShowError(Tr("Could not load competition (%d)").replace(QStringLiteral("%d"), QString::number(r->Code)),
                      false);
          }
          return;
        }
        // One class opens at once (except in mode 4): the page is skipped.
        const bool single = FClasses.size() == 1 && FMode != kModeMigrate;
        if (!single && FMode == kModeReload) {
          ShowClassPage();
          for (size_t i = 0; i < FClasses.size(); ++i)
            if (FClasses[i]->GetID() == FReloadClassId) FComboClasses->setCurrentIndex(static_cast<int>(i));
          PickClass();
          return;
        }
        ShowClassPage();
        if (single) return;
        // The remembered class is preselected, and the last matching entry wins.
        if (FMode == kModeOpen) {
          if (const auto id = IdOf(FLastClassId))
            for (size_t i = 0; i < FClasses.size(); ++i)
              if (FClasses[i]->GetID() == *id) FComboClasses->setCurrentIndex(static_cast<int>(i));
        } else if (FMode == kModeMigrate) {
          // The class is matched by name, ignoring case; with no match the combo stays empty and
          // an error is shown.
          FComboClasses->setCurrentIndex(-1);
          for (size_t i = 0; i < FClasses.size(); ++i)
            if (FClasses[i]->GetName().compare(FClassName, Qt::CaseInsensitive) == 0) {
              FComboClasses->setCurrentIndex(static_cast<int>(i));
              break;
            }
          if (FComboClasses->currentIndex() < 0) ShowError(Tr("No suitable class for migration found."), false);
        }
      });
}

void TCompWelcomeWin::PickClass() {
  ClearError();
  const int index = FComboClasses->currentIndex();
  if (index < 0 || index >= static_cast<int>(Classes().size())) return;
  FClassId = Classes()[static_cast<size_t>(index)]->GetID();
  // Pick-class mode needs no network: the chosen id is the whole result.
  if (FMode == kModePickClass) {
    accept();
    return;
  }
  StartBusy({FButtonLogin, FComboClasses});
  // The class id is saved before the lock, alongside the competition id.
  if (Store)
    SaveRPLogin(*Store, FUser, FPassword, QString::number(FCompetitionId), FTest, FAccountId, QString::number(FClassId));
  // The worker thread writes this flag and done reads it after the post; the worker never touches
  // the dialog.
  auto locked = std::make_shared<bool>(false);
  const std::shared_ptr<TCCompRPost> client = FClient;
  const int64_t classId = FClassId;
  RunJob(
      [locked, client, classId] {
        LogValues(kLog, QStringLiteral("Lock class"), {QString::number(classId)});
        QString errors;
        int32_t code = 0;
        *locked = client->LockClass(classId, code, errors);
        if (!*locked) LogValues(kLog, QStringLiteral("Lock failed"), {errors, QString::number(code)});
      },
      [this, locked] { ClassLocked(*locked); });
}

void TCompWelcomeWin::ClassLocked(bool locked) {
  // The animation stops however this ends (unless the window went).
  struct TStop {
    // Its destructor stops the busy animation on every return below. The QPointer skips that step
    // if a hook or message box deleted the window.
    QPointer<TCompWelcomeWin> Win;
    ~TStop() {
      if (Win) Win->StopBusy({Win->FButtonLogin, Win->FComboClasses});
    }
  } stop{this};
  const QString path = ContestContainerPath(FCompetitionName, FTest);
  if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
    ShowError(Tr("The folder %1 could not be made.").arg(QFileInfo(path).absolutePath()), false);
    return;
  }
  // The upload versions are written into a copy, so FContainer stays as downloaded if this step
  // runs again.
  QByteArray container = FContainer;
  TRPService::WriteUploadVersions(FClasses, container, FTest, FClassId);
  QSaveFile file(path);
  // QSaveFile replaces the target only on commit. A short write or a failed commit cancels it, so
  // an older file at that path is left unchanged.
  if (!file.open(QIODevice::WriteOnly) || file.write(container) != container.size() || !CommitWhole(file)) {
    LogValues(kLog, QStringLiteral("Competition not saved"), {path, file.errorString()});
    file.cancelWriting();
    ShowError(Tr("The competition could not be saved to %1.").arg(path), false);
    return;
  }
  TFetchedCompetition fetched;
  fetched.Path = path;
  fetched.ClassId = FClassId;
  fetched.CompetitionId = FCompetitionId;
  fetched.Locked = locked;
  fetched.Test = FTest;
  fetched.Reload = FMode == kModeReload;
  fetched.User = FUser;
  fetched.Password = FPassword;
  fetched.AccountId = FAccountId;
  fetched.FirstName = FFirstName;
  fetched.LastName = FLastName;
  // Only a pointer to FClasses is handed on, so it is valid only while this dialog exists.
  fetched.Classes = &FClasses;
  QPointer<TCompWelcomeWin> self(this);
  // Migration requires the lock. The Tell callback replaces the message box when set. Without a
  // Migrate hook, or when it returns false, the dialog ends as Rejected.
  if (FMode == kModeMigrate) {
    bool migrated = false;
    if (!locked) {
      if (Tell)
        Tell(Tr("Lock failed"));
      else
        QMessageBox::warning(this, windowTitle(), Tr("Lock failed"));
    } else if (const auto migrate = WelcomeHooks().Migrate) {
      migrated = migrate(fetched);
    }
    if (!self) return;
    done(migrated ? QDialog::Accepted : QDialog::Rejected);
    return;
  }
  // In the other modes a failed lock does not stop the open; it is passed on as fetched.Locked.
  // The dialog is accepted when the hook opens the competition or when no hook is set. If the hook
  // returns false, the dialog stays open.
  const auto open = WelcomeHooks().OpenFetched;
  const bool opened = open ? open(fetched) : false;
  if (!self) return;
  if (opened || !open) accept();
}
