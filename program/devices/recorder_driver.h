/* The C interface of a flight-recorder driver module ("*.so" in the driver
   folder). Every entry point is optional; the program binds them by these
   names. Texts are Windows-1252 and NUL-terminated. A text result goes into
   the caller's buffer of `size` bytes; when it does not fit the driver sets
   `*needed` and answers DEV_BUFFER_TOO_SMALL, and is called once more with a
   buffer of that size. */
#ifndef VOLANTIS_RECORDER_DRIVER_H
#define VOLANTIS_RECORDER_DRIVER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
  DEV_OK = 0,
  DEV_BUFFER_TOO_SMALL = -6,
  DEV_NOT_AVAILABLE = -10,
  DEV_ABORT = -11
};

/* Phase codes of the progress callback (lParam). */
enum {
  DEV_PHASE_CLEAR = 1,
  DEV_PHASE_SEARCHING = 1000,
  DEV_PHASE_SHUTDOWN = 1001,
  DEV_PHASE_RESET = 1002,
  DEV_PHASE_FLIGHT_LIST = 2000,
  DEV_PHASE_FLIGHT = 2001,
  DEV_PHASE_UPLOAD_WP_TASKS = 3000,
  DEV_PHASE_DOWNLOAD_WP_TASKS = 3001,
  DEV_PHASE_UPLOAD_WP = 3002,
  DEV_PHASE_DOWNLOAD_WP = 3003,
  DEV_PHASE_UPLOAD_TASKS = 3004,
  DEV_PHASE_DOWNLOAD_TASKS = 3005,
  DEV_PHASE_DECLARATION = 4001
};

/* Called by the driver during long operations with the percent done and a
   phase code; answering DEV_ABORT asks it to stop. Any thread. */
typedef int32_t (*TDevProgressProc)(int32_t wParam, int32_t lParam);

typedef int32_t (*TDevTextProc)(char* buffer, int32_t size, int32_t* needed);
typedef int32_t (*TDevWriteProc)(char* buffer, int32_t size);
typedef int32_t (*TDevOpenProc)(const char* connection, int32_t length);
typedef int32_t (*TDevPlainProc)(void);
typedef int32_t (*TDevCapsProc)(int32_t id);
typedef int32_t (*TDevSetProgressProc)(TDevProgressProc progress);

/* Entry points (names as exported):
   int32_t Version(char*, int32_t, int32_t*);            key=value lines: desc, intf, param, defintf, defparam
   int32_t DevOpen(const char* connection, int32_t len); "intf=...;param=...[;autointf=...]"
   int32_t DevClose(void);
   int32_t DevReset(void);
   int32_t DevShutDown(void);
   int32_t DevStatus(void);                              0 while connected
   int32_t DevGetCaps(int32_t id);
   int32_t DevGetStringCaps(char*, int32_t, int32_t*);
   int32_t DevInfo(char*, int32_t, int32_t*);            "dev=...", "sn=..."
   int32_t DevReadFlightList(char*, int32_t, int32_t*);
   int32_t DevReadFlight(char*, int32_t, int32_t*);      the buffer holds the request
   int32_t DevReadDecl(char*, int32_t, int32_t*);
   int32_t DevWriteDecl(char*, int32_t);
   int32_t DevReadWaypoints(char*, int32_t, int32_t*);
   int32_t DevWriteWaypoints(char*, int32_t);
   int32_t DevReadRoutes(char*, int32_t, int32_t*);
   int32_t DevWriteRoutes(char*, int32_t);
   int32_t SetProgress(TDevProgressProc); */

#ifdef __cplusplus
}
#endif

#endif
