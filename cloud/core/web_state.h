// Process-wide HTTP settings: the URL table of named service links, default
// time-outs, the global certificate-check switch, the current connection
// kind, extra trusted certificates and the traffic log.
#pragma once

#include <cstdint>

#include "core/cstring.h"

namespace cloud {

class CWebState {
 public:
  CWebState() = delete;

  // Stores url under key; an existing key (found ignoring case) gets the new value.
  static void AddURL(const CString& key, const CString& url);
  // The stored text, empty when absent.
  static CString GetURL(const CString& key);
  static void ClearURLs();

  // Whole-transfer limit of requests that hold no own value (seconds).
  static int32_t GetTimeout() noexcept;
  static void SetTimeout(int32_t seconds) noexcept;
  // Connect limit of requests that hold no own value (seconds).
  static int32_t GetConnectionTimeout() noexcept;
  static void SetConnectionTimeout(int32_t seconds) noexcept;

  // Certificates are checked only while this and the request's switch are on.
  static void CheckSSL(bool check) noexcept;
  static bool IsCheckingSSL() noexcept;

  // Bit mask of the connection kinds now available, set by the program.
  static void SetCurrentConnection(int32_t mask) noexcept;
  static int32_t GetCurrentConnection() noexcept;
  // True when mask is non-zero and shares a bit with the current connection.
  static bool CanDownload(int32_t mask) noexcept;

  // Closes the traffic log, then opens path for writing (truncating it);
  // an empty path leaves logging off.
  static void SetLogFile(const CString& path);
  static bool IsLogging() noexcept;
  static void FlushLog() noexcept;
  // Starts a new file at the log's path after the old one was moved away;
  // logging stays off when it is off.
  static void ReopenLog() noexcept;

  // PEM certificates trusted besides the built-in store (a company or test
  // authority). They apply to connections opened afterwards.
  static void AddTrustedCertificates(const CString& pem);
  static void ClearTrustedCertificates();
  static CString GetTrustedCertificates();
};

}  // namespace cloud
