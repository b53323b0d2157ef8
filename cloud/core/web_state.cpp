/*
 * Keeps the process-wide HTTP settings that requests fall back on. Time-outs, the certificate
 * switch and the connection mask live in atomics, so they are read and written without a lock. The
 * URL table is reached only under its own lock. Extra trusted PEM text sits in a heap object
 * guarded by its own lock. Defaults are a 60-second transfer limit, a 5-second connect limit,
 * certificate checks on and no connection.
 */
#include "core/web_state.h"

#include <atomic>

#include "core/containers.h"
#include "core/library.h"
#include "core/nbase.h"

namespace cloud {

namespace {

std::atomic<int32_t> g_timeoutSec{60};
std::atomic<int32_t> g_connectTimeoutSec{5};
std::atomic<int16_t> g_checkSsl{1};
// Starts at 0, so CanDownload returns false for every mask until the program calls
// SetCurrentConnection.
std::atomic<int32_t> g_connection{0};

// The added PEM text, with the lock that every reader and writer takes.
struct ExtraTrust {
  CCS lock;
  CString pem;
};

ExtraTrust& Extra() {
  static ExtraTrust* e = new ExtraTrust();  // read by TLS hooks until exit
  return *e;
}

}  // namespace

void CWebState::AddURL(const CString& key, const CString& url) {
  CCSLock lock(&UrlTableLock());
  // When UrlTable yields no table, the key is dropped silently; GetURL then returns empty.
  if (CHashList* table = UrlTable()) table->Add(key, url);
}

CString CWebState::GetURL(const CString& key) {
  CCSLock lock(&UrlTableLock());
  CHashList* table = UrlTable();
  return table ? table->GetValue(key) : CString();
}

void CWebState::ClearURLs() {
  CCSLock lock(&UrlTableLock());
  if (CHashList* table = UrlTable()) table->RemoveAll();
}

int32_t CWebState::GetTimeout() noexcept { return g_timeoutSec.load(); }
void CWebState::SetTimeout(int32_t seconds) noexcept { g_timeoutSec.store(seconds); }
int32_t CWebState::GetConnectionTimeout() noexcept { return g_connectTimeoutSec.load(); }
void CWebState::SetConnectionTimeout(int32_t seconds) noexcept { g_connectTimeoutSec.store(seconds); }

void CWebState::CheckSSL(bool check) noexcept { g_checkSsl.store(check ? 1 : 0); }
bool CWebState::IsCheckingSSL() noexcept { return g_checkSsl.load() != 0; }

void CWebState::SetCurrentConnection(int32_t mask) noexcept { g_connection.store(mask); }
int32_t CWebState::GetCurrentConnection() noexcept { return g_connection.load(); }
// Example: mask 0x6 with current connection 0x2 gives true; mask 0x4 gives false; mask 0 is always
// false.
bool CWebState::CanDownload(int32_t mask) noexcept { return mask != 0 && (mask & g_connection.load()) != 0; }

void CWebState::SetLogFile(const CString& path) { TrafficLogOpen(path.c_str()); }
bool CWebState::IsLogging() noexcept { return TrafficLogIsOpen(); }
void CWebState::FlushLog() noexcept { TrafficLogFlush(); }
void CWebState::ReopenLog() noexcept { TrafficLogReopen(); }

void CWebState::AddTrustedCertificates(const CString& pem) {
  ExtraTrust& e = Extra();
  CCSLock lock(&e.lock);
  e.pem += pem;
  // A newline after each block keeps two added PEM texts from running together when the first
  // lacks a trailing newline.
  e.pem += "\n";
}

void CWebState::ClearTrustedCertificates() {
  ExtraTrust& e = Extra();
  CCSLock lock(&e.lock);
  e.pem.Empty();
}

CString CWebState::GetTrustedCertificates() {
  ExtraTrust& e = Extra();
  CCSLock lock(&e.lock);
  // Returns a copy taken under the lock, so the caller never sees a half-appended block.
  return e.pem;
}

}  // namespace cloud
