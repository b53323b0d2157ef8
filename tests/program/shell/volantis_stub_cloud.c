/* A cloud library that reports another version than the program's: every
 * export is there (the bodies of the others are never run before the
 * version check), the version text and its release are real. */
#include <stdlib.h>
#include <string.h>

#define Host_NStr_Free Host_NStr_Free_generated
#define Host_CCloud_GetVersionInfo Host_CCloud_GetVersionInfo_generated
#define HOST_FN(ret, name, args) __attribute__((visibility("default"))) void name(void) {}
#include "cloud/exports/all.inc"
#undef Host_NStr_Free
#undef Host_CCloud_GetVersionInfo

__attribute__((visibility("default"))) void Host_NStr_Free(char* text) { free(text); }

__attribute__((visibility("default"))) char* Host_CCloud_GetVersionInfo(void) {
  const char* version = getenv("STUB_CLOUD_VERSION");
  return strdup(version ? version : "10.77");
}
