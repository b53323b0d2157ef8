/* Progress objects and plain callbacks that the program hands to the cloud
 * library.
 *
 * A progress object is any struct whose first member points to a
 * HostProgressFns table; the library calls only its first entry, Progress,
 * with the object itself, the work done and the total work. Build it as a
 * plain C struct, e.g.
 *
 *   struct MyProgress { HostProgress base; ... };
 *   static const HostProgressFns kFns = { &MyProgressFn };
 *   struct MyProgress p = { { &kFns }, ... };
 *   Host_CWebRequest_GetProgress(..., &p.base);
 *
 * Progress runs on the thread that made the library call, any number of
 * times (also never), only during that call. Only the low 16 bits of its
 * answer count: non-zero goes on, 0 asks the operation to stop. HTTP
 * transfers then end with a failure; the weather operations (done = per
 * cent, total = a HOST_STEP_* marker) ignore the answer and run to the end.
 * A progress-aware export given a null object fails at once and sends
 * nothing. */
#ifndef CLOUD_PROGRESS_H
#define CLOUD_PROGRESS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct HostProgress HostProgress;

typedef struct HostProgressFns {
  int32_t (*Progress)(HostProgress* self, int64_t done, int64_t total);
} HostProgressFns;

struct HostProgress {
  const HostProgressFns* fns;
};

/* A taker of extracted items, built like a progress object: a struct whose
 * first member points to a HostItemSinkFns table. Begin announces an item
 * (its path as UTF-8, and the room worth keeping ready: the size the archive
 * declares within the extraction's bounds); Write hands over its next bytes,
 * which are valid only during the call. An answer of 0 stops the
 * extraction, which then fails. Calls come one at a time, possibly from the
 * library's worker threads, only during the extraction call. */
typedef struct HostItemSink HostItemSink;

typedef struct HostItemSinkFns {
  int32_t (*Begin)(HostItemSink* self, const char* path, int64_t room);
  int32_t (*Write)(HostItemSink* self, const void* data, int32_t size);
} HostItemSinkFns;

struct HostItemSink {
  const HostItemSinkFns* fns;
};

/* Totals of the weather operations: the kind of step just finished. */
#define HOST_STEP_EXTRACT (-1)
#define HOST_STEP_SAVE (-2)
#define HOST_STEP_COMPUTE (-3)
#define HOST_STEP_DOWNLOAD (-4)

/* Terrain elevation in metres at a point (radians); -16384 where the
 * program has none. */
typedef double (*HostGetAltAtCallback)(double lonRad, double latRad);
/* Offset from UTC in hours of a time-zone database zone ("Europe/Warsaw")
 * at a date-time (days since 1899-12-30); the library truncates it to
 * whole hours. */
typedef double (*HostGetUTCOffsetCallback)(const char* zoneName, double dateTime);

#ifdef __cplusplus
}
#endif

#endif
