#include "binding/rpost.h"

#include "binding/cloud_secrets.h"
#include "binding/host_text.h"
#include "binding/json_arrays.h"
#include "binding/streams.h"
#include "binding/string_list.h"

using binding::TInOutText;
using binding::TUtf8Arg;
using binding::WithInOutText;

namespace {

// The competition client takes over the reference it is handed (it releases
// two), so it gets one of its own: the secrets wrapper keeps and releases
// the creator's.
HostObj NewCompClient(bool test, HostObj secrets) {
  if (secrets) Host_ICloudSecrets_AddRef(secrets);
  HostObj client = Host_new_CCompRPost(test ? 1 : 0, secrets);
  if (!client && secrets) Host_ICloudSecrets_Release(secrets);  // not taken over
  return NewCObj(client);
}

// A table look-up with an in/out result text.
bool TableText(HostBool (*look)(HostObj, int32_t, char**), HostObj client, int32_t kind, QString& text) {
  return WithInOutText(text, [&](char** slot) { return look(client, kind, slot); });
}

}  // namespace

TCRPost::TCRPost(HostObj cObj, bool ownObj) noexcept
    : TCNBase(Host_CRPost_Upcast(cObj), ownObj, TLevel{}), FCRPostPtr(cObj) {}

TCRPost::~TCRPost() { DisposeLevel(FCRPostPtr, Host_delete_CRPost); }

// ---- TCCompRPost

TCCompRPost::TCCompRPost(bool bTest, const TICloudSecrets* secrets)
    : TCCompRPost(NewCompClient(bTest, CObjPtrOf(secrets)), true) {}

TCCompRPost::TCCompRPost(HostObj cObj, bool ownObj) noexcept
    : TCRPost(Host_CCompRPost_Upcast(cObj), ownObj), FCCompRPostPtr(cObj) {}

TCCompRPost::~TCCompRPost() { DisposeLevel(FCCompRPostPtr, Host_delete_CCompRPost); }

void TCCompRPost::SetProxyData(const QString& csProxyType, const QString& csProxy, int32_t iProxyPort,
                               const QString& csProxyUser, const QString& csProxyPwd) {
  Host_CCompRPost_SetProxyData(FCCompRPostPtr, TUtf8Arg(csProxyType), TUtf8Arg(csProxy), iProxyPort,
                               TUtf8Arg(csProxyUser), TUtf8Arg(csProxyPwd));
}

void TCCompRPost::SetTest(bool bTest) noexcept { Host_CCompRPost_SetTest(FCCompRPostPtr, bTest ? 1 : 0); }

bool TCCompRPost::Hello(const QString& csCompId, const QString& csAccountId, int32_t& code, QString& csErrors) {
  const TUtf8Arg compId(csCompId), accountId(csAccountId);
  return WithInOutText(csErrors, [&](char** errors) {
    return Host_CCompRPost_Hello(FCCompRPostPtr, compId, accountId, &code, errors);
  });
}

bool TCCompRPost::GetContests(const QString& csAccountId, const TCJsonArray* jaContests, int32_t& code,
                              QString& csErrors) {
  const TUtf8Arg accountId(csAccountId);
  return WithInOutText(csErrors, [&](char** errors) {
    return Host_CCompRPost_GetContests(FCCompRPostPtr, accountId, CObjPtrOf(jaContests), &code, errors);
  });
}

bool TCCompRPost::GetContest(const TCStreamBase* strm, bool bWaypoints, bool bAirspace, int32_t& code,
                             QString& csErrors) {
  return WithInOutText(csErrors, [&](char** errors) {
    return Host_CCompRPost_GetContest(FCCompRPostPtr, CObjPtrOf(strm), bWaypoints ? 1 : 0, bAirspace ? 1 : 0, &code,
                                      errors);
  });
}

bool TCCompRPost::GetArchivedContest(const TCStreamBase* strm, const TCStringList* slWps, const TCStringList* slAs,
                                     bool bWaypoints, bool bAirspace, int32_t& code, QString& csErrors) {
  return WithInOutText(csErrors, [&](char** errors) {
    return Host_CCompRPost_GetArchivedContest(FCCompRPostPtr, CObjPtrOf(strm), CObjPtrOf(slWps), CObjPtrOf(slAs),
                                              bWaypoints ? 1 : 0, bAirspace ? 1 : 0, &code, errors);
  });
}

bool TCCompRPost::GetUrl(const QString& csUrl, const TCStreamBase* strm, int32_t& code, QString& csErrors) {
  const TUtf8Arg url(csUrl);
  return WithInOutText(csErrors, [&](char** errors) {
    return Host_CCompRPost_GetUrl(FCCompRPostPtr, url, CObjPtrOf(strm), &code, errors);
  });
}

bool TCCompRPost::PutContest(const TCStreamBase* strm, int64_t iClassId, const TCJsonArray* jaFileDiffs,
                             int32_t& code, QString& csErrors) {
  return WithInOutText(csErrors, [&](char** errors) {
    return Host_CCompRPost_PutContest(FCCompRPostPtr, CObjPtrOf(strm), iClassId, CObjPtrOf(jaFileDiffs), &code,
                                      errors);
  });
}

bool TCCompRPost::GetFlightList(const TCJsonArray* jaFlights, bool bDownload, int32_t& code, QString& csErrors) {
  return WithInOutText(csErrors, [&](char** errors) {
    return Host_CCompRPost_GetFlightList(FCCompRPostPtr, CObjPtrOf(jaFlights), bDownload ? 1 : 0, &code, errors);
  });
}

bool TCCompRPost::ParseFlightList(const TCStreamBase* strm, const TCJsonArray* jaFlights, QString& csErrors) {
  return WithInOutText(csErrors, [&](char** errors) {
    return Host_CCompRPost_ParseFlightList(FCCompRPostPtr, CObjPtrOf(strm), CObjPtrOf(jaFlights), errors);
  });
}

bool TCCompRPost::GetFlights(const TCJsonArray* jaFlights, int32_t& code, QString& csErrors) {
  return WithInOutText(csErrors, [&](char** errors) {
    return Host_CCompRPost_GetFlights(FCCompRPostPtr, CObjPtrOf(jaFlights), &code, errors);
  });
}

bool TCCompRPost::GetScoredFlights(const TCStreamBase* strm, const TCJsonArray* jaFlights, int32_t& code,
                                   QString& csErrors) {
  return WithInOutText(csErrors, [&](char** errors) {
    return Host_CCompRPost_GetScoredFlights(FCCompRPostPtr, CObjPtrOf(strm), CObjPtrOf(jaFlights), &code, errors);
  });
}

bool TCCompRPost::GetArchivedFlights(const TCStringList* slFlts, const TCJsonArray* jaFlights, int32_t& code,
                                     QString& csErrors) {
  return WithInOutText(csErrors, [&](char** errors) {
    return Host_CCompRPost_GetArchivedFlights(FCCompRPostPtr, CObjPtrOf(slFlts), CObjPtrOf(jaFlights), &code, errors);
  });
}

bool TCCompRPost::ComposeMimeType(int32_t iType, QString& csType) {
  return TableText(Host_CCompRPost_ComposeMimeType, FCCompRPostPtr, iType, csType);
}

bool TCCompRPost::ComposeExtension(int32_t iType, QString& csExt) {
  return TableText(Host_CCompRPost_ComposeExtension, FCCompRPostPtr, iType, csExt);
}

bool TCCompRPost::ComposeSubfolder(int32_t iType, QString& csSub) {
  return TableText(Host_CCompRPost_ComposeSubfolder, FCCompRPostPtr, iType, csSub);
}

bool TCCompRPost::ComposeProvider(int32_t iType, QString& csProv) {
  return TableText(Host_CCompRPost_ComposeProvider, FCCompRPostPtr, iType, csProv);
}

bool TCCompRPost::ParseMimeType(const QString& csType, int32_t& iType) {
  return Host_CCompRPost_ParseMimeType(FCCompRPostPtr, TUtf8Arg(csType), &iType) != 0;
}

bool TCCompRPost::GetClasses(const TCJsonArray* jaClasses) noexcept {
  return Host_CCompRPost_GetClasses(FCCompRPostPtr, CObjPtrOf(jaClasses)) != 0;
}

bool TCCompRPost::IsArchived() noexcept { return Host_CCompRPost_IsArchived(FCCompRPostPtr) != 0; }

int64_t TCCompRPost::GetUploadVersion(int64_t iClassId) noexcept {
  return Host_CCompRPost_GetUploadVersion(FCCompRPostPtr, iClassId);
}

bool TCCompRPost::LockContest(int32_t& code, QString& csErrors) {
  return WithInOutText(csErrors,
                       [&](char** errors) { return Host_CCompRPost_LockContest(FCCompRPostPtr, &code, errors); });
}

bool TCCompRPost::LockClass(int64_t iClassId, int32_t& code, QString& csErrors) {
  return WithInOutText(csErrors, [&](char** errors) {
    return Host_CCompRPost_LockClass(FCCompRPostPtr, iClassId, &code, errors);
  });
}

bool TCCompRPost::UnlockClass(int64_t iClassId, int32_t& code, QString& csErrors) {
  return WithInOutText(csErrors, [&](char** errors) {
    return Host_CCompRPost_UnlockClass(FCCompRPostPtr, iClassId, &code, errors);
  });
}

QString TCCompRPost::GetLastResponse() {
  return binding::TakeHostText(Host_CCompRPost_GetLastResponse(FCCompRPostPtr));
}

QString TCCompRPost::GetVolantisVersion() {
  return binding::TakeHostText(Host_CCompRPost_GetVolantisVersion(FCCompRPostPtr));
}

bool TCCompRPost::GetTasks(QString& csTasksQzp, int64_t& iVersion, QString& csUserId, QString& csDateModified) {
  TInOutText tasks(csTasksQzp), userId(csUserId), dateModified(csDateModified);
  const bool ok =
      Host_CCompRPost_GetTasks(FCCompRPostPtr, tasks.Slot(), &iVersion, userId.Slot(), dateModified.Slot()) != 0;
  tasks.CopyBack();
  userId.CopyBack();
  dateModified.CopyBack();
  return ok;
}

bool TCCompRPost::ParseTempTasksMeta(const QString& csText, int64_t& iVersion, QString& csUserId,
                                     QString& csDateModified) {
  const TUtf8Arg text(csText);
  TInOutText userId(csUserId), dateModified(csDateModified);
  const bool ok =
      Host_CCompRPost_ParseTempTasksMeta(FCCompRPostPtr, text, &iVersion, userId.Slot(), dateModified.Slot()) != 0;
  userId.CopyBack();
  dateModified.CopyBack();
  return ok;
}

bool TCCompRPost::PutTasks(const QString& csTasksQzpEscaped, int64_t iVersion, const QString& csDateModified,
                           int32_t& code, QString& csErrors) {
  const TUtf8Arg tasks(csTasksQzpEscaped), dateModified(csDateModified);
  return WithInOutText(csErrors, [&](char** errors) {
    return Host_CCompRPost_PutTasks(FCCompRPostPtr, tasks, iVersion, dateModified, &code, errors);
  });
}

QString TCCompRPost::ComposeTempTasksMeta(const QString& csTasksQzp, int64_t iVersion, const QString& csUserId,
                                          const QString& csDateModified, bool bEscaped) {
  return binding::TakeHostText(Host_CCompRPost_ComposeTempTasksMeta(FCCompRPostPtr, TUtf8Arg(csTasksQzp), iVersion,
                                                                    TUtf8Arg(csUserId), TUtf8Arg(csDateModified),
                                                                    bEscaped ? 1 : 0));
}

bool TCCompRPost::ConvertQzbToOpenAir(const TCStreamBase* qzbStream, const TCStreamBase* outStream) noexcept {
  return Host_CCompRPost_ConvertQzbToOpenAir(FCCompRPostPtr, CObjPtrOf(qzbStream), CObjPtrOf(outStream)) != 0;
}

// ---- TCAnonHandler

TCAnonHandler::TCAnonHandler(const TICloudSecrets* secrets)
    : TCAnonHandler(NewCObj(Host_new_CAnonHandler(CObjPtrOf(secrets))), true) {}

TCAnonHandler::TCAnonHandler(HostObj cObj, bool ownObj) noexcept
    : TCRPost(Host_CAnonHandler_Upcast(cObj), ownObj), FCAnonHandlerPtr(cObj) {}

TCAnonHandler::~TCAnonHandler() { DisposeLevel(FCAnonHandlerPtr, Host_delete_CAnonHandler); }

void TCAnonHandler::SetProxyData(const QString& csProxyType, const QString& csProxy, int32_t iProxyPort,
                                 const QString& csProxyUser, const QString& csProxyPwd) {
  Host_CAnonHandler_SetProxyData(FCAnonHandlerPtr, TUtf8Arg(csProxyType), TUtf8Arg(csProxy), iProxyPort,
                                 TUtf8Arg(csProxyUser), TUtf8Arg(csProxyPwd));
}

bool TCAnonHandler::CheckFlightStream(const TCStreamBase* strmIn, const TCStreamBase* strmOut, QString& csHash) {
  return WithInOutText(csHash, [&](char** hash) {
    return Host_CAnonHandler_CheckFlightStream(FCAnonHandlerPtr, CObjPtrOf(strmIn), CObjPtrOf(strmOut), hash);
  });
}

bool TCAnonHandler::UploadAnonFlightStream(const TCStreamBase* strm, const QString& csHash) {
  return Host_CAnonHandler_UploadAnonFlightStream(FCAnonHandlerPtr, CObjPtrOf(strm), TUtf8Arg(csHash)) != 0;
}
