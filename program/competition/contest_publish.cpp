// Publishing a class to the scoring service. The publish itself runs on a
// worker (the dialog's thread or the automatic job) holding the class's
// Lock; whatever touches the class's fields, the database or a window runs
// on the main thread through OnMain, so the worker only talks to the
// service and keeps a snapshot of what it read.
#include <QBuffer>
#include <QFile>
#include <QRandomGenerator>
#include <QSaveFile>
#include <cmath>

#include "binding/json_arrays.h"
#include "binding/rpost.h"
#include "binding/streams.h"
#include "competition/change_text.h"
#include "competition/competition_hooks.h"
#include "competition/contest.h"
#include "competition/contest_thread.h"
#include "competition/contest_win.h"
#include "competition/data_utils.h"
#include "competition/publish_support.h"
#include "competition/rp_diff.h"
#include "competition/rp_service.h"
#include "core/app_error.h"
#include "core/log_writer.h"
#include "core/main_messages.h"
#include "core/prompt.h"
#include "core/save_file.h"

namespace {

// Log writes to this file, and contest_thread.cpp writes its failures under the same name.
const QString LogName = QStringLiteral("rp2.log");
const QString NewerVersionText = QStringLiteral("Someone published a newer version already.\r\nReload competition?");

void Log(const QString& text, std::initializer_list<QString> values = {}) { LogValues(LogName, text, values); }

// Uses the installed Random hook when there is one, otherwise Qt's global generator. Both give
// 0..below-1, so below must be positive.
int RandomBelow(int below) {
  const auto& random = PublishHooks().Random;
  return random ? random(below) : static_cast<int>(QRandomGenerator::global()->bounded(below));
}

// "hh:nn:ss" of a day serial.
QString TimeText(TDateTime now) {
  // The fraction of the day serial is the time of day: 0.75 gives 64800 s, printed as 18:00:00.
  // The modulo turns a fraction that rounds up to 86400 s into 00:00:00 rather than a 24th hour.
  const double fraction = now - std::floor(now);
  const int seconds = static_cast<int>(std::lround(fraction * 86400)) % 86400;
  return QStringLiteral("%1:%2:%3")
      .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
      .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
      .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// The bytes in a library stream of their own.
class TUploadStream {
 public:
  // FStream reads from FBytes, this object's own copy, so what Get() returns is usable only while
  // this object lives.
  explicit TUploadStream(const QByteArray& bytes) : FBytes(bytes) {
    FStream.SetContentPtr(FBytes.constData(), static_cast<int32_t>(FBytes.size()));
  }
  const TCStreamBase* Get() const noexcept { return &FStream; }

 private:
  QByteArray FBytes;
  TCStreamMemory FStream;
};

// A container of the class's competition written on the main thread.
bool SaveContainer(TRPDB* db, QByteArray& bytes, QString& errors, bool singleFile, const TRPDiff* diff,
                   int64_t classId, bool masterData) {
  // ok stays false unless the save ran and succeeded. A thrown EAppError becomes the errors text,
  // and a call that OnMainThread did not run also counts as a failure.
  bool ok = false;
  const bool ran = OnMainThread([&] {
    if (!db) {
      errors = QStringLiteral("No database");
      return;
    }
    try {
      // The buffer writes straight into the caller's bytes, so nothing has to be copied out after
      // the save.
      QBuffer buffer(&bytes);
      buffer.open(QIODevice::WriteOnly);
      ok = db->SaveToStream(buffer, errors, singleFile, diff, classId, masterData);
    } catch (const EAppError& e) {
      errors = e.Message();
    }
  });
  return ran && ok;
}

// The user's answer to a newer version on the service (main thread): true
// when the upload goes on.
bool AskNewerVersion(int64_t local, int64_t online) {
  // Yes asks the main window to reload and stops. No ("Upload anyway") leads to a second warning
  // and then a sum question. Cancel or a closed prompt stops.
  const int answer = PromptAskCaptions(TPromptKind::Error, NewerVersionText, pbYes | pbNo | pbCancel,
                                       {QStringLiteral("Yes, reload"), QStringLiteral("Upload anyway")});
  if (answer == mrYes) {
    if (QObject* main = PublishHooks().MainWindow) PostMainMessage(main, UM_RELOADCONTEST);
    return false;
  }
  if (answer != mrNo) return false;
  if (PromptAsk(TPromptKind::Warning, QStringLiteral("Are you sure you want to upload an outdated file?"),
                pbYes | pbNo) != mrYes)
    return false;
  // a is 1..50 and b is 1..10. With 12 and 7, only the typed text "19" (spaces trimmed) lets the
  // upload go on; a wrong sum or a cancelled input stops it.
  const int a = 1 + RandomBelow(50);
  const int b = 1 + RandomBelow(10);
  const QString question = QStringLiteral("What equals %d + %d?");
  QString typed;
  if (!PromptInputQuery(QStringLiteral("Please answer"),
                        QStringLiteral("What equals %1 + %2?").arg(a).arg(b), typed))
    return false;
  if (typed.trimmed() != QString::number(a + b)) return false;
  // The forced upload is logged with both version numbers and the typed answer.
  Log(QStringLiteral("Force upload"), {QStringLiteral("offline"), QString::number(local), QStringLiteral("online"),
                                       QString::number(online), question, typed});
  return true;
}

// What a publish reads of the class and the window once, on the main thread.
struct TPublishSnapshot {
  QString Token, User, Password, FileName;
  bool Test = false;
  int64_t CompetitionId = 0, ClassId = 0, UploadVersion = 0;
  // SubmitToRanklist is set by Publish20 only when some pilot still lacks a ranking-list id.
  bool SubmitToRanklist = false, OneByOne = true;
};

}  // namespace

// --- Progress

void TContest::DoProgress(TContestThread* thread, int percent, const QString& text) {
  // With a publishing thread, the report is stored on it and shown by its ReportProgress on the
  // main thread. Without one (automatic publishing), it goes straight to OnProgress, where 100
  // becomes "Last upload: hh:nn:ss" at 0 percent.
  if (thread) {
    thread->SetProgress(percent, text);
    OnMainThread([thread] { thread->ReportProgress(); });
  } else {
    OnMainThread([&] {
      if (!OnProgress) return;
      if (percent == 100)
        OnProgress(this, 0, QStringLiteral("Last upload: %1").arg(TimeText(ContestNow())));
      else
        OnProgress(this, static_cast<uint8_t>(percent), text);
    });
  }
  // Lets the main thread draw the report before the next step starts.
  QThread::msleep(1);
}

// --- The publish

bool TContest::Publish20(IContestWin* window, TContestThread* thread) {
  // Cleared at each start, so a cancel from an earlier dialog does not silence this publish's
  // reports.
  PublishCancelled = false;
  TConnectionTimeout timeout(30);
  TPublishSnapshot s;
  OnMainThread([&] {
    // Stamped at the start, so AutoPublish's interval counts from this attempt even if it fails
    // further on.
    LastPublishTime = ContestNow();
    if (window) {
      s.Token = window->GetToken();
      s.User = window->GetUsername();
      s.Password = window->GetPassword();
      s.Test = window->TestMode();
    }
    s.CompetitionId = GetCompetitionId();
    s.ClassId = Header.Id;
    s.UploadVersion = UploadVersion;
    s.SubmitToRanklist = SubmitToRanklist && !Contestants().AllPilotsHaveIgcIds();
    s.OneByOne = PublishFilesOneByOne;
    s.FileName = GetFileName();
  });
  const QString competitionId = QString::number(s.CompetitionId);
  Log(QStringLiteral("Upload"));
  QString errors, lastName, firstName;
  int32_t code = 0;

  // Sign-in, unless the window holds the account id already.
  DoProgress(thread, 0, QStringLiteral("Logging in"));
  // Without a token, the user and password sign in. The sign-in hook is offered only from a
  // dialog's thread, so an automatic publish with missing credentials stops here.
  if (s.Token.isEmpty()) {
    if ((s.User.isEmpty() || s.Password.isEmpty()) && thread)
      OnMainThread([&] {
        if (PublishHooks().SignIn) PublishHooks().SignIn(s.User, s.Password);
      });
    if (s.User.isEmpty() || s.Password.isEmpty()) {
      DoProgress(thread, 0, QStringLiteral("No Ridgepost credentials found"));
      Log(QStringLiteral("No RP credentials found"));
      return false;
    }
    Log(QStringLiteral("Cloud login"), {s.User, PasswordForLog(s.Password)});
    // The lastName, firstName and s.Token filled here go to the window's SetCredentials once the
    // class lock is taken.
    if (!LoginCloudAccount(s.User, s.Password, true, errors, code, lastName, firstName, s.Token, true)) {
      DoProgress(thread, 0, QStringLiteral("Could not login"));
      Log(QStringLiteral("Could not login"));
      return false;
    }
  }

  // With ranklist submission every pilot needs an id. The look-up hook must exist and return true
  // (OK), after which the entry list is refreshed.
  if (s.SubmitToRanklist) {
    bool found = false;
    OnMainThread([&] {
      const auto& look = PublishHooks().FindRankingIds;
      found = look && look(Contestants());
      if (found && window) window->RefreshEntries();
    });
    if (!found) {
      DoProgress(thread, 0, QStringLiteral("Please enter all IGC Ranking list IDs"));
      Log(QStringLiteral("Missing Ranklist IDs"));
      return false;
    }
  }

  DoProgress(thread, 10, QStringLiteral("Connecting to Ridgepost"));
  // Test picks the service's test system, as read from the window.
  const auto client = TRPService::MakeClient(s.Test);
  Log(QStringLiteral("Hello"), {competitionId, s.Token});
  if (!client->Hello(competitionId, s.Token, code, errors)) {
    DoProgress(thread, 0, QStringLiteral("Hello failed"));
    Log(QStringLiteral("Hello failed"), {errors, QString::number(code), client->GetLastResponse()});
    return false;
  }

  const QString minimum = client->GetVolantisVersion();
  bool parsed = false;
  // An unparseable minimum version and a program older than that minimum both stop the publish
  // before anything changes on the service.
  const bool outdated = ProgramVersionOutdated(minimum, parsed);
  if (!parsed) {
    DoProgress(thread, 0,
               QStringLiteral("Error while connecting to Ridgepost. Please contact Pelmora for support."));
    Log(QStringLiteral("Cannot parse version string (%1)").arg(minimum), {client->GetLastResponse()});
    return false;
  }
  if (outdated) {
    DoProgress(thread, 0, QStringLiteral("You are using an outdated Volantis version. Please update."));
    Log(QStringLiteral("Outdated Volantis version (%1), minimum required version is %2")
            .arg(PublishProgramVersion(), minimum));
    return false;
  }

  const int64_t online = client->GetUploadVersion(s.ClassId);
  // The upload goes on without asking while the service's version is not newer. Local 5 with
  // online 5 goes on; online 6 asks the user.
  bool goOn = online <= s.UploadVersion;
  if (!goOn) OnMainThread([&] { goOn = AskNewerVersion(s.UploadVersion, online); });
  if (!goOn) {
    DoProgress(thread, 0, NewerVersionText);
    Log(QStringLiteral("Outdated file (%1), online version is %2").arg(s.UploadVersion).arg(online));
    return false;
  }

  Log(QStringLiteral("Lock class"), {QString::number(s.ClassId)});
  // The class lock must be held before anything is uploaded.
  if (!client->LockClass(s.ClassId, code, errors)) {
    DoProgress(thread, 0, QStringLiteral("Permision denied"));
    Log(QStringLiteral("Permision denied: %1 (%2)").arg(errors).arg(code));
    // Automatic publishing stops; the interval is kept for later.
    OnMainThread([&] {
      // Negating keeps the interval: 300 becomes -300, which AutoPublish treats as off (<= 0).
      if (AvtoPublishTime > 0) AvtoPublishTime = -AvtoPublishTime;
    });
    return false;
  }
  OnMainThread([&] {
    if (!window) return;
    // Credentials are handed to the window only after the lock, so attempts that fail earlier
    // leave the window as it was.
    window->SetCredentials(s.User, s.Password, s.Test, lastName, firstName, s.Token, s.ClassId);
    window->GoOnline();
  });

  DoProgress(thread, 20, QStringLiteral("Preparing data"));
  Log(QStringLiteral("Generate task images"));
  OnMainThread([&] { PrepareTaskImages(); });
  Log(QStringLiteral("Save database"));
  QByteArray container;
  // The first container holds only this class (s.ClassId), with no diff and no master data.
  if (!SaveContainer(Database(), container, errors, false, nullptr, s.ClassId, false)) {
    DoProgress(thread, 0, QStringLiteral("Save failed"));
    Log(QStringLiteral("Save failed"), {errors});
    return false;
  }

  DoProgress(thread, 40, QStringLiteral("Uploading data"));
  Log(QStringLiteral("Publish database"));
  // The service answers with a JSON list of what it lacks, which becomes diff below. The braces
  // free the upload's copy of the container right after the upload.
  TCJsonArray diffs;
  {
    const TUploadStream upload(container);
    if (!client->PutContest(upload.Get(), s.ClassId, &diffs, code, errors)) {
      DoProgress(thread, 0, QStringLiteral("Upload failed"));
      Log(QStringLiteral("Upload failed"), {errors, QString::number(code), client->GetLastResponse()});
      return false;
    }
  }

  bool requested = false, missing = false;
  TRPDiff diff;
  diff.LoadFromJson(&diffs);
  // Any entry means the service asked for more, which marks the publish as requested. Waypoint and
  // airspace files are fetched back first, at 55 to 65 percent, through a reload with those flags.
  if (diff.Count() > 0) {
    Log(QStringLiteral("Diff"), {QString::number(diff.Count())});
    DoProgress(thread, 50, QStringLiteral("Preparing files"));
    requested = true;
    if (diff.HasWaypointFiles() || diff.HasAirspaceFiles()) {
      Log(QStringLiteral("Reload contest for waypoints and airspace"));
      ReloadContest(*client, competitionId, errors, code, 55, 65, thread, window, diff.HasAirspaceFiles(),
                    diff.HasWaypointFiles(), s.Token);
    }
    Log(QStringLiteral("Publish files"));
    TCJsonArray still;
    if (PublishFiles(*client, diff, errors, code, 70, 85, thread, still)) {
      // Only the batch mode fills still, with what the service lacks after its single upload. In
      // one-by-one mode, PublishFiles keeps going until nothing is lacking or its passes run out.
      if (!s.OneByOne && still.GetSize() > 0) {
        TRPDiff lacking;
        lacking.LoadFromJson(&still);
        QString description;
        OnMainThread([&] { lacking.Describe(*this, description); });
        Log(QStringLiteral("Missing files"), {QString::number(lacking.Count()), description, errors,
                                              QString::number(code), client->GetLastResponse()});
        missing = true;
      }
    } else {
      // A failed file upload does not end the publish: the class data is already up, and the final
      // reload still runs.
      DoProgress(thread, 0, QStringLiteral("Upload succeeded, some files will be uploaded later"));
      Log(QStringLiteral("Upload of files failed"), {errors, QString::number(code), client->GetLastResponse()});
    }
  }

  Log(QStringLiteral("Reload contest"));
  // The final reload's range follows the file step: 90 to 95 after files, 75 to 90 when none were
  // asked for. Its result does not change the outcome.
  ReloadContest(*client, competitionId, errors, code, requested ? 90 : 75, requested ? 95 : 90, thread, window, false,
                false, s.Token);

  // The last report says what the log says: success only when it is one.
  QString outcome = QStringLiteral("Finished successfully");
  // In the final report and log, missing files take precedence over re-evaluated flights.
  if (missing)
    outcome = QStringLiteral("Finished upload. Warning: some files were missing. Please contact Pelmora for support.");
  else if (requested)
    outcome = QStringLiteral("Finished upload. Warning: some flights were manipulated and had to be reevaluated.");
  Log(outcome);
  DoProgress(thread, 100, outcome);

  Log(QStringLiteral("Saving updated qzcx to disk with all containers"), {s.FileName});
  try {
    QByteArray all;
    // The save to disk differs from the upload save in its class id and masterData arguments. When
    // the service's class list can be read, its upload versions are written into these bytes
    // before they go to s.FileName.
    if (SaveContainer(Database(), all, errors, false, nullptr, -16384, true)) {
      TCJsonArray classes;
      if (client->GetClasses(&classes)) {
        TClassInfoList infos;
        TRPService::JaClasses2LClasses(classes, infos);
        TRPService::WriteUploadVersions(infos, all, s.Test, s.ClassId);
      }
      QSaveFile file(s.FileName);
      // QSaveFile writes to a temporary file and replaces s.FileName only on commit, so a failed
      // write leaves the old file in place; failures are only logged.
      if (!file.open(QIODevice::WriteOnly) || file.write(all) != all.size() || !CommitWhole(file))
        Log(QStringLiteral("Saving updated qzcx failed"), {file.errorString()});
      if (!QFile::exists(s.FileName)) Log(QStringLiteral("Writing to disk failed"));
    } else {
      Log(QStringLiteral("Saving updated qzcx failed"), {errors});
    }
  } catch (const EAppError& e) {
    Log(QStringLiteral("Exception while saving updated qzcx"), {e.Message()});
  } catch (const std::exception& e) {
    Log(QStringLiteral("Exception while saving updated qzcx"), {QString::fromUtf8(e.what())});
  }
  // Once the class data is uploaded, the publish counts as done, whatever the final reload or the
  // save to disk did.
  return true;
}

bool TContest::PublishFiles(TCCompRPost& client, const TRPDiff& diff, QString& errors, int32_t& code, int start,
                            int end, TContestThread* thread, TCJsonArray& missing) {
  // Each report moves the percentage by step. Start 70, end 85 and 4 files give step 3: 70 for
  // preparing, then 73, 76, 79 and 82 for the passes.
  const int n = diff.Count();
  const int step = (end - start) / (n + 1);
  int percent = start;
  const auto report = [&](const QString& text) {
    DoProgress(thread, percent, text);
    percent += step;
  };
  const int64_t classId = Header.Id;
  report(QStringLiteral("Preparing files"));
  Log(QStringLiteral("Prepare database and files"));
  if (PublishFilesOneByOne) {
    // Each pass saves a single-file container for what the service still lacks, uploads it, and
    // takes the service's answer as the next list.
    TRPDiff latest = diff;
    for (int pass = 1; pass <= n; ++pass) {
      QByteArray container;
      if (!SaveContainer(Database(), container, errors, true, &latest, classId, false)) {
        Log(QStringLiteral("Save database with files failed"), {errors});
        return false;
      }
      const QString text = QStringLiteral("Uploading file %1/%2").arg(pass).arg(n);
      report(text);
      Log(text);
      TCJsonArray answer;
      const TUploadStream upload(container);
      if (!client.PutContest(upload.Get(), classId, &answer, code, errors)) {
        Log(QStringLiteral("Upload database and file failed"), {QString::number(code), errors});
        return false;
      }
      Log(QStringLiteral("Upload database and file succeeded"), {QString::number(code), errors});
      latest.Clear();
      latest.LoadFromJson(&answer);
      // An empty answer means the service has everything.
      if (latest.Count() == 0) return true;
    }
    // After n passes something is still lacking, so the result is false; with no file at all (n is
    // 0) it is true.
    return n == 0;
  }
  QByteArray container;
  // Batch mode makes one container with every file in diff and one upload. What the service still
  // lacks comes back through missing.
  if (!SaveContainer(Database(), container, errors, false, &diff, classId, false)) {
    Log(QStringLiteral("Save database with files failed"), {errors});
    return false;
  }
  report(QStringLiteral("Uploading files"));
  Log(QStringLiteral("Upload database and files"));
  const TUploadStream upload(container);
  const bool ok = client.PutContest(upload.Get(), classId, &missing, code, errors);
  if (!ok) Log(QStringLiteral("Upload database and files failed"), {errors});
  return ok;
}

bool TContest::ReloadContest(TCCompRPost& client, const QString& competitionId, QString& errors, int32_t& code,
                             int start, int end, TContestThread* thread, IContestWin* window, bool withAirspace,
                             bool withWaypoints, const QString& token) {
  // Starts with another Hello on the same client before downloading.
  DoProgress(thread, start, QStringLiteral("Downloading data"));
  Log(QStringLiteral("Hello"), {competitionId, token});
  if (!client.Hello(competitionId, token, code, errors)) {
    DoProgress(thread, 0, QStringLiteral("Download init of update failed"));
    Log(QStringLiteral("Download init of update failed"), {errors, QString::number(code)});
    return false;
  }
  Log(QStringLiteral("Download qzcx"));
  QByteArray data;
  // The download asks for waypoint and airspace files only when the flags say so, and passes on
  // the client's archived state.
  if (!TRPDBUtil::DownloadContest(client, data, withWaypoints, errors, code, client.IsArchived(), withAirspace)) {
    DoProgress(thread, 0, QStringLiteral("Download of update failed"));
    Log(QStringLiteral("Download of update failed"), {errors, QString::number(code)});
    return false;
  }
  DoProgress(thread, end, QStringLiteral("Updating data"));
  TClassInfoList infos;
  TCJsonArray classes;
  // If the class list cannot be read, infos stays empty.
  if (client.GetClasses(&classes)) TRPService::JaClasses2LClasses(classes, infos);
  Log(QStringLiteral("Update database"));
  bool ok = false;
  // The database is replaced from the downloaded bytes on the main thread, like every database
  // access here. The window's upload versions change only after a successful reload.
  OnMainThread([&] {
    TRPDB* db = Database();
    if (!db) {
      errors = QStringLiteral("No database");
      return;
    }
    try {
      QBuffer buffer(&data);
      buffer.open(QIODevice::ReadOnly);
      ok = db->ReloadKeepingClass(buffer, errors, this);
    } catch (const EAppError& e) {
      errors = e.Message();
    }
    if (ok && window) window->ApplyUploadVersions(infos);
  });
  if (!ok) {
    DoProgress(thread, 0, QStringLiteral("Update failed"));
    Log(QStringLiteral("Update failed"), {errors});
  }
  return ok;
}

// --- Task templates

bool TContest::PublishTasks(TCCompRPost& client, bool& changed, bool versionCheck) {
  changed = false;
  QString service, user, date;
  int64_t serviceVersion = -1;
  // A failed read counts as an empty service text with version -1.
  if (!client.GetTasks(service, serviceVersion, user, date)) {
    service.clear();
    serviceVersion = -1;
  }
  TRPDB* db = Database();
  QString local;
  int64_t localVersion = -1;
  // The database's task text and version are read on the main thread.
  OnMainThread([&] {
    if (!db) return;
    local = db->FMasterTasksText;
    localVersion = db->FTempTasksVersion;
  });

  QString errors;
  int32_t code = 0;
  // The lock result is stored on the class and the window's access mode is refreshed, even when
  // the texts then turn out equal.
  const bool locked = client.LockContest(code, errors);
  OnMainThread([&] {
    ServiceLocked = locked;
    if (IContestWin* window = CurrentContestWin()) window->ApplyAccessMode();
  });
  // Texts that differ only in letter case count as equal: nothing is written and changed stays
  // false.
  if (service.compare(local, Qt::CaseInsensitive) == 0) return true;
  if (!db) return false;

  // The service's text is taken when it is newer (with versionCheck) or when this program holds no
  // competition lock. With versionCheck, FSavedChangeText is set to the dumped competition
  // afterwards.
  if ((versionCheck && serviceVersion > localVersion) || !locked) {
    // The service's tasks win; taking them is no local change.
    OnMainThread([&] {
      db->FMasterTasksText = service;
      if (versionCheck) db->FSavedChangeText = DumpObjectText(QStringLiteral("competition"), *db, 0);
    });
    changed = true;
    return true;
  }

  int64_t version = 1;
  OnMainThread([&] {
    local = db->FMasterTasksText;
    // The new version is one above the service's: 7 gives 8, and an unread service version (-1)
    // gives 1. It is stored as the local version before the upload.
    if (serviceVersion >= 0 && serviceVersion + 1 > 0) version = serviceVersion + 1;
    db->FTempTasksVersion = version;
  });
  // The task text is uploaded JSON-escaped, with the current time in the service's date format.
  const QString escaped = QString::fromUtf8(EscapeJsonText(local));
  return client.PutTasks(escaped, version, QString::fromLatin1(FormatServiceDateTime(ContestNow())), code, errors);
}
