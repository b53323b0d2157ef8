/*
 * Moves competition data between the scoring service and local zip containers. WriteUploadVersions
 * and ReadUploadVersions keep each class's upload version in a text entry of the container, with
 * the open class on its first line. The downloads and the unlock use a TCCompRPost client built by
 * MakeClient, and UnlockClass and DownloadFlights each create a fresh client and call Hello on it
 * before any other request. For archived data the service returns link lists, and each linked file
 * is fetched and added to a container under a name derived from its extension. LoginCloudAccount
 * signs in to the cloud account service and returns the holder's id and names; failures are
 * reported through the errors and code out-parameters and logged to rp2.log.
 */
#include "competition/rp_service.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>

#include "binding/json_arrays.h"
#include "binding/json_records.h"
#include "binding/cloud_client.h"
#include "binding/cloud_secrets.h"
#include "binding/rpost.h"
#include "binding/streams.h"
#include "binding/string_list.h"
#include "competition/contest.h"
#include "competition/file_kinds.h"
#include "competition/publish_support.h"
#include "competition/rp_db.h"
#include "core/ansi_text.h"
#include "core/app_error.h"
#include "core/http_utils.h"
#include "core/log_writer.h"

namespace {

// The entry is found and replaced by a case-insensitive comparison of its name, both when reading
// and when writing.
const QString UvEntry = QStringLiteral("uv.meta");
// Put at the start of every line when the container is written in test mode; on reading, a line
// carrying it sets the test flag.
const QString TestPrefix = QStringLiteral("#TESTRP");

// Turns an unreadable container into false plus a log line instead of an exception.
// ExtendArchivedContainer calls UnzipStreamToList directly, so its exception reaches its caller.
bool Unzip(const QByteArray& container, TZipEntryList& entries) {
  try {
    entries = UnzipStreamToList(container);
    return true;
  } catch (const EAppError& e) {
    LogValues(QStringLiteral("rp2.log"), QStringLiteral("Container unreadable"), {QStringLiteral("msg=") + e.Message()});
    return false;
  }
}

QByteArray StreamBytes(const TCStreamBase& stream) {
  int32_t size = 0;
  // A null pointer or a size of zero or less gives an empty array; otherwise the bytes are copied
  // into the QByteArray.
  const void* bytes = stream.GetContentPtr(size);
  return bytes && size > 0 ? QByteArray(static_cast<const char*>(bytes), size) : QByteArray();
}

QStringList ListTexts(const TCStringList& list) {
  QStringList texts;
  for (int32_t i = 0; i < list.GetSize(); ++i) texts << list.GetAt(i);
  return texts;
}

}  // namespace

// Entries for which GetCompClassInfo gives nothing are skipped. The list is appended to, and then
// the whole list, old entries included, is sorted by id.
void TRPService::JaClasses2LClasses(const TCJsonArray& array, TClassInfoList& list) {
  for (int32_t i = 0; i < array.GetSize(); ++i)
    if (auto info = array.GetCompClassInfo(i)) list.push_back(std::move(info));
  SortById(list);
}

void TRPService::SortById(TClassInfoList& list) {
  // Being a stable sort, it keeps entries with equal ids in their previous order.
  std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a->GetID() < b->GetID(); });
}

// One info per class, in the database's order and unsorted, holding only the id, the name and the
// upload version.
TClassInfoList TRPService::DBClasses2LClasses(const TRPDB& db) {
  TClassInfoList list;
  for (int i = 0; i < db.ClassCount(); ++i) {
    const TContest* c = db.GetClass(i);
    auto info = std::make_unique<TCJCompClassInfo>();
    info->SetID(c->Header.Id);
    info->SetName(c->ClassName);
    info->SetUploadVersion(c->UploadVersion);
    list.push_back(std::move(info));
  }
  return list;
}

// On an unreadable container, returns false and leaves the container untouched. Otherwise every
// existing entry with the upload-versions name is removed before the new one is added, so exactly
// one remains.
bool TRPService::WriteUploadVersions(const TClassInfoList& list, QByteArray& container, bool test, int64_t openClassId) {
  TZipEntryList entries;
  if (!Unzip(container, entries)) return false;
  entries.erase(std::remove_if(entries.begin(), entries.end(),
                               [](const TZipEntry& e) { return e.Name.compare(UvEntry, Qt::CaseInsensitive) == 0; }),
                entries.end());
  const QString prefix = test ? TestPrefix : QString();
  const auto line = [&](const TCJCompClassInfo& info) {
    // For example, test mode with id 12, version 3 and name Club gives "#TESTRP12\t3\tClub\r\n".
    return QStringLiteral("%1%2\t%3\t%4\r\n").arg(prefix).arg(info.GetID()).arg(info.GetUploadVersion()).arg(info.GetName());
  };
  QString text;
  // The open class is written first because ReadUploadVersions treats the first line's id as the
  // open class. When no class has openClassId, the first class of the list takes that line and
  // reads back as the open one.
  for (const auto& info : list)
    if (info->GetID() == openClassId) text += line(*info);
  for (const auto& info : list)
    if (info->GetID() != openClassId) text += line(*info);
  // Encoded as Windows-1252, matching DecodeWindows1252 on read, and appended as the container's
  // last entry.
  entries.push_back({UvEntry, EncodeWindows1252(text)});
  container = ZipListToStream(entries);
  return true;
}

bool TRPService::ReadUploadVersions(TClassInfoList& list, const QByteArray& container, int64_t& openClassId, bool& test) {
  // Reset before anything can fail, so an unreadable container or a missing entry returns false
  // with -1 and false. The list is appended to and never cleared.
  openClassId = -1;
  test = false;
  TZipEntryList entries;
  if (!Unzip(container, entries)) return false;
  const auto uv = std::find_if(entries.begin(), entries.end(),
                               [](const TZipEntry& e) { return e.Name.compare(UvEntry, Qt::CaseInsensitive) == 0; });
  if (uv == entries.end()) return false;
  const QStringList lines = SplitTextLines(DecodeWindows1252(uv->Data));
  for (qsizetype n = 0; n < lines.size(); ++n) {
    QString text = lines[n];
    // The prefix is handled line by line; test becomes true if any line carries it and is never
    // set back to false.
    if (text.startsWith(TestPrefix)) {
      test = true;
      text.remove(0, TestPrefix.size());
    }
    static const QRegularExpression separators(QStringLiteral("[\t ]+"));
    // Fields split at runs of tabs or spaces, so a name is rebuilt with single spaces:
    // "12\t3\tOpen  Class" gives the name "Open Class".
    const QStringList fields = text.split(separators, Qt::SkipEmptyParts);
    if (fields.size() < 2) continue;
    bool idOk = false, versionOk = false;
    const int64_t id = fields[0].toLongLong(&idOk);
    const int64_t version = fields[1].toLongLong(&versionOk);
    // Lines with fewer than two fields, or with a non-numeric id or version, are skipped.
    if (!idOk || !versionOk) continue;
    auto info = std::make_unique<TCJCompClassInfo>();
    info->SetID(id);
    info->SetUploadVersion(version);
    info->SetName(fields.size() > 2 ? fields.mid(2).join(QLatin1Char(' ')) : QString::number(id));
    list.push_back(std::move(info));
    if (n == 0) openClassId = id;
  }
  return true;
}

QString TRPService::UrlEntryName(const QString& link) {
  // Keeps the text after the last slash, or the whole link when there is none, because lastIndexOf
  // gives -1 and mid then starts at 0.
  const QString name = link.mid(link.lastIndexOf(QLatin1Char('/')) + 1);
  if (name.isEmpty() || name == QLatin1String("..") || name.contains(QLatin1Char('\\'))) return {};
  // An empty extension never matches. The file kinds are tried in the order 4, 2, 3 and the first
  // match wins; matched files go under that kind's subfolder, while flight logs go at the root.
  const auto is = [&](const QString& ext) { return !ext.isEmpty() && name.endsWith(ext, Qt::CaseInsensitive); };
  if (is(FileKindExtension(4))) return FileKindSubfolder(4) + QLatin1Char('/') + name;
  if (is(FileKindExtension(2))) return FileKindSubfolder(2) + QLatin1Char('/') + name;
  if (is(FileKindExtension(3))) return FileKindSubfolder(3) + QLatin1Char('/') + name;
  if (is(QStringLiteral(".igc"))) return name;
  return {};
}

// Each failed fetch is logged and overwrites errors and code, but the loop goes on, so only the
// last failure is reported. The files that were fetched are still added, and a successful fetch
// leaves errors and code as they were.
void TRPService::AddFilesFromUrls(TCCompRPost& client, TZipEntryList& entries, QString& errors, int32_t& code,
                                  const QStringList& links) {
  for (const QString& link : links) {
    const QString name = UrlEntryName(link);
    if (name.isEmpty()) continue;  // a kind the competition does not keep
    TCStreamMemory data;
    QString local;
    int32_t localCode = 0;
    if (!client.GetUrl(link, &data, localCode, local)) {
      LogValues(QStringLiteral("rp2.log"), QStringLiteral("GetUrl failed"),
                {QStringLiteral("url=") + link, QStringLiteral("code=%1").arg(localCode)});
      errors = local;
      code = localCode;
      continue;
    }
    entries.push_back({name, StreamBytes(data)});
  }
}

// Unzip errors throw to the caller. The waypoint files, then the airspace files, are appended
// after the entries already in the container.
QByteArray TRPService::ExtendArchivedContainer(TCCompRPost& client, const QByteArray& container,
                                               const QStringList& waypointLinks, QString& errors, int32_t& code,
                                               const QStringList& airspaceLinks) {
  TZipEntryList entries = UnzipStreamToList(container);
  AddFilesFromUrls(client, entries, errors, code, waypointLinks);
  AddFilesFromUrls(client, entries, errors, code, airspaceLinks);
  return ZipListToStream(entries);
}

// The archive holds only the fetched files; it is empty when no link gives a kept file or every
// fetch fails.
QByteArray TRPService::ArchiveFromUrls(TCCompRPost& client, const QStringList& links, int32_t& code, QString& errors) {
  TZipEntryList entries;
  AddFilesFromUrls(client, entries, errors, code, links);
  return ZipListToStream(entries);
}

std::unique_ptr<TCCompRPost> TRPService::MakeClient(bool test) {
  const auto secrets = TICloudSecrets::CreateNew();
  auto client = std::make_unique<TCCompRPost>(test, secrets.get());
  QString address, port, user, password;
  // A proxy is set only when settings exist and the address is not empty; a port that does not
  // parse as a number is passed as 0.
  if (GetProxySettings(address, port, user, password) && !address.isEmpty()) {
    bool ok = false;
    const int32_t number = port.toInt(&ok);
    client->SetProxyData(QString(), address, ok ? number : 0, user, password);
  }
  return client;
}

bool TRPDBUtil::UnlockClass(bool test, int64_t classId, int64_t competitionId, int64_t accountId, QString& errors,
                            int32_t& code) {
  const auto client = TRPService::MakeClient(test);
  if (!client->Hello(QString::number(competitionId), QString::number(accountId), code, errors)) return false;
  return client->UnlockClass(classId, code, errors);
}

// For every class, exactly one of three credential sets is handed to the window, keyed by the
// class id. A non-numeric account id counts as 0, so a class whose lock id is 0 is treated as
// mine. In Drop mode, a successful open class is cleared even if it is mine. In Claim mode, the
// successful open class gets this account's credentials even before its lock id says so. Any other
// class shows its locker's names.
void TRPDBUtil::UpdateClassLocks(TClassLockMode mode, bool success, const QString& accountIdText,
                                 IClassCredentials* window, bool test, const TClassInfoList& classes,
                                 const QString& lastName, const QString& firstName, const QString& password,
                                 const QString& user, int64_t openClassId) {
  if (!window) return;
  bool ok = false;
  int64_t accountId = accountIdText.trimmed().toLongLong(&ok);
  if (!ok) accountId = 0;
  for (const auto& info : classes) {
    const int64_t id = info->GetID();
    const bool openAndDone = success && id == openClassId;
    const bool mine = info->GetLockId() == accountId || (mode == TClassLockMode::Claim && openAndDone);
    if (mode == TClassLockMode::Drop && openAndDone)
      window->SetCredentials({}, {}, test, {}, {}, {}, id);
    else if (mine)
      window->SetCredentials(user, password, test, lastName, firstName, accountIdText, id);
    else
      window->SetCredentials({}, {}, test, info->GetLockLastName(), info->GetLockFirstName(), {}, id);
  }
}

bool TRPDBUtil::DownloadContest(TCCompRPost& client, QByteArray& out, bool withWaypoints, QString& errors,
                                int32_t& code, bool archived, bool withAirspace) {
  TCStreamMemory data;
  // An archived contest comes as a container plus link lists, and the linked files are fetched
  // into it. An unzip exception becomes errors and false, but failed file fetches still return
  // true, with errors and code set.
  if (archived) {
    TCStringList waypoints, airspaces;
    if (!client.GetArchivedContest(&data, &waypoints, &airspaces, withWaypoints, withAirspace, code, errors))
      return false;
    try {
      out = TRPService::ExtendArchivedContainer(client, StreamBytes(data), ListTexts(waypoints), errors, code,
                                                ListTexts(airspaces));
    } catch (const EAppError& e) {
      errors = e.Message();
      return false;
    }
    return true;
  }
  if (!client.GetContest(&data, withWaypoints, withAirspace, code, errors)) return false;
  out = StreamBytes(data);
  return true;
}

// The archive is appended to out, not assigned. For an archived competition, flights is filled by
// the link query and the files are fetched one by one; otherwise both come from GetScoredFlights.
bool TRPDBUtil::DownloadFlights(QByteArray& out, bool test, TCJsonArray& flights, QString& errors, int32_t& code,
                                int64_t competitionId, int64_t accountId) {
  const auto client = TRPService::MakeClient(test);
  if (!client->Hello(QString::number(competitionId), QString::number(accountId), code, errors)) return false;
  QByteArray archive;
  if (client->IsArchived()) {
    TCStringList links;
    if (!client->GetArchivedFlights(&links, &flights, code, errors)) return false;
    archive = TRPService::ArchiveFromUrls(*client, ListTexts(links), code, errors);
  } else {
    TCStreamMemory data;
    if (!client->GetScoredFlights(&data, &flights, code, errors)) return false;
    archive = StreamBytes(data);
  }
  out.append(archive);
  return true;
}

// The log flag controls only the informational lines, while login and GetMe failures are logged in
// every case. Passwords pass through PasswordForLog before they are logged. The account fields are
// set only when both calls succeed.
bool LoginCloudAccount(const QString& user, const QString& password, bool log, QString& errors, int32_t& code,
                       QString& lastName, QString& firstName, QString& accountId, bool useProxy) {
  const QString logName = QStringLiteral("rp2.log");
  if (log) LogValues(logName, QStringLiteral("Login"), {});
  const auto secrets = TICloudSecrets::CreateNew();
  TCCloud cloud(true, QString(), secrets.get());
  QString address, port, proxyUser, proxyPassword;
  if (useProxy && GetProxySettings(address, port, proxyUser, proxyPassword) && !address.isEmpty()) {
    bool ok = false;
    const int32_t number = port.toInt(&ok);
    cloud.SetProxyData(QString(), address, ok ? number : 0, proxyUser, proxyPassword);
    if (log)
      LogValues(logName, QStringLiteral("Proxy"),
                {address, QString::number(ok ? number : 0), proxyUser, PasswordForLog(proxyPassword)});
  }
  if (log) LogValues(logName, QStringLiteral("Login"), {user, PasswordForLog(password)});
  int64_t serial = 0;
  if (!cloud.Login(user, password, serial, code, errors)) {
    LogValues(logName, QStringLiteral("Login failed"), {errors, QString::number(code)});
    return false;
  }
  TCJAccount account;
  if (!cloud.GetMe(&account, code, errors)) {
    LogValues(logName, QStringLiteral("GetMe failed"), {errors, QString::number(code)});
    return false;
  }
  accountId = account.GetAccountId();
  firstName = account.GetFirstName();
  lastName = account.GetLastName();
  return true;
}
