#include "competition/class_migration.h"

#include <QBuffer>
#include <QFile>
#include <QSaveFile>

#include "binding/json_arrays.h"
#include "binding/rpost.h"
#include "binding/streams.h"
#include "competition/contest.h"
#include "competition/publish_support.h"
#include "competition/rp_service.h"
#include "core/app_error.h"
#include "core/log_writer.h"
#include "core/save_file.h"

namespace {

const QString LogName = QStringLiteral("rp2.log");

void Log(const QString& text, std::initializer_list<QString> values = {}) { LogValues(LogName, text, values); }

// A container file read into a new database whose container path is
// containerPath; none when the file does not open or read.
std::unique_ptr<TRPDB> LoadContainer(const QString& path, const QString& containerPath) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return nullptr;
  auto db = std::make_unique<TRPDB>();
  db->FFileName = containerPath;
  QString errors;
  try {
    if (!db->LoadFromQZCX(file, errors, false)) return nullptr;
  } catch (const EAppError& e) {
    Log(QStringLiteral("[MIGRATION] Container unreadable"), {path, e.Message()});
    return nullptr;
  }
  return db;
}

TContest* FindClass(const TRPDB& db, int64_t id) {
  for (int i = 0; i < db.ClassCount(); ++i)
    if (TContest* c = db.GetClass(i); c && c->Header.Id == id) return c;
  return nullptr;
}

bool Save(TRPDB& db, QByteArray& bytes, QString& errors, int64_t classId, bool masterData) {
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  try {
    return db.SaveToStream(buffer, errors, false, nullptr, classId, masterData);
  } catch (const EAppError& e) {
    errors = e.Message();
    return false;
  }
}

}  // namespace

TMigratedClass PrepareMigratedClass(const TContest& open, const QString& oldPath, const QString& newPath,
                                    int64_t newClassId, int64_t newCompetitionId) {
  {
    const auto target = LoadContainer(newPath, newPath);
    if (!target || !FindClass(*target, newClassId)) return {};
  }
  TMigratedClass result;
  result.Database = LoadContainer(oldPath, newPath);
  if (!result.Database) return {};
  TContest* contest = FindClass(*result.Database, open.Header.Id);
  if (!contest) return {};
  result.Database->FHeader.Id = newCompetitionId;
  contest->Header.Id = newClassId;
  contest->SetFileName(newPath);
  // New records for the service.
  for (int i = 0; i < contest->Contestants().Count(); ++i) {
    TContestant* c = contest->Contestants().GetContestant(i);
    c->Header.Id = 0;
    for (const auto& pilot : c->Pilots) pilot->Header.Id = 0;
  }
  for (int d = 0; d < contest->Count(); ++d) {
    TContestDay* day = contest->GetDay(d);
    day->Header.Id = 0;
    for (int e = 0; e < day->Count(); ++e) day->GetEntry(e)->Header.Id = 0;
  }
  result.Contest = contest;
  return result;
}

bool MigrateClass(const TContest& open, const QString& newPath, bool test, const QString& user,
                  const QString& password, const QString& accountId, int64_t newClassId, int64_t newCompetitionId) {
  const QString oldPath = open.GetFileName();
  TMigratedClass migrated = PrepareMigratedClass(open, oldPath, newPath, newClassId, newCompetitionId);
  if (!migrated.Contest) {
    Log(QStringLiteral("[MIGRATION] Failed to merge competition."), {oldPath});
    return false;
  }
  TConnectionTimeout timeout(30);
  if (accountId.isEmpty() || user.isEmpty() || password.isEmpty()) {
    Log(QStringLiteral("[MIGRATION] No DestAccountId / DestUser / DestPass."));
    return false;
  }
  QString errors, lastName, firstName, signedInId;
  int32_t code = 0;
  if (!LoginCloudAccount(user, password, true, errors, code, lastName, firstName, signedInId, true)) {
    Log(QStringLiteral("[MIGRATION] Login failed (%1: %2).").arg(code).arg(errors));
    return false;
  }
  if (signedInId.compare(accountId, Qt::CaseInsensitive) != 0) {
    Log(QStringLiteral("[MIGRATION] AccountId not equal (%1,%2).").arg(signedInId, accountId));
    return false;
  }
  const auto client = TRPService::MakeClient(test);
  if (!client->Hello(QString::number(newCompetitionId), accountId, code, errors)) {
    Log(QStringLiteral("[MIGRATION] Hello failed (%1).").arg(errors));
    return false;
  }
  const QString minimum = client->GetVolantisVersion();
  bool parsed = false;
  const bool outdated = ProgramVersionOutdated(minimum, parsed);
  if (!parsed) {
    Log(QStringLiteral("[MIGRATION] Version parsing vailed failed (%1).").arg(minimum));
    return false;
  }
  if (outdated) {
    Log(QStringLiteral("[MIGRATION] Version is out of date."));
    return false;
  }
  if (client->GetUploadVersion(newClassId) > open.UploadVersion) {
    Log(QStringLiteral("[MIGRATION] Online version is newer."));
    return false;
  }
  if (!client->LockClass(newClassId, code, errors)) {
    Log(QStringLiteral("[MIGRATION] Lock class failed."));
    return false;
  }
  QByteArray bytes;
  if (!Save(*migrated.Database, bytes, errors, newClassId, false)) {
    Log(QStringLiteral("[MIGRATION] Save failed (%1).").arg(errors));
    return false;
  }
  TCStreamMemory stream;
  if (stream.SetContentPtr(bytes.constData(), static_cast<int32_t>(bytes.size())) != 0) {
    Log(QStringLiteral("[MIGRATION] Stream transform failed."));
    return false;
  }
  TCJsonArray ignored;  // the files it asks for come with the next publish
  if (!client->PutContest(&stream, newClassId, &ignored, code, errors)) {
    Log(QStringLiteral("[MIGRATION] Upload failed (%1).").arg(errors));
    return false;
  }
  QByteArray all;
  if (!Save(*migrated.Database, all, errors, -16384, true)) {
    Log(QStringLiteral("[MIGRATION] Second save failed (%1).").arg(errors));
    return false;
  }
  TCJsonArray classes;
  if (client->GetClasses(&classes)) {
    TClassInfoList infos;
    TRPService::JaClasses2LClasses(classes, infos);
    TRPService::WriteUploadVersions(infos, all, test, newClassId);
  }
  QSaveFile file(newPath);
  if (!file.open(QIODevice::WriteOnly) || file.write(all) != all.size() || !CommitWhole(file)) {
    Log(QStringLiteral("[MIGRATION] Writing failed (%1).").arg(file.errorString()));
    return false;
  }
  return true;
}
