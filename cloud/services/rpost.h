// The base client of the Ridgepost scoring service: its request pool, the
// service clock behind signed requests, the signed Authorization header, and
// the rule that turns a reply into an operation's error text.
//
// Threads: every operation runs on the calling thread; any number of threads
// may use one client. The service-clock cache is one per process, guarded by
// a mutex: when it is older than an hour exactly one thread reads the
// service's time while the others wait for that answer.
#pragma once

#include <cstdint>

#include "core/cstring.h"
#include "core/nbase.h"
#include "services/request_pool.h"

namespace cloud {

class CServiceEnv;
class CStreamBase;
struct ICloudSecrets;

// "/v1": every service path is base address + "/v1" + "/" + path.
CString GetApiPrefix();

// A reply header such as "Sat, 12-Dec-2026 06:02:43 GMT" as a date serial;
// 0 when the text has not that form or names an impossible date or time.
double ParseServerTime(const CString& text);

// A fresh nonce (15 to 22 random bytes in Base64) and the Base64 HMAC-SHA-256
// of nonce + created + identity under key. False when the random source or
// the digest fails.
bool MakeSignature(CString& nonce, CString& signature, const CString& created, const CString& identity,
                   const CString& key, CServiceEnv& env);

// The error text of an operation from its reply (stream may be null).
void ComposeHttpError(CString& errors, CStreamBase* reply, int32_t code, const CString& contentType);

class CRPost : public CNBase {
 public:
  // Adds a reference to secrets (null is accepted: nothing can be signed).
  explicit CRPost(ICloudSecrets* secrets);
  ~CRPost() override;

  // The service's base address (https).
  CString GetBaseUrl() const;
  // Replaces it; an "http://" address is used with "https://".
  void SetBaseUrl(const CString& url);

  void SetProxyData(const CString& type, const CString& host, int32_t port, const CString& user,
                    const CString& password);
  void SetUserAgent(const CString& text);

  bool GetReq(CRPostRequest*& holder) { return FPool.GetReq(holder); }
  static void ReleaseReq(CRPostRequest*& holder) noexcept { CRequestPool::ReleaseReq(holder); }
  CRequestPool& Pool() noexcept { return FPool; }

  // The service's time from "/v1/time" (unsigned): true with a date serial
  // above 0; code receives the HTTP status (0 when nothing was exchanged).
  bool GetServerTime(double& serverTime, int32_t& code);
  // The Created stamp "YYYY-MM-DDThh:mm:ssZ" in the service's clock; false
  // only when a needed synchronisation failed.
  bool GetCreated(CString& created);
  // The signed header text (one packed header line) of a competition
  // request for accountId. On failure code and errors are set (407 "Cant get
  // server time", -1 "Error encoding signature RPost", -2 "Error generating
  // authentication header RPost"); on success both are left alone.
  bool GetCompAuthHdr(const CString& accountId, CString& header, int32_t& code, CString& errors);

  // Clock, sleep and random source of this client (tests); null restores
  // the system's. Kept, not owned.
  void SetEnv(CServiceEnv* env) noexcept;
  CServiceEnv& Env() const noexcept { return FPool.Env(); }

  // The process-wide service clock back to "never synchronised" (tests).
  static void ResetServiceClock() noexcept;
  // Service time minus local UTC time, in days (tests and diagnostics).
  static double ServiceClockOffset() noexcept;

 protected:
  // The statistics upload's header: identity credential 10, key 11, the
  // statistics address as scheme, no account id.
  bool GetAnonAuthHdr(CString& header, int32_t& code, CString& errors);
  ICloudSecrets* Secrets() const noexcept { return FSecrets; }

 private:
  bool SignedHeader(const CString& scheme, const CString& identity, const CString& key, const CString* accountId,
                    CString& header, int32_t& code, CString& errors);
  bool FetchServerTime(CWebRequest& web, double& serverTime, int32_t& code);

  mutable CCS FLock;
  CRequestPool FPool;
  ICloudSecrets* FSecrets;
  CString FBaseUrl;
  CString FStatisticsUrl;
};

}  // namespace cloud
