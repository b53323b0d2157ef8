// Wrappers of the library's scoring-service clients: the base client
// (CRPost), the competition client (CCompRPost) and the anonymous statistics
// upload (CAnonHandler). Network operations return false on failure with the
// HTTP status of their last exchange in code and the reason in csErrors;
// they run on the calling thread (views call them from background jobs).
#pragma once

#include <QString>
#include <cstdint>

#include "binding/counted.h"

class TCJsonArray;
class TCStreamBase;
class TCStringList;
class TICloudSecrets;

class TCRPost : public TCNBase {
 public:
  TCRPost(HostObj cObj, bool ownObj) noexcept;
  ~TCRPost() override;

  HostObj GetCObjPtr() const noexcept { return FCRPostPtr; }

 protected:
  const char* NonDisposingClass() const noexcept override { return nullptr; }

 private:
  HostObj FCRPostPtr;
};

class TCCompRPost : public TCRPost {
 public:
  // A new client of the test (true) or production service, owned by this
  // wrapper. It holds a reference to secrets of its own, so the caller may
  // free the secrets wrapper right after. A client without secrets (nil)
  // serves the table operations and the conversions only.
  TCCompRPost(bool bTest, const TICloudSecrets* secrets);
  TCCompRPost(HostObj cObj, bool ownObj) noexcept;
  ~TCCompRPost() override;

  HostObj GetCObjPtr() const noexcept { return FCCompRPostPtr; }

  void SetProxyData(const QString& csProxyType, const QString& csProxy, int32_t iProxyPort,
                    const QString& csProxyUser, const QString& csProxyPwd);
  void SetTest(bool bTest) noexcept;

  // Greets the service for one competition; afterwards the client knows its
  // classes, the archived flag, the task templates, the minimum program
  // version and the links the other operations use.
  bool Hello(const QString& csCompId, const QString& csAccountId, int32_t& code, QString& csErrors);
  // The competitions the account may manage, as CJCompInfo records.
  bool GetContests(const QString& csAccountId, const TCJsonArray* jaContests, int32_t& code, QString& csErrors);
  // The competition file into strm.
  bool GetContest(const TCStreamBase* strm, bool bWaypoints, bool bAirspace, int32_t& code, QString& csErrors);
  bool GetArchivedContest(const TCStreamBase* strm, const TCStringList* slWps, const TCStringList* slAs,
                          bool bWaypoints, bool bAirspace, int32_t& code, QString& csErrors);
  // An unsigned download.
  bool GetUrl(const QString& csUrl, const TCStreamBase* strm, int32_t& code, QString& csErrors);
  // Uploads a class's competition file; jaFileDiffs receives the files the
  // service still needs.
  bool PutContest(const TCStreamBase* strm, int64_t iClassId, const TCJsonArray* jaFileDiffs, int32_t& code,
                  QString& csErrors);
  bool GetFlightList(const TCJsonArray* jaFlights, bool bDownload, int32_t& code, QString& csErrors);
  bool ParseFlightList(const TCStreamBase* strm, const TCJsonArray* jaFlights, QString& csErrors);
  bool GetFlights(const TCJsonArray* jaFlights, int32_t& code, QString& csErrors);
  bool GetScoredFlights(const TCStreamBase* strm, const TCJsonArray* jaFlights, int32_t& code, QString& csErrors);
  bool GetArchivedFlights(const TCStringList* slFlts, const TCJsonArray* jaFlights, int32_t& code,
                          QString& csErrors);

  // The file-kind tables: type text, extension (with "."), local subfolder
  // and provider of kind iType; false (text unchanged) outside the table,
  // ComposeProvider also for a kind without a provider. They need no client.
  bool ComposeMimeType(int32_t iType, QString& csType);
  bool ComposeExtension(int32_t iType, QString& csExt);
  bool ComposeSubfolder(int32_t iType, QString& csSub);
  bool ComposeProvider(int32_t iType, QString& csProv);
  // The kind of a type text (letter case ignored); false when unknown.
  bool ParseMimeType(const QString& csType, int32_t& iType);

  // State read by the last Hello.
  bool GetClasses(const TCJsonArray* jaClasses) noexcept;
  bool IsArchived() noexcept;
  // The class's upload version; -1 for a class the last Hello did not list.
  int64_t GetUploadVersion(int64_t iClassId) noexcept;
  bool LockContest(int32_t& code, QString& csErrors);
  bool LockClass(int64_t iClassId, int32_t& code, QString& csErrors);
  bool UnlockClass(int64_t iClassId, int32_t& code, QString& csErrors);
  // The last reply text (for logs) and the program version the last Hello
  // announced.
  QString GetLastResponse();
  QString GetVolantisVersion();

  // The task templates of the last Hello; false when it read none.
  bool GetTasks(QString& csTasksQzp, int64_t& iVersion, QString& csUserId, QString& csDateModified);
  // Reads the header of a task-template text.
  bool ParseTempTasksMeta(const QString& csText, int64_t& iVersion, QString& csUserId, QString& csDateModified);
  bool PutTasks(const QString& csTasksQzpEscaped, int64_t iVersion, const QString& csDateModified, int32_t& code,
                QString& csErrors);
  // The task-template text: header lines, then the tasks (escaped for JSON
  // when bEscaped).
  QString ComposeTempTasksMeta(const QString& csTasksQzp, int64_t iVersion, const QString& csUserId,
                               const QString& csDateModified, bool bEscaped);

  // OpenAir text of the .qzb airspace file in qzbStream, written to
  // outStream; false (output untouched) when the input is no .qzb file.
  bool ConvertQzbToOpenAir(const TCStreamBase* qzbStream, const TCStreamBase* outStream) noexcept;

 protected:
  const char* NonDisposingClass() const noexcept override { return nullptr; }

 private:
  HostObj FCCompRPostPtr;
};

class TCAnonHandler : public TCRPost {
 public:
  // A new handler owned by this wrapper; the library adds its own reference
  // to secrets, so the caller may free the secrets wrapper right after.
  explicit TCAnonHandler(const TICloudSecrets* secrets);
  TCAnonHandler(HostObj cObj, bool ownObj) noexcept;
  ~TCAnonHandler() override;

  HostObj GetCObjPtr() const noexcept { return FCAnonHandlerPtr; }

  void SetProxyData(const QString& csProxyType, const QString& csProxy, int32_t iProxyPort,
                    const QString& csProxyUser, const QString& csProxyPwd);
  // The anonymised flight of strmIn into strmOut and its hash into csHash.
  bool CheckFlightStream(const TCStreamBase* strmIn, const TCStreamBase* strmOut, QString& csHash);
  bool UploadAnonFlightStream(const TCStreamBase* strm, const QString& csHash);

 protected:
  const char* NonDisposingClass() const noexcept override { return nullptr; }

 private:
  HostObj FCAnonHandlerPtr;
};
