#include "services/request_pool.h"

#include "core/applog.h"
#include "core/web_state.h"
#include "services/service_env.h"

namespace cloud {

void CRPostRequests::Fill() {
  if (GetSize() > kSlots) RemoveAt(kSlots, GetSize() - kSlots);
  while (GetSize() < kSlots) Add(new CRPostRequest());
}

CRequestPool::CRequestPool(CCS& lock, const char* logName, CPoolTrace trace)
    : FLock(lock), FLogName(logName ? logName : "clouddll.log"), FTrace(trace), FEnv(&CServiceEnv::System()) {
  FRequests.Fill();
}

void CRequestPool::SetEnv(CServiceEnv* env) noexcept { FEnv = env ? env : &CServiceEnv::System(); }

void CRequestPool::SetProxyData(const CString& type, const CString& host, int32_t port, const CString& user,
                                const CString& password) {
  CCSLock lock(&FLock);
  FProxyType = type;
  FProxy = host;
  FProxyPort = port;
  FProxyUser = user;
  FProxyPwd = password;
}

void CRequestPool::SetUserAgent(const CString& text) {
  CCSLock lock(&FLock);
  FUserAgent = text;
}

void CRequestPool::ApplySettings(CWebRequest& web) {
  CCSLock lock(&FLock);
  web.SetUserAgent(FUserAgent);
  web.SetProxyData(FProxyType, FProxy, FProxyPort, FProxyUser, FProxyPwd);
  web.SetLogName(CString(FLogName));
}

namespace {

// Moments of a wait for a slot.
enum : int32_t { kWaitStart, kScan, kLocked, kAcquired, kAllBusy, kSleep, kTimeout };

}  // namespace

void CRequestPool::Trace(int32_t event, int32_t slot, uint32_t elapsedMs) const {
  const unsigned long ms = elapsedMs;
  const int32_t level = CAppLog::GetLevel();
  CString line;
  if (FTrace == CPoolTrace::kRPost && level >= 4) {
    switch (event) {
      case kAcquired: line.Format("RPost::GetReq: slot %d acquired after %lu ms", slot, ms); break;
      case kAllBusy: line = "RPost::GetReq: all slots busy, waiting..."; break;
      case kTimeout: line.Format("RPost::GetReq: TIMEOUT after %lu ms", ms); break;
      default: break;
    }
  } else if (FTrace == CPoolTrace::kWeather) {
    if (event == kAcquired && level >= 2) line.Format("GetReq: slot %d acquired after %dms", slot, static_cast<int>(ms));
    if (level >= 4) {
      switch (event) {
        case kWaitStart: line = "GetReq: waiting for free pool slot"; break;
        case kScan: line = "GetReq: acquiring lock"; break;
        case kLocked: line = "GetReq: lock acquired"; break;
        case kSleep: line = "GetReq: lock released, no free slot, sleeping 1s"; break;
        case kTimeout: line = "GetReq: TIMEOUT no free slot after 30s"; break;
        default: break;
      }
    }
  }
  if (!line.IsEmpty()) CAppLog::Write(CString(FLogName), line);
}

bool CRequestPool::GetReq(CRPostRequest*& holder) {
  const uint32_t start = FEnv->TickMs();
  bool busyLogged = false;
  Trace(kWaitStart, -1, 0);
  for (;;) {
    Trace(kScan, -1, 0);
    {
      CCSLock lock(&FLock);
      Trace(kLocked, -1, 0);
      for (int32_t i = 0; i < FRequests.GetSize(); ++i) {
        CRPostRequest* req = FRequests.GetAt(i);
        if (req->Busy.load(std::memory_order_acquire) != 0) continue;
        CWebRequest& web = req->Request;
        ApplySettings(web);  // the section is re-entrant
        web.SetMaxBodySize(CWebRequest::kDefaultMaxBody);
        web.ClearLogMasks();
        req->AddRef();
        if (holder) holder->Release();
        holder = req;
        req->Busy.store(1, std::memory_order_release);
        Trace(kAcquired, i, FEnv->TickMs() - start);
        return true;
      }
    }
    if (!busyLogged) Trace(kAllBusy, -1, 0);
    busyLogged = true;
    Trace(kSleep, -1, 0);
    FEnv->SleepMs(kStepMs);
    // Unsigned difference: a wrap of the tick counter neither ends the wait
    // early nor makes it endless.
    const uint32_t elapsed = FEnv->TickMs() - start;
    if (elapsed >= kLimitMs) {
      Trace(kTimeout, -1, elapsed);
      return false;
    }
  }
}

void CRequestPool::ReleaseReq(CRPostRequest*& holder) noexcept {
  if (CWebState::IsLogging()) CWebState::FlushLog();
  if (!holder) return;
  holder->Busy.store(0, std::memory_order_release);
  holder->Release();
}

}  // namespace cloud
