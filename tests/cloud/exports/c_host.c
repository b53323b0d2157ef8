/* A plain C host of the cloud library: what the program does at the boundary,
 * without any C++ in between. Exits 0 when every check holds. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "cloud/cloud.h"

static int failures = 0;

#define CHECK(cond)                                              \
  do {                                                           \
    if (!(cond)) {                                               \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      ++failures;                                                \
    }                                                            \
  } while (0)

int main(void) {
  /* Texts: heap copies in both directions. */
  char* copy = Host_NStr_Dup("Flugplatz \xC3\xA9");
  CHECK(copy != NULL && strcmp(copy, "Flugplatz \xC3\xA9") == 0);
  Host_NStr_Free(copy);
  Host_NStr_Free(NULL);
  char* empty = Host_NStr_Dup(NULL);
  CHECK(empty != NULL && empty[0] == 0);
  Host_NStr_Free(empty);

  /* Counted objects: created with 1, AddRef/Release return the new count,
   * the release to 0 destroys (the sanitizer sees any leak or double free). */
  HostObj list = Host_new_CStringList();
  CHECK(list != NULL);
  CHECK(Host_CNBase_AddRef(list) == 2);
  CHECK(Host_CStringList_Add(list, "a") == 0);
  CHECK(Host_CStringList_Add(list, "b,c") == 1);
  char* combined = Host_CStringList_Combine(list);
  CHECK(strcmp(combined, "a,\"b,c\"") == 0);
  Host_NStr_Free(combined);
  CHECK(Host_CStringList_Upcast(list) == list);
  CHECK(Host_CNBase_Release(list) == 1);
  CHECK(Host_CNBase_Release(list) == 0);

  /* Handing an object to a second owner and back. */
  HostObj map = Host_new_CHashList();
  Host_CHashList_Add(map, "Key", "1");
  HostObj second = map;
  Host_CNBase_AddRef(second);
  Host_delete_CHashList(map); /* release, not delete: the second owner keeps it */
  char* value = Host_CHashList_GetValue__SWIG_0(second, "KEY");
  CHECK(strcmp(value, "1") == 0);
  Host_NStr_Free(value);
  Host_delete_CHashList(second);

  /* Plain values and borrowed members. */
  HostObj rect = Host_new_CLoLaRect();
  HostObj lt = Host_CLoLaRect_lt_get(rect);
  CHECK(lt == rect);
  Host_CLoLaPoint_lo_set(lt, 0.25);
  HostObj pt = Host_new_CLoLaPoint();
  Host_CLoLaPoint_la_set(pt, -0.5);
  Host_CLoLaRect_rb_set(rect, pt);
  CHECK(Host_CLoLaPoint_lo_get(rect) == 0.25);
  CHECK(Host_CLoLaPoint_la_get(Host_CLoLaRect_rb_get(rect)) == -0.5);
  Host_delete_CLoLaPoint(pt);
  Host_delete_CLoLaRect(rect);
  Host_delete_CLoLaRect(NULL);

  /* Process-wide log level. */
  CHECK(Host_CAppLog_GetLevel() == 2);
  CHECK(Host_CAppLog_SetLevel(3) == 3);
  CHECK(Host_CAppLog_GetLevel() == 3);

  return failures ? 1 : 0;
}
