// The competition's classes as the scoring service lists them, their upload
// versions carried in a container as "uv.meta", and the files a download
// links to.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

#include "competition/rp_db_util.h"
#include "core/image_utils.h"

class TRPDB;

class TRPService {
 public:
  // Appends every class info of the array, then sorts the list by the
  // whole 64-bit class id.
  static void JaClasses2LClasses(const TCJsonArray& array, TClassInfoList& list);
  static void SortById(TClassInfoList& list);
  // One info per class of the competition, in class order.
  static TClassInfoList DBClasses2LClasses(const TRPDB& db);
  // Replaces "uv.meta" of the container: the open class's line first, then
  // the others in list order. False when the bytes are no zip archive.
  static bool WriteUploadVersions(const TClassInfoList& list, QByteArray& container, bool test, int64_t openClassId);
  // Appends the classes of the container's "uv.meta"; openClassId is the id
  // of its first line (-1 when that line does not read). False without the
  // entry or for bytes that are no zip archive.
  static bool ReadUploadVersions(TClassInfoList& list, const QByteArray& container, int64_t& openClassId, bool& test);
  // The entry a downloaded file of the link goes under: "waypoint/x.qzp",
  // "airspace/x.qzb", "airspace/x.txt", "x.igc"; empty for any other kind
  // (the file is left out) and for a link without a plain file name.
  static QString UrlEntryName(const QString& link);
  // Fetches every link (unsigned) and adds the file under UrlEntryName;
  // failed fetches and other kinds are left out. errors and code are the
  // client's of the last failure.
  static void AddFilesFromUrls(TCCompRPost& client, TZipEntryList& entries, QString& errors, int32_t& code,
                               const QStringList& links);
  // The container with the files of both link lists added (waypoints first).
  static QByteArray ExtendArchivedContainer(TCCompRPost& client, const QByteArray& container,
                                            const QStringList& waypointLinks, QString& errors, int32_t& code,
                                            const QStringList& airspaceLinks);
  // A new archive of the files of the links.
  static QByteArray ArchiveFromUrls(TCCompRPost& client, const QStringList& links, int32_t& code, QString& errors);
  // A client of its own for the test or production service, with the
  // proxy of the settings.
  static std::unique_ptr<TCCompRPost> MakeClient(bool test);
};

// Signs in to the cloud account (production service) and reads the account:
// its id (the scoring service's lock token) and names. Failures are logged to
// rp2.log whatever logging says; a password is logged only as "(set)" or
// "(empty)".
bool LoginCloudAccount(const QString& user, const QString& password, bool log, QString& errors, int32_t& code,
                       QString& lastName, QString& firstName, QString& accountId, bool useProxy);
