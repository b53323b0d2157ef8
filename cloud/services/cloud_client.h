// The client of the Volantis Cloud account and flights services: OAuth2
// sign-in with the account's e-mail and password (bearer tokens), the
// account record, its sport and locale, linked integrations, and the
// account's flights (read, delete, download, upload).
//
// Threads: any host thread may run any operation while others do (up to 16
// requests in flight). The client lock guards the pool scan, the token and
// the whole sign-in exchange: a thread that waited for a sign-in of another
// thread takes its outcome instead of signing in again. Operations run on
// the calling thread; progress callbacks too.
//
// Failures: every operation returns false with the HTTP status of the last
// exchange in code (0 when none) and a text in errors; nothing throws.
// Credentials (password, client secret, tokens) never reach a log.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "core/cstring.h"
#include "core/json_model.h"
#include "core/json_tree.h"
#include "core/nbase.h"
#include "services/request_pool.h"
#include "services/service_config.h"

namespace cloud {

class CDelegate;
class CServiceEnv;
class CStreamBase;
struct ICloudSecrets;

// The stored sign-in: account e-mail, password and whether they are still
// worth trying.
class CLoginEventArgs : public CEventArgs {
 public:
  CString User;
  CString Password;
  int16_t Valid = 0;
};

class CCloud : public CNBase {
 public:
  // Adds a reference to secrets (slot 1 client id, 3 client secret); null
  // is accepted (sign-in then fails).
  CCloud(bool production, const CString& userAgent, ICloudSecrets* secrets);
  ~CCloud() override;

  static CString GetVersionInfo() { return CString("10.76"); }

  void SetEnvironment(bool production, const CString& userAgent);
  void SetProxyData(const CString& type, const CString& host, int32_t port, const CString& user,
                    const CString& password);

  // Stores the credentials and signs in; serial always receives -1.
  bool Login(const CString& user, const CString& password, int64_t& serial, int32_t& code, CString& errors);
  // Forgets user and password (no sign-in again) and the access token.
  void Logout();

  bool GetMe(CJAccount* account, int32_t& code, CString& errors);
  bool GetSport(CJAccount* account, CString& sport, int32_t& code, CString& errors);
  bool SetLocale(CJAccount* account, const CString& locale, int32_t& code, CString& errors);
  bool LinkIntegrations(CJAccount* account, const CJIntegrationQuery* query, int32_t& code, CString& errors);
  // The account's access record of a weather integration ("topmeteo",
  // "skysight"): GET accounts/me/integrations/<provider>?v=1.
  bool GetIntegration(const CString& provider, CJTopMeteoQuery* query, int32_t& code, CString& errors);

  bool GetFlight(CJFlight* flight, int32_t& code, CString& errors);
  bool DeleteFlight(CJFlight* flight, int32_t& code, CString& errors);
  // progress: one reference taken over (may be null); its cancel ends the
  // transfer, which is not tried again.
  bool DownloadFlight(CJFlight* flight, CStreamBase* stream, int32_t& code, CString& errors,
                      CDelegate* progress = nullptr);
  // Posts the file with its description; the new flight's id goes into
  // flight->Id once the service has processed it. strmCloud (optional) is
  // emptied at the start and holds the cloud record after success only.
  bool UploadFlight(CJFlight* flight, const CString& fileName, CStreamBase* stream, CStreamBase* strmCloud,
                    int32_t& code, CString& errors, CDelegate* progress = nullptr);

  // One page (1-based) of the account's flights narrowed by filter (free
  // text) and the picked facets (may be null): a new result with one
  // reference for the caller, or null. The result holds what its readers
  // found; failures: no account, no free request, a refused transfer.
  CJsonSearchResult* GetFlights(CJAccount* account, int32_t page, const CString& filter,
                                const CJsonFacetArray* facets, int32_t& code, CString& errors);

  // Share configurations (the client is not used). Load: the list document
  // of the whole stream, each configuration's settings decoded; a new array
  // with one reference, or null when the document is refused. Save: writes
  // what it is given at the stream's position (the caller keeps passwords
  // out of what reaches a file).
  static CJsonConfigArray* LoadShareConfigs(CStreamBase* stream);
  static bool SaveShareConfig(const CJsonConfigArray* configs, CStreamBase* stream);
  // The service that delivered the list is retired: always null, code 0.
  static CJsonConfigArray* GetShareConfigs(const CJAccount* account, int32_t& code, CString& errors);

  // Base64 of the SHA-256 of the stream's whole content, "=" removed.
  static bool GetStreamHash(CStreamBase* stream, CString& hash);

  // Signs in with the stored credentials (the password grant). reuse: a
  // request the caller holds already, used for the exchange instead of
  // another slot.
  bool Authenticate(int32_t& code, CString& errors, CRPostRequest* reuse = nullptr);
  CString GetBearerHeader();
  bool GetReq(CRPostRequest*& holder) { return FPool.GetReq(holder); }

  // Tests: clock, sleep and random source (kept, not owned; null = the
  // system's); a call made by a signing-in thread after it read the login
  // generation and before it takes the lock.
  void SetEnv(CServiceEnv* env) noexcept { FPool.SetEnv(env); }
  CServiceEnv& Env() const noexcept { return FPool.Env(); }
  void SetSignInHook(std::function<void()> hook) { FSignInHook = std::move(hook); }
  CString AccountAddress();
  CString FlightsAddress();

 private:
  enum class Step { kTrue, kFalse, kAgain };
  // The authorised-request frame: takes a request, runs attempt(web) up to
  // twice (signing in first when told and no token is held, and before the
  // second attempt after a 401), gives the request back.
  bool Authorised(int32_t& code, CString& errors, bool signInFirst, const std::function<Step(CWebRequest&)>& attempt);
  // The header text of a request to url: the bearer line only for the
  // service's own addresses, then extra lines.
  CString Headers(const CString& url, const char* extraLine = nullptr);
  bool IsOwnUrl(const CString& url);
  CString FlightUrl(CWebRequest& web, const CJFlight& flight);
  // One GET of a HAL reply into reply: kTrue when it came as HAL, kAgain
  // after a refused token or another content type, kFalse otherwise.
  Step GetHalReply(CWebRequest& web, const CString& url, int32_t& code, CString& errors, CStreamBase* reply);
  // One GET of a HAL record read by reader: a refused token or another
  // content type asks for the next attempt; a record the reader refuses
  // sets failureText.
  Step GetHalRecord(CWebRequest& web, const CString& url, int32_t& code, CString& errors, const char* failureText,
                    const std::function<bool(yajl_val)>& reader);

  CCS FLock;
  CRequestPool FPool;
  CLoginEventArgs* FCreds;
  CServiceConfig FConfig;
  bool FProduction;
  ICloudSecrets* FSecrets;
  CString FToken;
  std::atomic<int32_t> FLoginGeneration{0};
  int64_t FSerial = -1;
  std::function<void()> FSignInHook;
};

}  // namespace cloud
