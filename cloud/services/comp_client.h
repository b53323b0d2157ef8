// The competition client of the Ridgepost scoring service. Hello opens one
// competition: its reply carries the links every later operation follows,
// the classes with their lock holders, the program version the service
// expects and the stored task templates. After it the client moves the
// competition file, task templates and flights, and takes class locks.
//
// Threads: any thread may run any operation; each takes its own pooled
// request. What Hello read (links, classes, texts, flags, templates) is
// written and copied under the client's state lock, so a reader never sees
// half of a reply. Arrays and lists handed in belong to the caller and are
// filled without a lock.
//
// Failures: every operation returns false with the HTTP status of its last
// exchange in code and a text in errors; nothing throws. The signed header
// goes only to the service's own addresses (the configured production and
// test competition addresses, https); links to other hosts go unsigned.
#pragma once

#include <cstdint>
#include <functional>

#include "core/containers.h"
#include "core/cstring.h"
#include "core/json_model.h"
#include "services/rpost.h"
#include "services/service_config.h"

namespace cloud {

class CStreamBase;
class CWebRequest;
struct ICloudSecrets;

class CCompRPost : public CRPost {
 public:
  // Adds a reference to secrets and also takes over the one it is handed:
  // the client gives up two when it goes. Null secrets add and release
  // nothing (such a client serves only the table operations).
  CCompRPost(bool test, ICloudSecrets* secrets);
  ~CCompRPost() override;

  // The test or the production competition address for URLs built from now
  // on; the user agent becomes empty.
  void SetTest(bool test);
  bool GetTest() const;
  // Hello's "archived".
  bool IsArchived() const;

  // ---- contest list and Hello ----

  // The competitions accountId may manage, as CJCompInfo records appended
  // to contests.
  bool GetContests(const CString& accountId, CJsonArray* contests, int32_t& code, CString& errors);
  // Opens competition compId for accountId; afterwards the client knows its
  // links, classes, templates and version. The ids are kept only on success.
  bool Hello(const CString& compId, const CString& accountId, int32_t& code, CString& errors);
  // Readers of the two replies; true when they set no error text. The
  // reply becomes the last response.
  bool ParseContests(CStreamBase* reply, CJsonArray* contests, CString& errors);
  bool ParseHello(CStreamBase* reply, CString& errors);

  // The class records of the last Hello appended to classes, each with a
  // reference for that array; false for a missing array or no classes.
  bool GetClasses(CJsonArray* classes) const;
  // The class with that id, with a reference for the caller; null when the
  // last Hello did not list it.
  CJCompClassInfo* FindClass(int64_t classId) const;
  // -1 for a class the last Hello did not list.
  int64_t GetUploadVersion(int64_t classId) const;

  // A copy of the stream's whole content becomes the last response; the
  // stream's position is kept.
  void SetLastResponse(CStreamBase* stream);
  CString GetLastResponse() const;
  // The header text of the last signed request (its signature shown as
  // "***"), for uploads followed by the form's part names and values.
  CString GetLastRequest() const;
  CString GetVolantisVersion() const;
  // Relation names of the replies are this prefix followed by a word:
  // "http://" + the service's host + "/rel/".
  CString RelationPrefix() const;

  // ---- competition file, file kinds and task templates (comp_files.cpp) ----

  // The competition file into strm; waypoints/airspace ask the service to
  // add its own waypoint and airspace files. A successful download still
  // leaves "Invalid server response, code = 200" in errors.
  bool GetContest(CStreamBase* strm, bool waypoints, bool airspace, int32_t& code, CString& errors);
  // The same for an archived competition; with either flag the waypoint and
  // airspace file links go to wps and as (may be null) first.
  bool GetArchivedContest(CStreamBase* strm, CStringList* wps, CStringList* as, bool waypoints, bool airspace,
                          int32_t& code, CString& errors);
  // Any address, unsigned, into strm.
  bool GetUrl(const CString& url, CStreamBase* strm, int32_t& code, CString& errors);
  // Uploads the container file for one class; what the service still lacks
  // comes back as CJCompFileDiff records in fileDiffs (may be null).
  bool PutContest(CStreamBase* strm, int64_t classId, CJsonArray* fileDiffs, int32_t& code, CString& errors);
  bool ParseFileDiffs(CStreamBase* reply, CJsonArray* diffs, CString& errors);
  // "links" -> "flights", "waypoint", "airspace" member values into the
  // lists given (null lists are skipped). Always true.
  bool ParseArchiveLinks(CStreamBase* reply, CStringList* flights, CStringList* wps, CStringList* as,
                         CString& errors);

  // The file kinds 2..11 of the service (the table in comp_files.cpp); false for a kind or text
  // not in the table (ComposeProvider also for kinds without a provider).
  static bool ComposeMimeType(int32_t type, CString& text);
  static bool ComposeExtension(int32_t type, CString& ext);
  static bool ComposeSubfolder(int32_t type, CString& sub);
  static bool ComposeProvider(int32_t type, CString& provider);
  static bool ParseMimeType(const CString& text, int32_t& type);

  // The task-template text: "version=", "user=" (the account id of the
  // last Hello; userId is not used), "modified=", "qzp", then the task
  // text, joined by CR LF, or by the four characters \r\n when escaped.
  CString ComposeTempTasksMeta(const CString& tasks, int64_t version, const CString& userId, const CString& date,
                               bool escaped) const;
  // Reads the header of a task-template text into the outs; true when it
  // holds the "qzp" line ended by CR LF, and only then the client's
  // templates (text, version, user, date) become this text's.
  bool ParseTempTasksMeta(const CString& text, int64_t& version, CString& userId, CString& date);
  // The templates of the last Hello; false when none were read.
  bool GetTasks(CString& tasks, int64_t& version, CString& userId, CString& date) const;
  // Uploads templates; tasksEscaped is already escaped for a JSON string,
  // the date (and account id) the library escapes itself.
  bool PutTasks(const CString& tasksEscaped, int64_t version, const CString& date, int32_t& code, CString& errors);

  // ---- flights and locks (comp_flights.cpp) ----

  // Lists the uploaded flights into flights (CJFlightInfo records); with
  // download also fetches those not held yet.
  bool GetFlightList(CJsonArray* flights, bool download, int32_t& code, CString& errors);
  bool ParseFlightList(CStreamBase* reply, CJsonArray* flights, CString& errors);
  // Downloads every record whose download flag is set, one after another;
  // stops at the first failure.
  bool GetFlights(CJsonArray* flights, int32_t& code, CString& errors);
  // The scored flights as one file: all, or those of the CJCompFileDiff
  // records in diffs.
  bool GetScoredFlights(CStreamBase* strm, CJsonArray* diffs, int32_t& code, CString& errors);
  bool GetArchivedFlights(CStringList* flights, CJsonArray* diffs, int32_t& code, CString& errors);
  bool LockContest(int32_t& code, CString& errors);
  bool UnlockContest(int32_t& code, CString& errors);
  bool LockClass(int64_t classId, int32_t& code, CString& errors);
  bool UnlockClass(int64_t classId, int32_t& code, CString& errors);
  // verb kMethodPut or kMethodDelete to link, with an empty JSON body.
  bool SendLockRequest(const CString& link, int32_t verb, int32_t& code, CString& errors);

 private:
  struct Links {
    CString lock, download, upload, flights;
  };
  Links GetLinks() const;
  CString AccountId() const;
  // link made ready for a request: on the service's own host it travels
  // over https and is signed (own = true); other hosts get it unchanged.
  CString Prepare(const CString& link, bool& own) const;
  // The header text for a request to an own or foreign address: signed with
  // accountId for own ones. remember: the header becomes the last request.
  bool HeaderFor(bool own, const CString& accountId, CString& header, int32_t& code, CString& errors,
                 bool remember);
  void SetLastRequest(const CString& header, const CString& tail = CString());
  // The download link with the query appended ("?" or "&").
  static CString WithQuery(const CString& link, const CString& query);
  // How far a signed exchange came.
  enum class Sent { kNoRequest, kNoSignature, kDone };
  // Takes a request, makes link ready and signs for it (the header becomes
  // the last request when remember); then runs exchange(web, url, header)
  // with the request's body limit set to limit, its result in result and
  // the HTTP status in code (0 when none came).
  Sent SignedExchange(const CString& link, bool remember, int64_t limit, int32_t& result, int32_t& code,
                      CString& errors,
                      const std::function<int32_t(CWebRequest&, const CString&, const CString&)>& exchange,
                      const CString* accountId = nullptr);
  // A signed GET of the download link with query into out: the common
  // part of the operations on that link. False (with their texts, and with
  // op's log lines when op is given) when the link, a request or the
  // signature is missing; otherwise result is that of the exchange.
  bool DownloadGet(const char* op, const CString& query, CStreamBase* out, int64_t limit, int32_t& result,
                   CString& type, int32_t& code, CString& errors);
  // Hello's GET and the contest list's: take, sign, exchange, give back.
  bool SignedJsonGet(const char* op, const CString& url, const CString& accountId, CStreamBase* reply,
                     int32_t& code, CString& errors, CString& contentType);
  // The upload frame of the competition file and the templates: the form
  // posted to the upload link up to twice (a Hello between after a 401;
  // again after a reply that is not HAL JSON); onDone reads a HAL reply.
  bool Upload(const char* op, const CStringList& names, const CStringList& values, bool follow,
              const std::function<void(CStreamBase*)>& onDone, int32_t& code, CString& errors);
  bool LockClassRequest(const char* op, int64_t classId, int32_t verb, int32_t& code, CString& errors);
  bool LockContestRequest(const char* op, int32_t verb, int32_t& code, CString& errors);

  CServiceConfig FConfig;
  mutable CCS FState;  // guards every member below
  CString FCompId, FAccountId;
  Links FLinks;
  CString FLastResponse, FLastRequest, FVersion;
  int16_t FArchived = 0;
  int16_t FTest = 0;
  CJsonArray* FClasses;
  CString FTasks, FTasksUser, FTasksDate;
  int64_t FTasksVersion = -1;
};

}  // namespace cloud
