// Exports of progress-aware HTTP requests, the points of a weather plan and
// the call-stack walker.
#include "core/containers.h"
#include "core/export_util.h"
#include "core/progress_bridge.h"
#include "core/stack_walker.h"
#include "core/streams.h"
#include "core/web_request.h"
#include "weather/wx_task_plan_point.h"

using namespace cloud;

namespace {

CWebRequest* Request(HostObj request) noexcept { return static_cast<CWebRequest*>(request); }
CStreamBase* Stream(HostObj stream) noexcept { return stream ? FromHandle<CStreamBase>(stream) : nullptr; }
CHashList* List(HostObj list) noexcept { return list ? FromHandle<CHashList>(list) : nullptr; }

}  // namespace

// ---- progress-aware requests ----
// Without a progress object nothing is sent and nothing touched: the result
// is a failure, so that no caller takes an unsent request for a success.

HOST_EXPORT int32_t Host_CWebRequest_GetProgress(HostObj request, const char* csUrl, const char* csHdr, HostObj strm,
                                                 HostObj hlHeader, int32_t* code, char** csContentType,
                                                 HostProgress* callback) {
  if (!callback) return kWebFailed;
  int32_t status = -1;
  const int32_t result = Shielded<int32_t>(kWebFailed, [&] {
    InOutText type(csContentType);
    const CString url = InText(csUrl), headers = InText(csHdr);
    return CallWithProgress(callback, [&](CDelegate* progress) {
      return Request(request)->Get(url, headers, Stream(strm), List(hlHeader), status, type.value(), progress, 3);
    });
  });
  if (code) *code = status;
  return result;
}

// The header table is accepted and not used, as by the plain Post.
HOST_EXPORT int32_t Host_CWebRequest_PostProgress(HostObj request, const char* csUrl, const char* csHdr,
                                                  HostObj strmRequest, HostObj strmResponse, HostObj, int32_t* code,
                                                  char** csContentType, HostProgress* callback) {
  if (!callback) return kWebFailed;
  int32_t status = -1;
  const int32_t result = Shielded<int32_t>(kWebFailed, [&] {
    InOutText type(csContentType);
    const CString url = InText(csUrl), headers = InText(csHdr);
    return CallWithProgress(callback, [&](CDelegate* progress) {
      return Request(request)->Post(url, headers, Stream(strmRequest), Stream(strmResponse), status, type.value(),
                                    progress);
    });
  });
  if (code) *code = status;
  return result;
}

// ---- points of a weather plan ----

HOST_EXPORT HostObj Host_CVoidArray_GetPlanPoint(HostObj array, int32_t index) {
  if (!array) return nullptr;
  auto* point = static_cast<CWxTaskPlanPoint*>(FromHandle<CVoidArray>(array)->GetAt(index));
  if (point) point->AddRef();
  return static_cast<HostObj>(static_cast<CNRef*>(point));
}

// ---- call stacks ----

HOST_EXPORT HostObj Host_new_StackWalker(void) {
  return Shielded<HostObj>(nullptr, [] { return static_cast<HostObj>(new StackWalker()); });
}

HOST_EXPORT void Host_delete_StackWalker(HostObj walker) { delete static_cast<StackWalker*>(walker); }

HOST_EXPORT HostBool Host_StackWalker_GetCallstack(HostObj walker, char** pdbLocation, void* hThread, void* context,
                                                   char** callStack) {
  return Shielded<HostBool>(0, [&]() -> HostBool {
    InOutText path(pdbLocation), stack(callStack);
    StackWalker local;  // the walker's state is the process: any object will do
    StackWalker* w = walker ? static_cast<StackWalker*>(walker) : &local;
    return w->GetCallstack(path.value(), hThread, context, stack.value()) ? 1 : 0;
  });
}

// The walker is not used.
HOST_EXPORT int32_t Host_StackWalker_DummyAccessViolation(HostObj, int32_t calls) {
  return StackWalker::DummyAccessViolation(calls);
}
