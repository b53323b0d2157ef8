// Exports: free text functions, reference counting, points and rectangles.
#include "core/export_util.h"
#include "core/geo.h"

using namespace cloud;

HOST_EXPORT char* Host_NStr_Dup(const char* text) { return ::strdup(text ? text : ""); }

HOST_EXPORT void Host_NStr_Free(char* text) { std::free(text); }

HOST_EXPORT int32_t Host_CNRef_AddRef(HostObj record) { return static_cast<CNRef*>(record)->AddRef(); }

HOST_EXPORT int32_t Host_CNRef_Release(HostObj record) { return static_cast<CNRef*>(record)->Release(); }

HOST_EXPORT int32_t Host_CNBase_AddRef(HostObj object) { return FromHandle<CNBase>(object)->AddRef(); }

HOST_EXPORT int32_t Host_CNBase_Release(HostObj object) { return FromHandle<CNBase>(object)->Release(); }

HOST_EXPORT HostObj Host_new_CLoLaPoint(void) { return std::calloc(1, sizeof(CLoLaPoint)); }

HOST_EXPORT void Host_delete_CLoLaPoint(HostObj point) { std::free(point); }

HOST_EXPORT double Host_CLoLaPoint_lo_get(HostObj point) { return static_cast<CLoLaPoint*>(point)->lo; }

HOST_EXPORT double Host_CLoLaPoint_la_get(HostObj point) { return static_cast<CLoLaPoint*>(point)->la; }

HOST_EXPORT void Host_CLoLaPoint_lo_set(HostObj point, double value) {
  if (point) static_cast<CLoLaPoint*>(point)->lo = value;
}

HOST_EXPORT void Host_CLoLaPoint_la_set(HostObj point, double value) {
  if (point) static_cast<CLoLaPoint*>(point)->la = value;
}

HOST_EXPORT HostObj Host_new_CLoLaRect(void) { return std::calloc(1, sizeof(CLoLaRect)); }

HOST_EXPORT void Host_delete_CLoLaRect(HostObj rect) { std::free(rect); }

// The corners are borrowed: they live inside the rectangle.
HOST_EXPORT HostObj Host_CLoLaRect_lt_get(HostObj rect) { return &static_cast<CLoLaRect*>(rect)->lt; }

HOST_EXPORT HostObj Host_CLoLaRect_rb_get(HostObj rect) { return &static_cast<CLoLaRect*>(rect)->rb; }

HOST_EXPORT void Host_CLoLaRect_lt_set(HostObj rect, HostObj point) {
  if (rect && point) static_cast<CLoLaRect*>(rect)->lt = *static_cast<CLoLaPoint*>(point);
}

HOST_EXPORT void Host_CLoLaRect_rb_set(HostObj rect, HostObj point) {
  if (rect && point) static_cast<CLoLaRect*>(rect)->rb = *static_cast<CLoLaPoint*>(point);
}
