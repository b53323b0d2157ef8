#include "services/request_pool.h"

#include "core/applog.h"
#include "core/web_state.h"
#include "services/service_env.h"

namespace cloud {

void CRPostRequests::Fill() {
  if (GetSize() > kSlots) RemoveAt(kSlots, GetSize() - kSlots);
  while (GetSize() < kSlots) Add(new CRPostRequest());
}

CRequestPool::CRequestPool(CCS& lock, const char* logName, bool traceSlots)
    : FLock(lock), FLogName(logName ? logName : "clouddll.log"), FTraceSlots(traceSlots), FEnv(&CServiceEnv::System()) {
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

bool CRequestPool::GetReq(CRPostRequest*& holder) {
  const uint32_t start = FEnv->TickMs();
  const bool logging = FTraceSlots;
  bool busyLogged = false;
  for (;;) {
    {
      CCSLock lock(&FLock);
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
        if (logging && CAppLog::GetLevel() >= 4)
          CAppLog::Write(CString(FLogName), CString::Formatted("RPost::GetReq: slot %d acquired after %lu ms", i,
                                                               static_cast<unsigned long>(FEnv->TickMs() - start)));
        return true;
      }
    }
    if (!busyLogged && logging && CAppLog::GetLevel() >= 4)
      CAppLog::Write(CString(FLogName), CString("RPost::GetReq: all slots busy, waiting..."));
    busyLogged = true;
    FEnv->SleepMs(kStepMs);
    // Unsigned difference: a wrap of the tick counter neither ends the wait
    // early nor makes it endless.
    const uint32_t elapsed = FEnv->TickMs() - start;
    if (elapsed >= kLimitMs) {
      if (logging && CAppLog::GetLevel() >= 4)
        CAppLog::Write(CString(FLogName), CString::Formatted("RPost::GetReq: TIMEOUT after %lu ms",
                                                             static_cast<unsigned long>(elapsed)));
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
