// The class properties dialog's scoring-service actions: the class lock
// claimed or dropped, the reload from the service, the pilots' submitted
// flights downloaded, and the class migrated to the other server. The
// service is called from worker jobs; everything they bring back reaches the
// dialog, the window and the class on the main thread, and nothing once the
// dialog is gone.
#include <QApplication>
#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSettings>

#include "binding/json_arrays.h"
#include "binding/json_records.h"
#include "binding/rpost.h"
#include "competition/contest.h"
#include "competition/contest_day.h"
#include "competition/rp_db.h"
#include "competition/rp_service.h"
#include "competitionviews/contest_prop_dlg.h"
#include "competitionviews/contest_win.h"
#include "core/call_queue.h"
#include "core/cthread.h"
#include "core/log_writer.h"
#include "core/main_messages.h"
#include "core/prompt.h"
#include "widgets/control_helpers.h"
#include "widgets/main_window.h"

namespace {

// Hands a job's result to the main thread through the program's call queue
// (a queue ThreadSanitizer can follow; Qt's own event queue it cannot).
void PostToMain(std::function<void()> call) {
  // A call is posted only if the program has a main-thread queue; without one the job's result is
  // dropped, and the dialog and class are left as they were.
  if (TCallQueue* main = MainThreadCalls()) main->Post(std::move(call));
}

QString Tr(const char* text) { return QCoreApplication::translate("TContestPropDlg", text); }

// The same log name the competition window writes to, so the lock, greeting and download lines
// from here land beside its load and save lines.
const QString kLog = QStringLiteral("rp2.log");

QString ServerName(bool test) { return test ? QStringLiteral("test") : QStringLiteral("production"); }

// The ids the last sign-in on that server remembered (group "Ridgepost").
bool ReadStoredLogin(bool test, int64_t& competitionId, int64_t& accountId) {
  QSettings* store = MainWindow().SettingsStore();
  if (!store) return false;
  const QString prefix = test ? QStringLiteral("Ridgepost/RPTest") : QStringLiteral("Ridgepost/RP");
  bool compOk = false, accountOk = false;
  competitionId = store->value(prefix + QStringLiteral("LastComp")).toString().toLongLong(&compOk);
  accountId = store->value(prefix + QStringLiteral("LastAccountId")).toString().toLongLong(&accountOk);
  return compOk && accountOk;
}

}  // namespace

// One set of hooks for the whole program, built on first use; C++ makes that first construction
// thread-safe.
TClassServiceHooks& ClassServiceHooks() noexcept {
  static TClassServiceHooks hooks;
  return hooks;
}

// One button does both jobs. While its caption reads "Drop" (in any letter case) the stored
// credentials are enough to unlock. Otherwise the user must sign in first, and a cancelled
// sign-in, or no sign-in hook at all, starts nothing.
void TContestPropDlg::ButtonClaimClick() {
  if (FButtonClaim->text().compare(Tr("Drop"), Qt::CaseInsensitive) == 0) {
    DropCredentials();
    return;
  }
  TServiceSignIn in;
  if (SignIn && SignIn(FWindow, in)) StartLockJob(true, in);
}

void TContestPropDlg::DropCredentials() {
  TRPCredentials c;
  FWindow.CredentialsOf(FContest.Header.Id, c);
  StartLockJob(false, {c.User, c.Password, c.Token, c.LockFirstName, c.LockLastName});
}

// Every value the job reads is copied here, on the main thread, so the worker never touches the
// dialog, the window or the class. Only the guarded dialog pointer crosses over, and it is tested
// again once back on the main thread.
void TContestPropDlg::StartLockJob(bool claim, const TServiceSignIn& who) {
  const TRPDB* db = FContest.Database();
  // A class with no database greets the service with competition id "0".
  const QString competitionId = QString::number(db ? db->FHeader.Id : 0);
  const bool test = FWindow.TestMode();
  const int64_t classId = FContest.Header.Id;
  FLabelOwner->clear();
  // The claim button stays disabled under the spinner until LockJobDone stops it, so a second lock
  // job cannot start while the first runs.
  StartLoadingAnimation(FImageProgress, {FButtonClaim}, true);
  QPointer<TContestPropDlg> self(this);
  TCThread::CreateAnonymousThread([self, claim, who, competitionId, test, classId] {
    const QString verb = claim ? QStringLiteral("Lock") : QStringLiteral("Unlock");
    WriteLogValues(kLog, claim ? QStringLiteral("Claim lock") : QStringLiteral("Drop lock"), {});
    // The class list is shared rather than copied into the posted call. The worker fills it and
    // the main thread reads it afterwards; when the greeting fails it stays empty.
    auto classes = std::make_shared<TClassInfoList>();
    bool done = false;
    const auto client = TRPService::MakeClient(test);
    int32_t code = 0;
    QString errors;
    // A drop greets with the lock token, a claim with the signed-in account.
    WriteLogValues(kLog, QStringLiteral("Hello"), {competitionId, who.AccountId});
    // The lock or unlock is tried only after a successful greeting. The class list is fetched
    // first and goes back with the result even when the lock call itself fails.
    if (client->Hello(competitionId, who.AccountId, code, errors)) {
      TCJsonArray list;
      client->GetClasses(&list);
      TRPService::JaClasses2LClasses(list, *classes);
      WriteLogValues(kLog, verb, {QString::number(classId)});
      done = claim ? client->LockClass(classId, code, errors) : client->UnlockClass(classId, code, errors);
      if (!done) WriteLogValues(kLog, verb + QStringLiteral(" failed"), {errors, QString::number(code)});
    } else {
      WriteLogValues(kLog, QStringLiteral("Hello failed"), {errors, QString::number(code)});
    }
    // A result is posted on every path, failure included, so the spinner is always stopped if the
    // dialog still exists.
    PostToMain([self, claim, done, who, classes] {
      // If the dialog closed in the meantime, nothing is recorded locally, whatever the service
      // did.
      if (self) self->LockJobDone(claim, done, who, classes);
    });
  })->start();
}

void TContestPropDlg::LockJobDone(bool claim, bool success, const TServiceSignIn& who,
                                  const std::shared_ptr<TClassInfoList>& classes) {
  // Runs on the main thread. It passes the window and both servers' state so the class lock and
  // the stored credentials can be updated from the list the job brought back; a failed call is
  // passed as well, not skipped.
  TRPDBUtil::UpdateClassLocks(claim ? TClassLockMode::Claim : TClassLockMode::Drop, success, who.AccountId, &FWindow,
                              FWindow.TestMode(), *classes, who.LastName, who.FirstName, who.Password, who.User,
                              FContest.Header.Id);
  // Only a claim changes what the user may edit, so only a claim refreshes this dialog's access
  // mode and the window caption.
  if (claim) {
    FWindow.ApplyAccessMode(this);
    FWindow.UpdateCaption();
  }
  ShowClassLock();
  StopLoadingAnimation(FImageProgress, {FButtonClaim});
}

// Without a reload hook, the main window is asked by message to reload the contest. The dialog
// closes in either case.
void TContestPropDlg::RldBtnClick() {
  const TRPDB* db = FContest.Database();
  if (Reload)
    Reload(FWindow.TestMode(), FContest.Header.Id, db ? db->FHeader.Id : 0);
  else
    MainWindow().Post(UM_RELOADCONTEST);
  reject();
}

QString TContestPropDlg::DownloadFolder() const {
  const TRPDB* db = FContest.Database();
  // The folder sits beside the competition file and always ends in a slash, so a file name can be
  // appended directly.
  return QFileInfo(db ? db->FFileName : QString()).absolutePath() + QStringLiteral("/Original IGC Files from Ridgepost/");
}

void TContestPropDlg::DldBtnClick() {
  // While a download runs, the same button acts as Cancel.
  if (FDownloadCancel) {
    FDownloadCancel->store(true);  // stops after the entry in progress
    return;
  }
  const bool test = FWindow.TestMode();
  int64_t competitionId = 0, accountId = 0;
  // A set hook replaces the settings lookup. If both ids are not found, nothing starts and no
  // message is shown.
  const auto stored = StoredLogin ? StoredLogin : ReadStoredLogin;
  if (!stored(test, competitionId, accountId)) return;
  // The result ids of every entry, day by day, read here: the job touches no class.
  std::vector<std::vector<int64_t>> days;
  int total = 0;
  for (int d = 0; d < FContest.Count(); ++d) {
    std::vector<int64_t> ids;
    const TContestDay* day = FContest.GetDay(d);
    for (int i = 0; i < day->Count(); ++i) ids.push_back(day->GetEntry(i)->Header.Id);
    total += static_cast<int>(ids.size());
    days.push_back(std::move(ids));
  }
  // Each run gets its own flag. Main-thread reports compare it with FDownloadCancel, so reports
  // from an older, cancelled run are ignored once the dialog closes or a new run begins.
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  FDownloadCancel = cancel;
  QPointer<TContestPropDlg> self(this);
  TCThread::CreateAnonymousThread([self, cancel, days, total, test, competitionId, accountId] {
    int done = 0;
    // Cancellation is checked between days here and between entries below. A request already sent
    // is allowed to finish first.
    for (size_t d = 0; d < days.size() && !cancel->load(); ++d) {
      for (const int64_t id : days[d]) {
        TCJsonArray request;
        TCJCompFileDiff file;
        file.SetID(id);
        // One request per entry, so progress advances one entry at a time. For days of 4, 0 and 2
        // entries the total is 6, and the button reads "Cancel (1/6)" after the first answer.
        file.Set_Type(1);
        request.AddCompFileDiff(file);
        QByteArray archive;
        QString errors;
        int32_t code = 0;
        const bool got = TRPDBUtil::DownloadFlights(archive, test, request, errors, code, competitionId, accountId);
        // Attempts are counted, failed downloads included, so done reaches total unless the run is
        // cancelled.
        ++done;
        const int dayIndex = static_cast<int>(d);
        // The flight goes into its entry on the main thread, inside the class's lock.
        PostToMain([self, cancel, got, archive, dayIndex, done, total] {
          if (!self || self->FDownloadCancel != cancel) return;
          // The import is skipped, but progress is still reported, when the download failed, when
          // the day index is now past the class's day count, or when LockContest refuses (for
          // example because the user cancelled the wait).
          if (got && dayIndex < self->FContest.Count() && self->FWindow.LockContest()) {
            QBuffer zip;
            zip.setData(archive);
            // The archive travelled by value in the posted call. It is imported into whichever day
            // now holds the index the ids were collected from.
            if (zip.open(QIODevice::ReadOnly)) self->FContest.GetDay(dayIndex)->ImportFlightArchive(zip, true);
            self->FWindow.UnlockContest();
          }
          self->FDldBtn->setText(Tr("Cancel (%1/%2)").arg(done).arg(total));
          Q_EMIT self->DownloadProgress(done, total);
        });
        if (cancel->load()) break;
      }
    }
    // The last report ends the run: it clears the flag and restores the caption. The saved-to
    // message appears only when the run was not cancelled.
    PostToMain([self, cancel] {
      if (!self || self->FDownloadCancel != cancel) return;
      self->FDownloadCancel.reset();
      self->FDldBtn->setText(Tr("Download original flights"));
      if (!cancel->load()) PromptTell(TPromptKind::Information, Tr("Flights saved to ") + self->DownloadFolder());
    });
  })->start();
}

void TContestPropDlg::MigBtnClick() {
  // The target is always the server the window is not working on now.
  const bool target = !FWindow.TestMode();
  // With no migrate hook the migration counts as failed, and the error message is shown.
  const bool migrated = Migrate && Migrate(FWindow, FContest, target);
  if (migrated)
    PromptTell(TPromptKind::Information,
               Tr("Competition class successfully migrated to %1 server.\r\nYou are currently still working on %2 "
                  "server.\r\nTo start working with the migrated competition\r\nplease close this competition and "
                  "load\r\nthe migrated competition from Ridgepost again.")
                   .arg(ServerName(target), ServerName(FWindow.TestMode())));
  else
    PromptTell(TPromptKind::Error, Tr("Competition class could not be migrated to %1 server.\r\nPlease contact Pelmora for "
                           "support.")
                            .arg(ServerName(target)));
}

// Every way of closing the dialog (accept, reject, close) passes through here.
void TContestPropDlg::done(int result) {
  // A running download stops; its late reports find no dialog.
  if (FDownloadCancel) FDownloadCancel->store(true);
  // After this reset, late reports from the stopped run fail their comparison with FDownloadCancel
  // and return at once.
  FDownloadCancel.reset();
  FReloadHooked = false;
  QDialog::done(result);
}
