// Exports of the log writer. The facades' objects exist only for the
// program's wrappers; the operations act on process-wide state.
#include "core/export_util.h"

using namespace cloud;

HOST_EXPORT HostObj Host_new_CAppLog(void) { return std::malloc(1); }
HOST_EXPORT void Host_delete_CAppLog(HostObj log) { std::free(log); }

HOST_EXPORT void Host_CAppLog_SetLogFolder(const char* csFolder) {
  Shielded([&] { CAppLog::SetLogFolder(csFolder); });
}

HOST_EXPORT int32_t Host_CAppLog_SetLevel(int32_t iLevel) { return CAppLog::SetLevel(iLevel); }

HOST_EXPORT int32_t Host_CAppLog_GetLevel(void) { return CAppLog::GetLevel(); }

// Kept for older programs: accepted and ignored.
HOST_EXPORT HostObj Host_new_CTrace(void) { return std::malloc(1); }
HOST_EXPORT void Host_delete_CTrace(HostObj trace) { std::free(trace); }
HOST_EXPORT void Host_CTrace_Log(const char*) {}
HOST_EXPORT void Host_CTrace_SetDir(const char*) {}
