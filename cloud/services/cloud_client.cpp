#include "services/cloud_client.h"

#include <cstring>

#include "core/applog.h"
#include "core/cloud_secrets.h"
#include "core/containers.h"
#include "core/conversions.h"
#include "core/json_tree.h"
#include "core/streams.h"
#include "services/cloud_records.h"
#include "services/rpost.h"
#include "services/service_env.h"

namespace cloud {

namespace {

constexpr int64_t kJsonReplyLimit = 16LL << 20;
const char* const kLog = "rp2.log";

bool StartsWith(const CString& text, const char* prefix) noexcept {
  return std::strncmp(text.c_str(), prefix, std::strlen(prefix)) == 0;
}

// The client lock, with "LOCK acquired"/"LOCK released" lines at level 4.
class LoggedLock {
 public:
  LoggedLock(CCS& cs, const char* name, CServiceEnv& env) : FCs(cs), FName(name), FEnv(env) {
    FCs.Enter();
    FStart = FEnv.TickMs();
    if (CAppLog::GetLevel() >= 4) CAppLog::Write(kLog, CString::Formatted("LOCK acquired: %s", FName));
  }
  ~LoggedLock() {
    if (CAppLog::GetLevel() >= 4)
      CAppLog::Write(kLog, CString::Formatted("LOCK released: %s | held=%ums", FName,
                                              static_cast<unsigned>(FEnv.TickMs() - FStart)));
    FCs.Leave();
  }
  LoggedLock(const LoggedLock&) = delete;
  LoggedLock& operator=(const LoggedLock&) = delete;

 private:
  CCS& FCs;
  const char* FName;
  CServiceEnv& FEnv;
  uint32_t FStart = 0;
};

}  // namespace

CCloud::CCloud(bool production, const CString& userAgent, ICloudSecrets* secrets)
    : FPool(FLock, "rp2.log", false),
      FCreds(new CLoginEventArgs()),
      FConfig(CServiceConfig::Load()),
      FProduction(production),
      FSecrets(secrets) {
  FPool.SetUserAgent(userAgent);
  if (FSecrets) FSecrets->AddRef();
}

CCloud::~CCloud() {
  if (FSecrets) FSecrets->Release();
  FCreds->Release();
}

void CCloud::SetEnvironment(bool production, const CString& userAgent) {
  {
    CCSLock lock(&FLock);
    FProduction = production;
  }
  FPool.SetUserAgent(userAgent);
}

void CCloud::SetProxyData(const CString& type, const CString& host, int32_t port, const CString& user,
                          const CString& password) {
  FPool.SetProxyData(type, host, port, user, password);
}

CString CCloud::AccountAddress() {
  CCSLock lock(&FLock);
  return FProduction ? FConfig.account : FConfig.accountDev;
}

CString CCloud::FlightsAddress() {
  CCSLock lock(&FLock);
  return FProduction ? FConfig.flights : FConfig.flightsDev;
}

bool CCloud::IsOwnUrl(const CString& url) {
  return SameOrigin(url, AccountAddress()) || SameOrigin(url, FlightsAddress());
}

CString CCloud::GetBearerHeader() {
  CString token;
  {
    CCSLock lock(&FLock);
    token = FToken;
  }
  return CString::Formatted("Authorization: Bearer %s", token.c_str());
}

CString CCloud::Headers(const CString& url, const char* extraLine) {
  CStringList lines;
  if (IsOwnUrl(url)) lines.Add(GetBearerHeader());
  if (extraLine) lines.Add(CString(extraLine));
  return lines.GetSize() ? lines.Combine() : CString();
}

// ---- sign-in ----

bool CCloud::Authenticate(int32_t& code, CString& errors, CRPostRequest* reuse) {
  code = 0;
  errors = "Login failed";
  const int32_t generation = FLoginGeneration.load();
  if (FSignInHook) FSignInHook();
  CCSLock lock(&FLock);
  // Another thread signed in while this one waited: take its outcome.
  if (FLoginGeneration.load() != generation) return FCreds->Valid != 0;
  FLoginGeneration.fetch_add(1);
  FSerial = -1;
  if (FCreds->User.IsEmpty() || FCreds->Password.IsEmpty() || !FCreds->Valid) return false;
  const CString clientId = FSecrets ? FSecrets->GetCredential(1) : CString();
  const CString clientSecret = FSecrets ? FSecrets->GetCredential(3) : CString();
  const CString pair = clientId + ":" + clientSecret;
  CString basic;
  if (!Base64Encode(pair.c_str(), pair.Size(), basic)) return false;
  FCreds->Valid = 0;
  const CString url = CString::Formatted("%s/oauth2/token", AccountAddress().c_str());
  CStringList names, values;
  const char* const kFields[] = {"grant_type", "username", "password", "redirect_uri"};
  const CString kValues[] = {CString("password"), FCreds->User, FCreds->Password, CString("qzcloud://volantis")};
  for (int i = 0; i < 4; ++i) {
    names.Add(CString(kFields[i]));
    values.Add(kValues[i]);
  }
  CStringList headerLines;
  headerLines.Add(CString::Formatted("Authorization: Basic %s", basic.c_str()));

  CRPostRequest* held = reuse;
  if (!held && !FPool.GetReq(held)) return false;
  CWebRequest& web = held->Request;
  web.SetMaxBodySize(kJsonReplyLimit);
  for (const CString& secret : {FCreds->Password, clientSecret, basic}) web.AddLogMask(secret);
  auto* reply = new CStreamMemory();
  CString contentType;
  const int32_t result = web.PostForm(url, headerLines.Combine(), names, values, reply, code, contentType, nullptr,
                                      true, true, false);
  if (code < 0) code = 0;
  bool answered = false;
  if (result == kWebOk && StartsWith(contentType, "application/json")) {
    answered = true;
    JsonTreePtr tree = ParseJsonStream(reply);
    yajl_val root = tree ? tree->Root() : nullptr;
    CString token;
    if (root && YAJL_IS_OBJECT(root) && JsonTreeGetString(root, "access_token", token)) {
      FToken = token;
      yajl_val expires = JsonTreeFind(root, "expires_in");
      if (expires && YAJL_IS_NUMBER(expires)) {
        FCreds->Valid = code >= 200 && code <= 299 ? 1 : 0;
        errors = CString();
      }
    }
  }
  if (!answered) {
    if (code >= 400 && StartsWith(contentType, "application/json")) {
      reply->Seek(0, 0, nullptr);
      JsonTreePtr tree = ParseJsonStream(reply);
      if (tree && YAJL_IS_OBJECT(tree->Root())) JsonTreeGetString(tree->Root(), "error", errors);
    } else {
      code = 406;
    }
  }
  reply->Release();
  web.ClearLogMasks();
  if (!reuse) CRequestPool::ReleaseReq(held);
  return FCreds->Valid != 0;
}

bool CCloud::Login(const CString& user, const CString& password, int64_t& serial, int32_t& code, CString& errors) {
  if (CAppLog::GetLevel() >= 4) CAppLog::Write(kLog, CString::Formatted("CCloud::Login BEGIN user=%s", user.c_str()));
  LoggedLock lock(FLock, "CCloud::Login(user)", FPool.Env());
  FCreds->User = user;
  FCreds->Password = password;
  FCreds->Valid = 1;
  Authenticate(code, errors);
  serial = -1;
  const bool valid = FCreds->Valid != 0;
  if (CAppLog::GetLevel() >= 4)
    CAppLog::Write(kLog, CString::Formatted("CCloud::Login END user=%s ret=%d code=%ld csErrors=%s", user.c_str(),
                                            valid ? 1 : 0, static_cast<long>(code), errors.c_str()));
  return valid;
}

void CCloud::Logout() {
  CCSLock lock(&FLock);
  FSerial = -1;
  FCreds->User = CString();
  FCreds->Password = CString();
  // A sign-out leaves no usable session behind.
  FToken = CString();
}

// ---- the authorised-request frame ----

bool CCloud::Authorised(int32_t& code, CString& errors, bool signInFirst,
                        const std::function<Step(CWebRequest&)>& attempt) {
  CPooledReq req(FPool);
  if (!req) return false;
  for (int32_t n = 1; n <= 2; ++n) {
    bool signIn = false;
    if (n == 1 && signInFirst) {
      CCSLock lock(&FLock);
      signIn = FToken.IsEmpty();
    }
    if (n == 2) signIn = code == 401;
    if (signIn && !Authenticate(code, errors, req.Get())) return false;
    req.Web().ClearLogMasks();
    req.Web().SetMaxBodySize(kJsonReplyLimit);
    const Step step = attempt(req.Web());
    if (step != Step::kAgain) return step == Step::kTrue;
  }
  return false;
}

CCloud::Step CCloud::GetHalReply(CWebRequest& web, const CString& url, int32_t& code, CString& errors,
                                 CStreamBase* reply) {
  CString type;
  const int32_t result = web.Get(url, Headers(url), reply, nullptr, code, type, nullptr, 3);
  if (code < 0) code = 0;
  ComposeCloudError(errors, reply, code, type);
  if (result != kWebOk) return code == 401 ? Step::kAgain : Step::kFalse;
  return StartsWith(type, "application/hal+json") ? Step::kTrue : Step::kAgain;
}

CCloud::Step CCloud::GetHalRecord(CWebRequest& web, const CString& url, int32_t& code, CString& errors,
                                  const char* failureText, const std::function<bool(yajl_val)>& reader) {
  CReplyStream reply;
  const Step step = GetHalReply(web, url, code, errors, reply.stream);
  if (step != Step::kTrue) return step;
  if (ReadReplyObject(reply.stream, reader)) return Step::kTrue;
  errors = failureText;
  return Step::kFalse;
}

bool CCloud::GetMe(CJAccount* account, int32_t& code, CString& errors) {
  const char* const failure = "Unable to read account data";
  code = 0;
  errors = failure;
  if (!account) return false;
  return Authorised(code, errors, true, [&](CWebRequest& web) {
    const CString url = CString::Formatted("%s%s/accounts/me", AccountAddress().c_str(), GetApiPrefix().c_str());
    return GetHalRecord(web, url, code, errors, failure,
                        [&](yajl_val root) { return ReadAccount(root, *account, FConfig.hashidsSalt); });
  });
}

bool CCloud::GetSport(CJAccount* account, CString& sport, int32_t& code, CString& errors) {
  const char* const failure = "Unable to read account data";
  code = 0;
  errors = failure;
  if (!account) return false;
  return Authorised(code, errors, true, [&](CWebRequest& web) {
    CJLink* link = account->Links.GetRel(CString("rel:settings"));
    if (!link) return Step::kAgain;  // nothing to ask in this attempt
    const CString url = ForceHttps(link->Link);
    link->Release();
    return GetHalRecord(web, url, code, errors, failure, [&](yajl_val root) { return ReadSport(root, sport); });
  });
}

bool CCloud::SetLocale(CJAccount* account, const CString& locale, int32_t& code, CString& errors) {
  if (!account) return false;
  code = 0;
  errors = "Unable to set locale";
  return Authorised(code, errors, false, [&](CWebRequest& web) {
    CJLink* self = account->Links.GetRel(CString("self"));
    if (!self || locale.IsEmpty()) {
      if (self) self->Release();
      return Step::kFalse;  // nothing to send
    }
    const CString url = ForceHttps(self->Link);
    self->Release();
    CReplyStream body, reply;
    if (!WriteLocaleJson(body.stream, locale)) return Step::kFalse;
    CString type;
    const int32_t result = web.PostJson(url, kMethodPut, Headers(url), body.stream, reply.stream, code, type,
                                        nullptr, false);
    if (code < 0) code = 0;
    ComposeCloudError(errors, reply.stream, code, type);
    return result == kWebOk ? Step::kTrue : Step::kAgain;
  });
}

bool CCloud::LinkIntegrations(CJAccount*, const CJIntegrationQuery* query, int32_t& code, CString& errors) {
  code = 0;
  if (!query) return false;
  CPooledReq req(FPool);
  if (!req) {
    errors = "Unable to get a request";
    return false;
  }
  const CString url =
      CString::Formatted("%s%s/accounts/me/integrations?v=1", AccountAddress().c_str(), GetApiPrefix().c_str());
  for (int32_t n = 1; n <= 2; ++n) {
    if (n == 2 && code == 401 && !Authenticate(code, errors, req.Get())) {
      errors = CString::Formatted("Failed to login (%d)", code);
      return false;
    }
    CWebRequest& web = req.Web();
    web.ClearLogMasks();
    web.SetMaxBodySize(kJsonReplyLimit);
    CReplyStream body, reply;
    if (!WriteIntegrationJson(body.stream, query)) return false;
    CString type;
    const int32_t result = web.PostJson(url, kMethodPost, Headers(url), body.stream, reply.stream, code, type,
                                        nullptr, false);
    if (code < 0) code = 0;
    ComposeCloudError(errors, reply.stream, code, type);
    if (result == kWebOk) return true;
  }
  return false;
}

bool CCloud::GetIntegration(const CString& provider, CJTopMeteoQuery* query, int32_t& code, CString& errors) {
  const char* const failure = "Unable to read the integration";
  code = 0;
  errors = failure;
  // Only a plain provider key goes into the path.
  if (!query || provider.IsEmpty() || provider.view().find_first_not_of("abcdefghijklmnopqrstuvwxyz") != std::string_view::npos)
    return false;
  return Authorised(code, errors, true, [&](CWebRequest& web) {
    const CString url = CString::Formatted("%s%s/accounts/me/integrations/%s?v=1", AccountAddress().c_str(),
                                           GetApiPrefix().c_str(), provider.c_str());
    return GetHalRecord(web, url, code, errors, failure,
                        [&](yajl_val root) { return ReadTopMeteoQuery(root, *query); });
  });
}

}  // namespace cloud
