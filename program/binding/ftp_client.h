// Wrapper of the library's FTP client (CFtpClient): log in, change folder,
// retrieve one file into a stream, quit. Used by one thread at a time.
#pragma once

#include <QString>
#include <cstdint>

#include "binding/wrapper.h"

class TCStreamBase;
class THostProgress;

class TCFtpClient : public TCWrapper {
 public:
  static constexpr int32_t kOk = 0;
  static constexpr int32_t kFailed = -1;    // no connection, refused, cut short, cancelled
  static constexpr int32_t kNoServer = -2;  // no host set
  static constexpr int32_t kNoOutput = -3;  // no output stream or name

  // A new client with a 30 s time-out; this wrapper owns it.
  TCFtpClient();
  TCFtpClient(HostObj cObj, bool ownObj) noexcept : TCWrapper(ownObj), FCObjPtr(cObj) {}
  ~TCFtpClient() override;

  HostObj GetCObjPtr() const noexcept { return FCObjPtr; }

  // host: "name" or "name:port"; an empty user logs in anonymously. Takes
  // effect at the next Connect.
  void SetServer(const QString& host, const QString& user, const QString& password);
  // An HTTP proxy that fetches FTP for its clients; empty: none.
  void SetProxy(const QString& host, int32_t port);
  // Connection and inactivity limit, seconds.
  void SetTimeout(int32_t seconds) noexcept;

  // progress, when given, gets (bytes done, total); false cancels and the call fails.
  int32_t Connect(THostProgress* progress = nullptr);
  bool Connected() const noexcept;
  // Relative to the login folder; "/" first starts from the root.
  int32_t ChangeDir(const QString& folder, THostProgress* progress = nullptr);
  // The file of the current folder into strm (emptied first).
  int32_t Retrieve(const QString& name, const TCStreamBase* strm, THostProgress* progress = nullptr);
  void Quit() noexcept;

 private:
  HostObj FCObjPtr;
};
