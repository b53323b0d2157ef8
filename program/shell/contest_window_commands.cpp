// The competition window in the main window: opening a container from the
// file opener, the hooks the competition commands use, and the idle pass
// that searches flights and publishes automatically.
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QTableView>
#include <QTimer>
#include <exception>

#include "binding/json_records.h"
#include "competition/contest.h"
#include "competition/class_migration.h"
#include "competition/contest_thread.h"
#include "competition/rp_service.h"
#include "competitionviews/comp_welcome_win.h"
#include "competitionviews/contest_win.h"
#include "core/cthread.h"
#include "core/log_writer.h"
#include "mapviews/wp_task_win.h"
#include "planning/route.h"
#include "planning/task.h"
#include "shell/contest_menu.h"
#include "shell/main_form.h"
#include "widgets/drag_formats.h"
#include "widgets/main_window.h"
#include "widgets/service_sign_in.h"

namespace {

// Returns null for a null subwindow and for any child that is not a competition window.
TContestWin* ContestChild(QMdiSubWindow* s) { return s ? qobject_cast<TContestWin*>(s->widget()) : nullptr; }

// Measures milliseconds from the first call, since the static timer starts then. This is
// IdleClock's default.
qint64 SteadyMs() {
  static QElapsedTimer clock;
  if (!clock.isValid()) clock.start();
  return clock.elapsed();
}

}  // namespace

// A test's RunWelcome replaces the modal run; either way the dialog's result code comes back.
int TContestCommands::Welcome(TCompWelcomeWin& window) { return RunWelcome ? RunWelcome(window) : window.exec(); }

// Besides the menu action, this fills the main form's welcome entry and the welcome window's open
// and migrate hooks. It also sets the service sign-in hook and the publishing sign-in hook, all
// routed through this object.
void TContestCommands::AddOpenCompetitionCommand(QMenu* file) {
  QAction* a = NewAction(file, QStringLiteral("ActionOpenCompetition"), tr("Open Competition"));
  a->setStatusTip(tr("Download a competition from Ridgepost and open it"));
  connect(a, &QAction::triggered, this, [this] { OpenCompetitionCommand(); });
  Main.Dialogs.CompetitionWelcome = [this] { OpenCompetitionCommand(); };
  WelcomeHooks().OpenFetched = [this](const TFetchedCompetition& f) { return OpenFetchedCompetition(f); };
  // Migration is false when no competition window is registered or it has no contest loaded;
  // otherwise it is MigrateClass's result on that contest.
  WelcomeHooks().Migrate = [](const TFetchedCompetition& f) {
    const TContestWin* w = ContestWin();
    return w && w->Contest() &&
           MigrateClass(*w->Contest(), f.Path, f.Test, f.User, f.Password, f.AccountId, f.ClassId,
                        f.CompetitionId);
  };
  // Sign-in runs a welcome window in sign-in mode, owned by the given widget or the main window. A
  // cancelled dialog returns false and leaves out untouched.
  ServiceSignInHook() = [this](QWidget* owner, bool cloudAccount, TServiceSignIn& out) {
    TCompWelcomeWin welcome(owner ? owner : Window(), TCompWelcomeWin::kModeSignIn);
    if (cloudAccount) welcome.PrepareCloudSignIn();
    if (Welcome(welcome) != QDialog::Accepted) return false;
    out = {welcome.User(), welcome.Password(), welcome.AccountId(), welcome.FirstName(), welcome.LastName()};
    return true;
  };
  // Publishing's sign-in reuses the service sign-in with no owner and no cloud account, keeping
  // only the user and the password.
  PublishHooks().SignIn = [](QString& user, QString& password) {
    TServiceSignIn in;
    if (!ServiceSignIn(nullptr, false, in)) return false;
    user = in.User;
    password = in.Password;
    return true;
  };
}

void TContestCommands::OpenCompetitionCommand() {
  // A refused save question (false) stops here, and no welcome window appears.
  if (TContestWin* open = ContestWin(); open && !open->QuerySaveBeforeReplace(false)) return;
  TCompWelcomeWin welcome(Window(), TCompWelcomeWin::kModeOpen);
  Welcome(welcome);
}

void TContestCommands::ReloadContestWindow(bool test, int64_t classId, int64_t competitionId) {
  // A newer version is online: Yes saves here and never uploads over it.
  if (TContestWin* open = ContestWin(); open && !open->QuerySaveBeforeReplace(true)) return;
  // Built with the competition and class ids, this welcome window fetches that class, in test mode
  // when asked.
  TCompWelcomeWin welcome(Window(), competitionId, classId);
  welcome.SetTestMode(test);
  Welcome(welcome);
}

bool TContestCommands::OpenFetchedCompetition(const TFetchedCompetition& f) {
  if (TContestWin* open = ContestWin()) {
    QPointer<TContestWin> old(open);
    open->CloseUnasked();
    // CloseUnasked can leave the window alive and visible; the QPointer tells that apart from a
    // window that deleted itself. In that case nothing opens.
    if (old && old->isVisible()) return false;
    if (old) {
      // Gone now, with its subwindow: the opener below must not find it.
      if (auto* sub = qobject_cast<QMdiSubWindow*>(old->parentWidget()))
        delete sub;
      else
        delete old.data();
    }
  }
  // A non-zero class id makes OpenCompetition skip the class question and its connection probe.
  // The worker is then started below with false instead.
  if (OpenCompetition(f.Path, f.ClassId) != TOpenResult::Opened) return false;
  TContestWin* w = ContestWin();
  if (!w) return false;
  // Without a class list the lock claim and the per-class upload versions are skipped; caption,
  // worker, recent file and boxes still update.
  if (f.Classes) {
    TRPDBUtil::UpdateClassLocks(TClassLockMode::Claim, f.Locked, f.AccountId, w, f.Test, *f.Classes, f.LastName,
                                f.FirstName, f.Password, f.User, f.ClassId);
    w->ApplyUploadVersions(*f.Classes);
  }
  w->UpdateCaption();
  if (Main.Environment().ScoringServiceLink) w->StartWorker(false);
  Main.AddRecentFile(f.Path);
  FillClasses();
  UpdateContestActions();
  return true;
}

// Matching compares absolute paths without regard to case. Each match is activated in turn, so
// with several matches the last one listed ends up active and is used.
TOpenResult TContestCommands::OpenCompetition(const QString& path, int64_t chosenClassId) {
  const QString absolute = QFileInfo(path).absoluteFilePath();
  TContestWin* shown = nullptr;
  for (QMdiSubWindow* s : FMdiArea->subWindowList())
    if (TContestWin* w = ContestChild(s);
        w && QFileInfo(w->Database()->FFileName).absoluteFilePath().compare(absolute, Qt::CaseInsensitive) == 0) {
      FMdiArea->setActiveSubWindow(s);
      shown = w;
    }
  TOpenResult result = shown ? TOpenResult::Opened : TOpenResult::Failed;
  if (!shown) {
    try {
      QFile file(path);
      QByteArray bytes;
      if (file.open(QIODevice::ReadOnly)) bytes = file.readAll();
      TClassInfoList classes;
      int64_t openId = -1;
      bool test = false;
      // ReadUploadVersions fills the class list, the id the container opens with and the test
      // flag. openId starts at −1 before that call.
      const bool listed = TRPService::ReadUploadVersions(classes, bytes, openId, test);
      // The caller's id wins. Several listed classes are put to the user, suggesting openId;
      // exactly one class gives its own id; otherwise openId stays. Example: classes {7, 9} with
      // no id asks, and {7} gives 7.
      int64_t classId = openId;
      if (chosenClassId != 0) {
        classId = chosenClassId;
      } else if (listed && classes.size() > 1) {
        QStringList names;
        for (const auto& c : classes) names << c->GetName();
        if (ChooseClass) {
          classId = ChooseClass(QFileInfo(path).completeBaseName(), names, openId);
        } else {
          // The welcome window's class page; closed: nothing opens.
          TCompWelcomeWin welcome(Window(), QFileInfo(path).completeBaseName(), classes);
          welcome.SetTestMode(test);
          // A cancelled class page gives 0, which below opens no window and shows no message.
          classId = Welcome(welcome) == QDialog::Accepted ? welcome.ClassId() : 0;
        }
      } else if (classes.size() == 1) {
        classId = classes.front()->GetID();
      }
      // Only bytes starting with one of the two ZIP archive signatures count as a container; an
      // unreadable file leaves bytes empty.
      const bool zip = bytes.startsWith("PK\x03\x04") || bytes.startsWith("PK\x05\x06");
      if (!file.isOpen() || !zip) {
        // Nothing to show: one line says what failed, no dialog.
        const QString reason = file.isOpen() ? tr("not a competition container") : file.errorString();
        Main.ShowStatus(tr("%1 could not be opened: %2").arg(QFileInfo(path).fileName(), reason));
      } else if (classId != 0) {
        // The window deletes itself when closed, and its hooks are wired before loading.
        // PublishHook replaces OnPublish only when set.
        auto* window = new TContestWin(FSettings);
        window->setAttribute(Qt::WA_DeleteOnClose);
        if (PublishHook) window->OnPublish = PublishHook;
        window->OnReload = [this](TContestWin& w) {
          // A window without a loaded contest reloads with class id 0.
          const int64_t classId = w.Contest() ? w.Contest()->Header.Id : 0;
          ReloadContestWindow(w.TestMode(), classId, w.Database()->FHeader.Id);
        };
        // New task templates from the service show in the task lists.
        window->OnTasksChanged = [this](TContestWin&) {
          for (TWpTaskWin* tasks : ChildrenOf<TWpTaskWin>(true)) tasks->RefreshTaskList();
        };
        // The refresh is queued with a zero-time single shot, so it runs after the close handling
        // has returned.
        window->OnClosed = [this](TContestWin&) { QTimer::singleShot(0, this, [this] { UpdateContestActions(); }); };
        window->OnAccessChanged = [this](TContestWin&) { UpdateContestActions(); };
        QMdiSubWindow* sub = FMdiArea->addSubWindow(window);
        // The subwindow is added before loading, and the guard detects the window deleting itself
        // during LoadFromFile. In that case sub is not deleted a second time.
        QPointer<TContestWin> guard(window);
        if (window->LoadFromFile(path, classId) && guard) {
          window->ApplyUploadVersions();
          window->SetTestMode(test);
          SetContestWin(window);
          SetCurrentContestWin(window);
          // A file from the disk probes the connection first; a fetched one
          // was just reached (OpenFetchedCompetition starts its check).
          if (Main.Environment().ScoringServiceLink && chosenClassId == 0) window->StartWorker(true);
          sub->showMaximized();
          FMdiArea->setActiveSubWindow(sub);
          shown = window;
          result = TOpenResult::Opened;
        } else if (guard) {
          delete sub;
        }
      }
    } catch (const std::exception& e) {
      WriteLogValues(QStringLiteral("rp2.log"), QStringLiteral("OpenCompetition EXCEPTION"),
                     {QStringLiteral("file=") + path, QStringLiteral("msg=") + QString::fromUtf8(e.what())});
      result = TOpenResult::Failed;
    }
  }
  FillClasses();
  FillDays();
  UpdateContestActions();
  // The loaded message is posted for a found window and for a new one alike, but not on failure.
  if (shown) PostMainMessage(shown, UM_CONTESTLOADED, 1337, 1337);
  return result;
}

QStringList TContestCommands::DroppedRowFlights(const QObject* source, const QMimeData* data) const {
  // Without a source, data or the day-row format, the result is empty.
  if (!source || !data || !data->hasFormat(QString::fromLatin1(kDayRowsFormat))) return {};
  // Only the day list of one of our competition windows is a source.
  for (QMdiSubWindow* s : FMdiArea->subWindowList())
    if (TContestWin* w = ContestChild(s); w && (source == static_cast<const QObject*>(w->DayList()) || source == static_cast<const QObject*>(w->DayList()->viewport())))
      return w->WriteSelectedFlights();
  return {};
}

void TContestCommands::InstallWindowHooks() {
  // Active, HasCurrentDay and AssignDayTask use the current child window, while OpenWindow and
  // IsOpen use the registered competition window, which can be a different one. Wps, Rtes and
  // OpenWpTaskWindow are left unset here.
  const auto active = [this]() -> TContestWin* { return ContestChild(CurrentChild()); };
  Hooks.Active = [active]() -> IContestWindow* { return active(); };
  Hooks.OpenWindow = []() -> IContestWindow* { return ContestWin(); };
  Hooks.IsOpen = [] { return ContestWin() != nullptr; };
  Hooks.HasCurrentDay = [active] {
    const TContestWin* w = active();
    return w && w->CurrentContestDay() != nullptr;
  };
  Hooks.AssignDayTask = [active](TRteContainer& rtes, int index) {
    TContestWin* w = active();
    // Nothing happens without an active window that has a current day; otherwise the route's task
    // at index becomes that day's task.
    if (!w || !w->CurrentContestDay()) return;
    TTask task;
    rtes.GetTask(index, &task, false);
    w->SetDayTask(task, 0);
  };
  // A clock already set by a test is kept.
  if (!IdleClock) IdleClock = SteadyMs;
  FIdleTimer = new QTimer(this);
  // The pass runs every 250 ms; AppIdle limits flight searches to once per second of IdleClock.
  FIdleTimer->setInterval(250);
  connect(FIdleTimer, &QTimer::timeout, this, [this] { AppIdle(); });
  FIdleTimer->start();
  // A competition window activated: its days and classes fill the boxes.
  connect(FMdiArea, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* s) {
    // Activating any other kind of window leaves the boxes as they are.
    if (ContestChild(s)) FillClasses();
  });
}

void TContestCommands::AppIdle() {
  if (ApplicationClosing()) return;
  const qint64 now = IdleClock ? IdleClock() : SteadyMs();
  // The difference is taken as an absolute value, so a clock that jumps back by more than 1000
  // also counts. Example: last tick 0, now 1200 passes and stores 1200; now 1450 does not.
  const bool secondPassed = std::llabs(now - FLastIdleTick) > 1000;
  if (secondPassed) FLastIdleTick = now;
  for (QMdiSubWindow* s : FMdiArea->subWindowList()) {
    TContestWin* w = ContestChild(s);
    if (!w || !w->HasContest()) continue;
    // IdleDone is false only during the search. A thrown exception is logged and still falls
    // through to set IdleDone true.
    w->IdleDone = false;
    try {
      if (w->AutoEvaluate() && secondPassed) SearchHook ? SearchHook(*w) : w->SearchDayFlights();
    } catch (const std::exception& e) {
      WriteLogValues(QStringLiteral("rp2.log"), QStringLiteral("AppIdle EXCEPTION"), {QString::fromUtf8(e.what())});
    }
    w->IdleDone = true;
    // A held or offline window still gets its search, but it is not published.
    if (w->HoldPublish || w->OfflineMode()) continue;
    if (AutoPublishHook)
      AutoPublishHook(*w);
    else
      AutoPublishWindow(*w, [this](TContest*, uint8_t percent, const QString& text) {
        // Publishing progress shows in the main form with no owner.
        Main.ShowProgress(nullptr, percent, text);
      });
  }
}
