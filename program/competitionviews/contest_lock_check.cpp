/*
 * Runs a background check of one competition window on a worker thread, repeated every IntervalMs.
 * Each pass probes the connection, takes a snapshot of the window, signs in with the stored login
 * and greets the service. On the first pass that reaches the service it claims a free class. Each
 * reaching pass then syncs task templates, compares versions, applies the class list, saves
 * uploaded flights and finally tells the user what changed. Every touch of the window goes through
 * OnMain, which queues the call on the main thread and blocks the worker on a TAnswer; Stop
 * answers all pending TAnswers so the join never hangs. CaptionWithNote and SetCaptionNote edit
 * the trailing "(…)" note of a window title.
 */
#include "competitionviews/contest_lock_check.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QSettings>
#include <QUrl>
#include <chrono>

#include "binding/json_arrays.h"
#include "binding/rpost.h"
#include "binding/streams.h"
#include "competition/contest.h"
#include "competition/rp_db.h"
#include "competition/rp_service.h"
#include "competitionviews/contest_win.h"
#include "core/app_error.h"
#include "core/app_paths.h"
#include "core/call_queue.h"
#include "core/cstream_utils.h"
#include "core/cthread.h"
#include "core/http_utils.h"
#include "core/image_utils.h"
#include "core/log_writer.h"
#include "core/main_messages.h"
#include "core/prompt.h"
#include "core/save_file.h"
#include "core/scrambler.h"
#include "core/update_check.h"
#include "core/url_container.h"
#include "widgets/main_window.h"

namespace {

const QString kLog = QStringLiteral("rp2.log");
const QString kFilesFolder = QString::fromLatin1(kRidgepostFilesFolder);
const QString kCacheName = QString::fromLatin1(kFlightListCacheName);

// Translates in the "TContestWin" context, so these texts share the competition window's
// translations.
QString Tr(const char* text) { return QCoreApplication::translate("TContestWin", text); }

// The start point is set on the first call, so the first value returned is 0 and later ones count
// milliseconds from it.
int64_t SteadyMs() {
  static const auto start = std::chrono::steady_clock::now();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}



// Copies the stream's bytes into a QByteArray; a null pointer or a size of 0 or less gives an
// empty array.
QByteArray StreamBytes(const TCStreamBase& stream) {
  int32_t size = 0;
  const void* bytes = stream.GetContentPtr(size);
  return bytes && size > 0 ? QByteArray(static_cast<const char*>(bytes), size) : QByteArray();
}

}  // namespace

// --- Captions

QString CaptionWithNote(const QString& caption, const QString& note) {
  QString text = caption;
  // A title ending in ')' has its last "(" part cut off; for example "Cup (Test)" with note
  // "(Offline)" becomes "Cup (Offline)", and with an empty note it becomes "Cup" after the trim.
  if (text.endsWith(u')')) {
    const qsizetype open = text.lastIndexOf(u'(');
    // A ')' with no '(' drops the whole caption, leaving only the note.
    text = open >= 0 ? text.left(open) : QString();
    return QString(text + note).trimmed();
  }
  return text + u' ' + note;
}

void SetCaptionNote(QWidget& form, const QString& note) {
  form.setWindowTitle(CaptionWithNote(form.windowTitle(), note));
}

// --- The worker

struct TContestLockCheck::TAnswer {
  std::mutex Lock;
  std::condition_variable Given;
  bool Done = false;
  int Value = 0;
  // Only the first Give counts: either the main-thread result or Stop's answer, whichever comes
  // first; later calls return without waking anyone.
  void Give(int value) {
    {
      std::lock_guard<std::mutex> lock(Lock);
      if (Done) return;
      Done = true;
      Value = value;
    }
    // Notifies after the lock is released, so the woken worker can take the lock at once.
    Given.notify_all();
  }
  bool IsDone() {
    std::lock_guard<std::mutex> lock(Lock);
    return Done;
  }
};

// What a check reads of the window, taken on the main thread.
struct TContestLockCheck::TSnapshot {
  bool HasClass = false;
  bool HeldBefore = false;
  QString Holder;
  QString ClassName;
  int64_t CompetitionId = 0;
  int64_t ClassId = 0;
  int64_t UploadVersion = 0;
  // Stays true when the window holds no class, because the fields after HasClass are then left at
  // their defaults.
  bool NeverPublished = true;
  bool Test = false;
  bool Offline = false;
  QString Folder;  // "Ridgepost Files"
};

TContestLockCheck::TContestLockCheck(TContestWin& window) : FWindow(window) {}

TContestLockCheck::~TContestLockCheck() { Stop(); }

void TContestLockCheck::Start(bool checkConnection) {
  // A second Start while the worker exists does nothing, so the hooks and checkConnection of the
  // first call stay.
  if (FThread) return;
  FCheckConnection = checkConnection;
  if (!Probe) Probe = [] { return GetLatestVersion(); };
  if (!ClockMs) ClockMs = SteadyMs;
  if (!LoginSource) {
    // The worker reads the store through its own object over the same file.
    QSettings* store = MainWindow().SettingsStore();
    const QString file = store ? store->fileName() : QString();
    const QSettings::Format format = store ? store->format() : QSettings::NativeFormat;
    // Captures only the file name and format, so the worker opens its own QSettings and never uses
    // the main thread's object; an empty name means no login.
    LoginSource = [file, format](bool test, TRPLogin& login) {
      if (file.isEmpty()) return false;
      QSettings own(file, format);
      return LoadRPLogin(own, test, login);
    };
  }
  {
    // The first check starts now anyway: a class loaded before counts once.
    std::lock_guard<std::mutex> lock(FLock);
    FKick = false;
  }
  FThread = std::make_unique<TCThread>([this] { Run(); });
  FThread->start();
}

void TContestLockCheck::Stop() {
  // The pending answers are copied under FLock and given outside it, because Give takes each
  // answer's own lock.
  std::vector<std::shared_ptr<TAnswer>> pending;
  {
    std::lock_guard<std::mutex> lock(FLock);
    FStop = true;
    pending = FPending;
  }
  FWake.notify_all();
  // Wakes every worker blocked in OnMain; the value 0 is replaced by the caller's cancelValue,
  // because OnMain checks FStop before it returns.
  for (const auto& answer : pending) answer->Give(0);
  if (FThread) FThread->Join();
}

bool TContestLockCheck::Stopping() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FStop;
}

void TContestLockCheck::CheckNow() {
  {
    std::lock_guard<std::mutex> lock(FLock);
    // A kick ends the current wait, or makes the next wait return at once when it comes during a
    // check.
    FKick = true;
  }
  FWake.notify_all();
}

// Wakes without a kick, so the wait loop only recomputes the time left from ClockMs.
void TContestLockCheck::Wake() { FWake.notify_all(); }

void TContestLockCheck::ResetCheckCount() noexcept {
  std::lock_guard<std::mutex> lock(FLock);
  FCheckCount = 0;
}

int TContestLockCheck::CheckCount() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FCheckCount;
}

int TContestLockCheck::ChecksDone() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FChecksDone;
}

int TContestLockCheck::OnMain(std::function<int()> call, int cancelValue) {
  auto answer = std::make_shared<TAnswer>();
  {
    std::lock_guard<std::mutex> lock(FLock);
    if (FStop) return cancelValue;
    // The answer is registered before the call is queued, so a Stop that comes in between still
    // finds and answers it.
    FPending.push_back(answer);
  }
  TCallQueue* main = MainThreadCalls();
  if (!main) return cancelValue;
  // Stop answers first on the main thread, so a call that runs later sees
  // Done and leaves the window alone.
  main->Post([answer, call = std::move(call), cancelValue] {
    // Stop and this call both run on the main thread, so a call either runs fully before Stop or
    // finds Done set and skips the window. Because the worker waits until Done, the locals that
    // callers capture by reference are still alive while the call runs.
    if (answer->IsDone()) return;
    int value = cancelValue;
    try {
      value = call();
    } catch (const std::exception& e) {
      // A throwing call still gives cancelValue, so the worker is not left waiting.
      LogValues(kLog, QStringLiteral("Lock check EXCEPTION"), {QString::fromUtf8(e.what())});
    }
    answer->Give(value);
  });
  int value = cancelValue;
  {
    std::unique_lock<std::mutex> lock(answer->Lock);
    answer->Given.wait(lock, [&] { return answer->Done; });
    value = answer->Value;
  }
  std::lock_guard<std::mutex> lock(FLock);
  // The answer leaves FPending once it is answered, so Stop only answers calls that are still
  // waiting.
  std::erase(FPending, answer);
  return FStop ? cancelValue : value;
}

void TContestLockCheck::Run() {
  while (!Stopping()) {
    try {
      // An exception is logged and the loop goes on, so one failed check does not end the worker;
      // ChecksDone counts it too.
      TokenCheck();
    } catch (const std::exception& e) {
      LogValues(kLog, QStringLiteral("TokenCheck EXCEPTION"), {QString::fromUtf8(e.what())});
    }
    {
      std::lock_guard<std::mutex> lock(FLock);
      ++FChecksDone;
    }
    WaitForNextCheck();
  }
}

void TContestLockCheck::WaitForNextCheck() {
  std::unique_lock<std::mutex> lock(FLock);
  // FDueMs is set by TokenCheck before its questions; for example a due time set at 1000 ms with
  // 60000 ms between checks is 61000, so a question answered at 50000 ms leaves 11000 ms of
  // waiting.
  const int64_t deadline = FDueMs >= 0 ? FDueMs : ClockMs() + IntervalMs;
  FDueMs = -1;
  // The time left is read again after every wake, so spurious wakes and Wake calls fall back into
  // the wait.
  while (!FStop && !FKick) {
    const int64_t left = deadline - ClockMs();
    if (left <= 0) break;
    FWake.wait_for(lock, std::chrono::milliseconds(left));
  }
  FKick = false;
}

int TContestLockCheck::AskUser(TLockQuestion kind, const QString& text) {
  // A copy: the hook's owner may go while it runs.
  if (const auto ask = Ask) return ask(kind, text);
  // The program's prompt (parented to the main window, so the competition
  // window may close while it is open; callers check it afterwards).
  switch (kind) {
    case TLockQuestion::NoConnection: {
      const int answer = PromptAskCaptions(TPromptKind::Warning, text, pbYes | pbNo,
                                           {Tr("Work offline"), Tr("Read only")});
      // Yes maps to 1 (work offline), No to 2 (read only) and any other close to 0.
      return answer == mrYes ? 1 : answer == mrNo ? 2 : 0;
    }
    case TLockQuestion::Outdated:
      PromptTell(TPromptKind::Warning, text);
      // The notice has only OK, so it always answers 1.
      return 1;
    case TLockQuestion::NewerVersion:
      return PromptAskCaptions(TPromptKind::Warning, text, pbYes | pbCancel, {Tr("Reload now")}) == mrYes ? 1 : 0;
    case TLockQuestion::LockLost:
      return PromptAskCaptions(TPromptKind::Warning, text, pbYes | pbClose, {Tr("Details")}) == mrYes ? 1 : 0;
  }
  return 0;
}

void TContestLockCheck::AskConnection() {
  const QString text = Tr(
      "No connection to the Internet is currently available.\r\nTo work offline and make changes to the competition, "
      "please click Work Offline.\r\nTo work online again, either publish or reload the competition from Ridgepost.");
  OnMain(
      [this, text] {
        // Guards against the window being destroyed while the modal prompt is open.
        QPointer<TContestWin> window(&FWindow);
        const int answer = AskUser(TLockQuestion::NoConnection, text);
        if (window && answer == 1) {
          window->SetOffline(true);
          // The edit commands follow the window's new state.
          if (const auto changed = window->OnAccessChanged) changed(*window);
        }
        return answer;
      },
      0);
}

void TContestLockCheck::TokenCheck() {
  TLockCheckResult result;
  // 1. The connection.
  if (FCheckConnection) {
    // Only the kLatestVersionReached bit of the probe's result decides the connection; without it
    // the user is asked, but the check goes on.
    result.Connected = (Probe() & kLatestVersionReached) != 0;
    if (!result.Connected) AskConnection();
  }
  if (Stopping()) return;
  // 2. What the window holds now.
  TSnapshot s;
  OnMain(
      [this, &s] {
        TContestWin& w = FWindow;
        TContest* c = w.FContest;
        // The window's placeholder empty contest counts as no class.
        s.HasClass = w.FClassLoaded && c && w.FDatabase && c != w.FEmptyContest.get();
        s.Test = w.FTestMode;
        s.Offline = w.FOffline;
        if (!s.HasClass) return 0;
        s.HeldBefore = w.HasCredentials(s.Holder);
        s.ClassName = c->ClassName;
        s.CompetitionId = w.FDatabase->FHeader.Id;
        s.ClassId = c->Header.Id;
        s.UploadVersion = c->UploadVersion;
        s.NeverPublished = c->LastPublishTime == -16384;
        // The flight folder sits next to the competition file.
        s.Folder = QFileInfo(w.FDatabase->FFileName).absolutePath() + u'/' + kFilesFolder;
        return 0;
      },
      0);
  if (Stopping()) return;
  // Without a class, heldNow and holder keep the values from before, so no lock-lost notice
  // follows.
  bool heldNow = s.HeldBefore;
  QString holder = s.Holder;
  if (s.HasClass) {
    QDir().mkpath(s.Folder);
    TRPLogin login;
    QString errors, lastName, firstName, accountId;
    int32_t code = 0;
    // 3. The stored login signs in to the cloud account.
    if (s.CompetitionId > 0 && LoginSource(s.Test, login) &&
        LoginCloudAccount(login.User, login.Password, false, errors, code, lastName, firstName, accountId, true) &&
        !Stopping()) {
      // 4.-5. The service greets this competition.
      // Shared with the main-thread steps, which may outlive an abandoned check.
      const std::shared_ptr<TCCompRPost> client = TRPService::MakeClient(s.Test);
      const QString competitionId = QString::number(s.CompetitionId);
      if (!client->Hello(competitionId, accountId, code, errors)) {
        // A 403 still advances the count, so a later successful Hello is no longer the first one
        // and does not claim the class.
        if (code == 403) {
          std::lock_guard<std::mutex> lock(FLock);
          ++FCheckCount;
        }
      } else {
        result.ReachedService = true;
        result.Archived = client->IsArchived();
        // 7. The first check claims a free class.
        int count = CheckCount();
        // The class is claimed only on the first check that reaches the service, and only when the
        // window held no credentials before.
        if (count == 0 && !s.HeldBefore) {
          LogValues(kLog, QStringLiteral("No credentials"), {QStringLiteral("Owner"), s.Holder});
          QString lockErrors;
          int32_t lockCode = 0;
          if (client->LockClass(s.ClassId, lockCode, lockErrors)) {
            LogValues(kLog, QStringLiteral("Lock succeeded"), {QString::number(lockCode)});
            result.Claimed = true;
            // Hello is sent again after the claim; its result is not checked.
            client->Hello(competitionId, accountId, code, errors);
          } else {
            LogValues(kLog, QStringLiteral("Lock failed"), {QString::number(lockCode), lockErrors});
          }
        }
        {
          std::lock_guard<std::mutex> lock(FLock);
          // The first check that reaches the service gets count 1, which is what the task sync
          // below is told.
          count = ++FCheckCount;
        }
        // 8. The task templates in step with the service.
        OnMain(
            [this, client, count] {
              QPointer<TContestWin> window(&FWindow);
              TContest* c = FWindow.FContest;
              bool changed = false;
              if (c && c != FWindow.FEmptyContest.get()) c->PublishTasks(*client, changed, count == 1);
              if (window && changed && window->OnTasksChanged) {
                const auto refresh = window->OnTasksChanged;
                refresh(*window);
              }
              return 0;
            },
            0);
        // 9.-10. Newer versions online, and the program's age.
        result.NewerVersion =
            s.NeverPublished && static_cast<double>(s.UploadVersion) < static_cast<double>(client->GetUploadVersion(s.ClassId));
        const std::optional<double> minimum = UpdateVersionNumber(client->GetVolantisVersion());
        // Stays false when the service's version does not parse.
        result.Outdated = minimum && *minimum > *UpdateVersionNumber(QString::fromLatin1(kOwnUpdateVersion));
        // 11. The class list goes to this window.
        TCJsonArray array;
        TClassInfoList classes;
        if (client->GetClasses(&array)) TRPService::JaClasses2LClasses(array, classes);
        if (!classes.empty()) {
          // Captures locals by reference; they remain valid because the worker waits for the
          // answer.
          OnMain(
              [&] {
                // Applies the lock holders of the fetched list to this window in Claim mode, then
                // refreshes the caption, the access mode and the edit commands.
                TRPDBUtil::UpdateClassLocks(TClassLockMode::Claim, false, accountId, &FWindow, s.Test, classes,
                                            lastName, firstName, login.Password, login.User, s.ClassId);
                FWindow.UpdateCaption();
                FWindow.ApplyAccessMode(nullptr);
                if (const auto changed = FWindow.OnAccessChanged) changed(FWindow);
                return 0;
              },
              0);
        }
        // 12. The flights pilots uploaded.
        const QString cachePath = s.Folder + u'/' + kCacheName;
        TCJsonArray flights;
        // The cached list is parsed into flights before the online request, which is given the
        // same array.
        if (QFile::exists(cachePath)) {
          const QByteArray cached = ReadFlightListCache(cachePath);
          const std::unique_ptr<TCStreamMemory> stream = StreamToCStream(RawToMemStream(cached).get());
          QString parseErrors;
          if (stream) client->ParseFlightList(stream.get(), &flights, parseErrors);
        }
        if (!Stopping() && client->GetFlightList(&flights, false, code, errors)) {
          const QByteArray reply = client->GetLastResponse().toUtf8();
          if (client->GetFlights(&flights, code, errors)) {
            // Each flight that has content is saved under its own name in the files folder.
            for (int32_t i = 0; i < flights.GetSize(); ++i) {
              const std::unique_ptr<TCJFlightInfo> info = flights.GetFlightInfo(i);
              const std::unique_ptr<TCStreamBase> content = info ? info->GetStream() : nullptr;
              if (content) SaveFetchedFlight(s.Folder, info->GetName(), StreamBytes(*content));
            }
            // The cache is rewritten only after the flights were fetched, with the raw reply of
            // the list request.
            WriteFlightListCache(cachePath, reply);
          }
        }
      }
    }
    QString now;
    OnMain(
        [this, &now, &heldNow] {
          // The holder is read again after the claim and the class list, so the notices below see
          // the lock as it stands now.
          heldNow = FWindow.HasCredentials(now);
          return 0;
        },
        0);
    holder = now;
  }
  if (Stopping()) return;
  {
    // The next check is due 60 s from here: the questions below may take
    // the user a while, but never move it (and a clock moved while they
    // are open is seen by the wait).
    std::lock_guard<std::mutex> lock(FLock);
    FDueMs = ClockMs() + IntervalMs;
  }
  // 13. What the user is told.
  OnMain(
      [this, s, result, heldNow, holder] {
        QPointer<TContestWin> window(&FWindow);
        TContestWin& w = FWindow;
        // The lock was lost during this check.
        if (s.HeldBefore && !heldNow) {
          const QString name = holder.isEmpty() ? Tr("Someone else") : holder;
          w.FAutoEvaluate = false;
          // A positive auto-publish time is made negative, keeping its size (300 becomes -300).
          if (TContest* c = w.FContest; c && c->AvtoPublishTime > 0) c->AvtoPublishTime = -c->AvtoPublishTime;
          w.UpdateCaption();
          const QString text = Tr("%s is editing this competition now.").replace(QStringLiteral("%s"), name) +
                               QStringLiteral("\r\n") +
                               Tr("You can resume editing %s when the editor is finished.")
                                   .replace(QStringLiteral("%s"), s.ClassName);
          if (AskUser(TLockQuestion::LockLost, text) == 1 && window) {
            const QString key = s.Test ? QStringLiteral("TEST_RIDGEPOST_PERMISSIONS_INFO")
                                       : QStringLiteral("RIDGEPOST_PERMISSIONS_INFO");
            const QString url =
                TUrlContainer().GetValue(key).replace(QStringLiteral("%d"), QString::number(s.CompetitionId));
            if (const auto open = OpenUrl) open(url);
            else QDesktopServices::openUrl(QUrl(url));
          }
        } else if (CheckCount() == 1 && !w.FOffline) {
          {
            std::lock_guard<std::mutex> lock(FLock);
            FCheckCount = 2;
          }
          const auto alert = [this](const QString& text) {
            const QString header = Tr("Volantis Competition");
            if (const auto a = Alert) a(header, text, 30000);
            else MainWindow().Notify(header, text, 30000);
          };
          if (result.Outdated) {
            AskUser(TLockQuestion::Outdated, Tr("You are using an outdated Volantis version. Please update."));
          } else if (result.NewerVersion) {
            if (AskUser(TLockQuestion::NewerVersion, Tr("Someone published a newer version already.\r\nReload competition?")) == 1 &&
                window)
              MainWindow().Post(UM_RELOADCONTEST);
          } else if (result.Archived) {
            w.FArchived = true;
            w.UpdateCaption();
            alert(Tr("This competition is archived. It will open in read-only mode. You will not be able to save the changes."));
          } else if (!heldNow && !holder.isEmpty()) {
            alert(Tr("%s is editing this competition. It will open in read-only mode. You will not be able to save the changes.")
                      .replace(QStringLiteral("%s"), holder));
          }
        }
        // Called after each check that gets this far, including one where no class was loaded.
        if (window && OnChecked) {
          const auto checked = OnChecked;
          checked(result);
        }
        return 0;
      },
      0);
}
