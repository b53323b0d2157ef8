// A small FTP client over libcurl's ftp://: log in, change folder, retrieve
// one file into a stream, quit. The control connection stays open between
// operations (libcurl keeps it with the handle). Passwords never reach the
// traffic log. Used by one thread at a time.
#pragma once

#include <cstdint>

#include "cloud/progress.h"
#include "core/cstring.h"

namespace cloud {

class CStreamBase;

class CFtpClient {
 public:
  // Results of the operations.
  static constexpr int32_t kOk = 0;
  static constexpr int32_t kFailed = -1;     // no connection, refused, cut short, cancelled
  static constexpr int32_t kNoServer = -2;   // no host set
  static constexpr int32_t kNoOutput = -3;   // no output stream or file name

  CFtpClient() noexcept = default;
  ~CFtpClient();
  CFtpClient(const CFtpClient&) = delete;
  CFtpClient& operator=(const CFtpClient&) = delete;

  // host: "name" or "name:port" (21 when none). An empty user logs in
  // anonymously. A change of any of them takes effect at the next Connect.
  void SetServer(const CString& host, const CString& user, const CString& password);
  // An HTTP proxy that speaks FTP for its clients; an empty host means none
  // (also none from the environment).
  void SetProxy(const CString& host, int32_t port);
  // Connection and inactivity limit, seconds.
  void SetTimeout(int32_t seconds) noexcept { FTimeoutSec = seconds; }

  // Every operation reports (bytes done, total) to progress when given; an
  // answer whose low 16 bits are 0 cancels it, and it fails.

  // Logs in; the folder starts at the login folder.
  int32_t Connect(HostProgress* progress);
  bool Connected() const noexcept { return FConnected; }
  // Changes into folder, relative to the login folder ("/" first: from the
  // root). Fails, leaving the current folder, when the server refuses it.
  int32_t ChangeDir(const CString& folder, HostProgress* progress);
  // Retrieves the file of the current folder into out from its start. A
  // transfer cut short fails.
  int32_t Retrieve(const CString& name, CStreamBase* out, HostProgress* progress);
  // Closes the control connection (QUIT).
  void Quit() noexcept;

  // "Folder" of the current folder, for tests and logs ("" at login).
  const CString& CurrentFolder() const noexcept { return FFolder; }

 private:
  // The URL of a folder path below the server, ending with "/", and of a file in it.
  CString FolderUrl(const CString& folder) const;
  int32_t Perform(const CString& url, bool noBody, CStreamBase* out, HostProgress* progress);

  void* FHandle = nullptr;  // CURL*
  CString FHost;  // as set; the session's copies below are taken by Connect
  CString FUser;
  CString FPassword;
  CString FSessionHost;
  CString FSessionUser;
  CString FSessionPassword;
  CString FProxyHost;
  int32_t FProxyPort = 0;
  int32_t FTimeoutSec = 30;
  CString FFolder;  // path segments joined by "/", "/" first when absolute
  bool FConnected = false;
};

}  // namespace cloud
