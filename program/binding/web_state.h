// The library's process-wide HTTP settings and key-to-URL table (CWebState,
// a stateless facade: every member is class-level). The settings change for
// all requests at once and carry no lock; a long job sets time-outs on its
// own TCWebRequest instead of changing these.
#pragma once

#include <QString>
#include <cstdint>

class TCWebState {
 public:
  TCWebState() = delete;

  // The current connection kinds, a bit mask.
  static void SetCurrentConnection(int32_t iConnectionType) noexcept;
  static int32_t GetCurrentConnection() noexcept;
  // True when the current connection has a bit of mask.
  static bool CanDownload(int32_t mask) noexcept;
  // Opens the library's HTTP traffic log (the full path of clouddll.log).
  static void SetLogFile(const QString& csLog);
  // Writes out what the log holds, so its file can be read whole.
  static void FlushLog() noexcept;
  // After the log's file was moved away, starts a new one at its path;
  // nothing while the log is off.
  static void ReopenLog() noexcept;
  // Time-outs of all requests that set none of their own, seconds.
  static int32_t GetConnectionTimeout() noexcept;
  static void SetConnectionTimeout(int32_t iTimeoutSec) noexcept;
  static int32_t GetTimeout() noexcept;
  static void SetTimeout(int32_t iTimeoutSec) noexcept;
  // Switches certificate checking of all requests.
  static void CheckSSL(bool bCheckSSL) noexcept;
  // Stores one key-to-URL pair of the library's URL table; both texts come
  // back as the library holds them.
  static void AddURL(QString& key, QString& value);
};
