/* A stand-in of a recorder maker's validation module, built in several
   kinds by the tests. Every call is recorded in the file named by
   VOLANTIS_FAKE_VALI_LOG as "<kind> <call> [argument]". */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

int MessageBoxA(void* window, const char* text, const char* caption, unsigned type);

static void Record(const char* call, const char* arg) {
  const char* path = getenv("VOLANTIS_FAKE_VALI_LOG");
  if (!path) return;
  FILE* f = fopen(path, "a");
  if (!f) return;
  fprintf(f, "%s %s %s\n", FAKE_TAG, call, arg ? arg : "");
  fclose(f);
}

#ifdef FAKE_KIND_ownbox
/* A module that brings its own message box: the program cannot capture it. */
int MessageBoxA(void* window, const char* text, const char* caption, unsigned type) {
  (void)window, (void)text, (void)caption, (void)type;
  Record("own-box", text);
  return 1;
}
#endif

void InitializeDLL(uint32_t window, int32_t flags) {
  char text[32];
  snprintf(text, sizeof text, "%u %d", window, flags);
  Record("init", text);
}

#ifndef FAKE_KIND_novalidate
int32_t ValidateLog(const char* fileName) {
  /* The first line of the file shows it is the IGC text. */
  char first[16] = "";
  FILE* f = fopen(fileName, "rb");
  if (f) {
    if (!fgets(first, sizeof first, f)) first[0] = 0;
    fclose(f);
  }
  for (char* c = first; *c; ++c)
    if (*c == '\r' || *c == '\n') *c = 0;
  char text[1200];
  snprintf(text, sizeof text, "%s %s", fileName, first);
  Record("validate", text);
#if defined(FAKE_KIND_message) || defined(FAKE_KIND_ownbox)
  MessageBoxA(0, "Signature checked by the fake", "Fake", 0);
#endif
#ifdef FAKE_KIND_bad
  return 0;
#else
  return 1;
#endif
}
#endif
