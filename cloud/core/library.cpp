#include "core/library.h"

#include <curl/curl.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/containers.h"
#include "core/nbase.h"
#include "core/threads.h"

namespace cloud {

namespace {

// How long unload waits for worker loops to notice their stop flag.
constexpr int32_t kUnloadWaitMs = 2000;

std::atomic<int32_t> g_transfers{0};

struct Globals {
  CCS urlLock;
  CHashList* urls = nullptr;
  CCS logLock;
  FILE* log = nullptr;
  std::string logPath;
  bool curlReady = false;
};

// Never destroyed: threads that outlive unload may still look at the log or
// the table, which then are simply absent.
Globals& G() {
  static Globals* g = new Globals();
  return *g;
}

// Runs load when the library is loaded and unload when it is unloaded.
struct LoadUnload {
  LoadUnload() { LibraryLoad(); }
  ~LoadUnload() { LibraryUnload(); }
} g_loadUnload;

}  // namespace

void LibraryLoad() noexcept {
  Globals& g = G();
  if (!g.curlReady) {
    // A failure is not detected here: requests made afterwards fail by themselves.
    curl_global_init(CURL_GLOBAL_ALL);
    g.curlReady = true;
  }
  CCSLock lock(&g.urlLock);
  if (!g.urls) g.urls = new (std::nothrow) CHashList(true, false, 1);
}

bool LibraryUnload() noexcept {
  Globals& g = G();
  // Worker threads end before anything they may use goes away.
  const int32_t stillRunning = StopAllThreads(kUnloadWaitMs);
  bool tornDown = false;
  if (g.curlReady && stillRunning == 0 && ActiveTransfers() == 0) {
    curl_global_cleanup();
    g.curlReady = false;
    tornDown = true;
  }
  TrafficLogClose();
  if (stillRunning == 0 && ActiveTransfers() == 0) {
    CCSLock lock(&g.urlLock);
    if (g.urls) g.urls->Release();
    g.urls = nullptr;
  }
  return tornDown;
}

void BeginTransfer() noexcept { g_transfers.fetch_add(1); }
void EndTransfer() noexcept { g_transfers.fetch_sub(1); }
int32_t ActiveTransfers() noexcept { return g_transfers.load(); }

CHashList* UrlTable() noexcept { return G().urls; }
CCS& UrlTableLock() noexcept { return G().urlLock; }

bool TrafficLogOpen(const char* path) noexcept {
  Globals& g = G();
  CCSLock lock(&g.logLock);
  if (g.log) std::fclose(g.log);
  g.log = nullptr;
  if (path && *path) g.log = std::fopen(path, "w");
  g.logPath = g.log ? path : "";
  return g.log != nullptr;
}

void TrafficLogClose() noexcept { TrafficLogOpen(nullptr); }

bool TrafficLogIsOpen() noexcept {
  Globals& g = G();
  CCSLock lock(&g.logLock);
  return g.log != nullptr;
}

void TrafficLogWrite(const char* text, size_t length) noexcept {
  Globals& g = G();
  CCSLock lock(&g.logLock);
  if (g.log && text && length) std::fwrite(text, 1, length, g.log);
}

void TrafficLogFlush() noexcept {
  Globals& g = G();
  CCSLock lock(&g.logLock);
  if (g.log) std::fflush(g.log);
}

void TrafficLogReopen() noexcept {
  Globals& g = G();
  CCSLock lock(&g.logLock);
  if (!g.log) return;
  std::fclose(g.log);
  g.log = std::fopen(g.logPath.c_str(), "a");
  if (!g.log) g.logPath.clear();
}

}  // namespace cloud
