// The pool of reusable HTTP requests that every online-service client owns:
// 16 slots, each with one CWebRequest whose transport handle (and so its
// connections) is kept for the next operation that gets the slot.
//
// Threads: any thread may take and give back requests at once. Only the scan
// for a free slot runs under the client's lock (never the wait, never an
// exchange); giving a request back is a single store without the lock. A
// caller that finds no free slot scans again once a second for 30 s.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/containers.h"
#include "core/cstring.h"
#include "core/nbase.h"
#include "core/web_request.h"

namespace cloud {

class CServiceEnv;

// One pooled request; counted (created with one reference, the pool's).
class CRPostRequest : public CNBase {
 public:
  CWebRequest Request;
  std::atomic<int16_t> Busy{0};  // 1 while handed out
};

// The slots of one client. The array holds one reference to each request,
// so a request still handed out outlives its removal from the pool (or the
// pool itself) until its holder gives it back.
class CRPostRequests : public CItfArray<CRPostRequest> {
 public:
  static constexpr int32_t kSlots = 16;
  // Exactly kSlots requests afterwards: extra ones from index 16 on are
  // dropped, missing ones created.
  void Fill();
};

// The cloud account client's pool is the same.
using CCloudRequest = CRPostRequest;
using CCloudRequests = CRPostRequests;

// The lines a pool writes about its slots.
enum class CPoolTrace {
  kNone,
  // "RPost::GetReq: ..." at level 4: the slot taken, all slots busy (once),
  // the time-out.
  kRPost,
  // "GetReq: ..." of the weather pool: the start of the wait, each scan
  // and lock, each sleep and the time-out at level 4; the slot taken at level 2.
  kWeather,
};

// Taking and giving back requests of one client's pool.
class CRequestPool {
 public:
  static constexpr uint32_t kStepMs = 1000;    // between scans while all slots are busy
  static constexpr uint32_t kLimitMs = 30000;  // then the caller gives up

  // lock: the client's lock (it may guard more than the scan). logName:
  // the library log of the requests' failure lines and, with traceSlots,
  // of the "RPost::GetReq" lines at level 4. The pool is filled at once.
  CRequestPool(CCS& lock, const char* logName, bool traceSlots)
      : CRequestPool(lock, logName, traceSlots ? CPoolTrace::kRPost : CPoolTrace::kNone) {}
  CRequestPool(CCS& lock, const char* logName, CPoolTrace trace);

  // Takes the lowest free slot into holder (a request held before is given
  // up) and copies the connection settings into it; the request is reset
  // to the default body limit and no log masks. False when no slot became
  // free within kLimitMs; holder is then unchanged.
  bool GetReq(CRPostRequest*& holder);
  // Flushes the traffic log when it is open, then marks the holder's
  // request free and drops the holder's reference. The holder is left as
  // it was (use it for one take and give-back only).
  static void ReleaseReq(CRPostRequest*& holder) noexcept;

  // Settings for requests handed out from now on (taken under the lock).
  void SetProxyData(const CString& type, const CString& host, int32_t port, const CString& user,
                    const CString& password);
  void SetUserAgent(const CString& text);
  // Copies the user agent and proxy settings into a request of another
  // origin (taken under the lock).
  void ApplySettings(CWebRequest& web);

  CRPostRequests& Requests() noexcept { return FRequests; }
  // Clock and sleep of the wait; the system's unless a test gives its own
  // (kept, not owned).
  void SetEnv(CServiceEnv* env) noexcept;
  CServiceEnv& Env() const noexcept { return *FEnv; }

 private:
  CCS& FLock;
  void Trace(int32_t event, int32_t slot, uint32_t elapsedMs) const;

  const char* FLogName;
  CPoolTrace FTrace;
  CRPostRequests FRequests;
  CServiceEnv* FEnv;
  CString FUserAgent, FProxyType, FProxy, FProxyUser, FProxyPwd;
  int32_t FProxyPort = 0;
};

// A request taken for one operation and given back when the holder goes.
class CPooledReq {
 public:
  explicit CPooledReq(CRequestPool& pool) { FTaken = pool.GetReq(FReq); }
  ~CPooledReq() {
    if (FTaken) CRequestPool::ReleaseReq(FReq);
  }
  CPooledReq(const CPooledReq&) = delete;
  CPooledReq& operator=(const CPooledReq&) = delete;

  explicit operator bool() const noexcept { return FTaken; }
  CRPostRequest* Get() const noexcept { return FReq; }
  CWebRequest& Web() const noexcept { return FReq->Request; }

 private:
  CRPostRequest* FReq = nullptr;
  bool FTaken = false;
};

}  // namespace cloud
