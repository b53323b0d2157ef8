/*
 * Drives one libcurl easy handle as an FTP session. Connect copies the server settings into the
 * session fields and logs in with a request that fetches no body. ChangeDir probes a folder the
 * same way and keeps it only on success, and Retrieve builds a file URL from the kept folder and
 * streams the body into the caller's stream. Perform resets the handle's options on every call but
 * keeps the handle, so libcurl can reuse its open control connection. Any failure other than a
 * refusal by the server clears the connected flag, and the operations then fail until Connect runs
 * again.
 */
#include "core/ftp_client.h"

#include <curl/curl.h>

#include <climits>
#include <string>
#include <string_view>

#include "core/curl_debug.h"
#include "core/library.h"
#include "core/streams.h"
#include "core/web_request.h"

namespace cloud {

namespace {

// libcurl aborts the transfer when this returns nonzero, and the upload figures are ignored. An
// answer of 0x10000 has zero low bits and cancels, while 1 lets the transfer go on.
int ProgressHook(void* user, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t, curl_off_t) {
  auto* progress = static_cast<HostProgress*>(user);
  const int32_t answer = progress->fns->Progress(progress, static_cast<int64_t>(dlNow), static_cast<int64_t>(dlTotal));
  return (answer & 0xFFFF) == 0 ? 1 : 0;
}

// The verbose log's state for FTP: only read by the hook (the login's
// password is masked, and so is a password inside a URL).
CurlDebugState FtpLog{false, true, false};

// One path segment as a URL may carry it.
std::string Escaped(std::string_view segment) {
  // Letters, digits and "-_.~" pass through. Every other byte, "/" included, becomes "%" and two
  // upper-case hex digits, so "a b" gives "a%20b" and a name keeps to one segment.
  std::string out;
  static const char* const kHex = "0123456789ABCDEF";
  for (const char c : segment) {
    const auto u = static_cast<unsigned char>(c);
    if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~') {
      out += c;
    } else {
      out += '%';
      out += kHex[u >> 4];
      out += kHex[u & 15];
    }
  }
  return out;
}

// folder joined onto base: "/" first restarts from the root; "." and empty
// segments are dropped; ".." removes the last segment.
CString JoinFolder(const CString& base, const CString& folder) {
  // Both "/" and "\" separate segments. A ".." at the root keeps "/", and in a relative result
  // with no slash left it empties the result. For example, base "" with "a/../b" gives "b", and
  // "/x/.." gives "/".
  std::string_view f = folder.view();
  std::string result;
  if (!f.empty() && (f[0] == '/' || f[0] == '\\')) {
    result = "/";
  } else {
    result = std::string(base.view());
  }
  size_t at = 0;
  // The "<=" lets the last segment, which has no separator after it, be handled. An empty folder
  // yields one empty segment and leaves the start unchanged.
  while (at <= f.size()) {
    size_t end = f.find_first_of("/\\", at);
    if (end == std::string_view::npos) end = f.size();
    const std::string_view seg = f.substr(at, end - at);
    at = end + 1;
    if (seg.empty() || seg == ".") continue;
    if (seg == "..") {
      const size_t slash = result.find_last_of('/');
      if (slash == std::string::npos)
        result.clear();
      else
        result.erase(slash == 0 ? 1 : slash);
      continue;
    }
    if (!result.empty() && result.back() != '/') result += '/';
    result += seg;
  }
  return CString(result);
}

}  // namespace

CFtpClient::~CFtpClient() { Quit(); }

void CFtpClient::SetServer(const CString& host, const CString& user, const CString& password) {
  FHost = host;
  FUser = user;
  FPassword = password;
}

// Unlike the server settings, Perform reads these on every request, so a change applies to the
// very next operation.
void CFtpClient::SetProxy(const CString& host, int32_t port) {
  FProxyHost = host;
  FProxyPort = port;
}

CString CFtpClient::FolderUrl(const CString& folder) const {
  std::string url = "ftp://";
  url += FSessionHost.view();
  url += '/';
  std::string_view f = folder.view();
  // An absolute folder: "%2F" makes the server start from its root.
  if (!f.empty() && f[0] == '/') {
    url += "%2F";
    f.remove_prefix(1);
  }
  size_t at = 0;
  while (at < f.size()) {
    size_t end = f.find('/', at);
    if (end == std::string_view::npos) end = f.size();
    url += Escaped(f.substr(at, end - at));
    url += '/';
    at = end + 1;
  }
  return CString(url);
}

// The handle is created on first use and kept until Quit; if it cannot be created the result is
// kFailed.
int32_t CFtpClient::Perform(const CString& url, bool noBody, CStreamBase* out, HostProgress* progress) {
  if (!FHandle) FHandle = curl_easy_init();
  if (!FHandle) return kFailed;
  CURL* h = static_cast<CURL*>(FHandle);
  // Options never carry over; the control connection does.
  curl_easy_reset(h);
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "ftp");
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  if (!FSessionUser.IsEmpty()) {
    curl_easy_setopt(h, CURLOPT_USERNAME, FSessionUser.c_str());
    curl_easy_setopt(h, CURLOPT_PASSWORD, FSessionPassword.c_str());
  }
  if (FProxyHost.IsEmpty()) {
    curl_easy_setopt(h, CURLOPT_PROXY, "");
  } else {
    const CString proxy = CString::Formatted("http://%s:%d", FProxyHost.c_str(), FProxyPort);
    curl_easy_setopt(h, CURLOPT_PROXY, proxy.c_str());
  }
  // A time-out of zero or less falls back to 30 seconds. The same value limits connecting, each
  // server reply and the stall window.
  const long seconds = FTimeoutSec > 0 ? FTimeoutSec : 30;
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, seconds);
  curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, seconds);
  // A transfer that stalls for the time-out ends.
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, seconds);
  if (TrafficLogIsOpen()) {
    curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, &CurlDebugHook);
    curl_easy_setopt(h, CURLOPT_DEBUGDATA, &FtpLog);
  }
  // Connect and ChangeDir ask for no body, so the request only logs in and reaches the folder.
  curl_easy_setopt(h, CURLOPT_NOBODY, noBody ? 1L : 0L);
  if (out) {
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &CurlWriteToStream);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, out);
  }
  // A cancel from the hook ends in libcurl's aborted-by-callback code, which takes the default
  // branch below and so drops the connected state.
  if (progress) {
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &ProgressHook);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, progress);
  } else {
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 1L);
  }
  CURLcode rc = curl_easy_perform(h);
  if (TrafficLogIsOpen()) TrafficLogFlush();
  if (rc == CURLE_OK && !FProxyHost.IsEmpty()) {
    // Through a proxy the answer is the proxy's HTTP status.
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    // For example, a 407 from the proxy becomes a connection failure and also clears the connected
    // state.
    if (status < 200 || status > 299) rc = CURLE_COULDNT_CONNECT;
  }
  switch (rc) {
    case CURLE_OK: return kOk;
    // The server answered and refused this one thing: the session goes on.
    case CURLE_REMOTE_ACCESS_DENIED:
    case CURLE_REMOTE_FILE_NOT_FOUND:
    case CURLE_FTP_COULDNT_RETR_FILE: return kFailed;
    default:
      // Anything else may have left the connection in an unknown state.
      FConnected = false;
      return kFailed;
  }
}

int32_t CFtpClient::Connect(HostProgress* progress) {
  if (FHost.IsEmpty()) return kNoServer;
  // Closing any earlier connection first makes the new settings start a fresh one.
  Quit();
  FSessionHost = FHost;
  FSessionUser = FUser;
  FSessionPassword = FPassword;
  const int32_t result = Perform(FolderUrl(CString()), true, nullptr, progress);
  FConnected = result == kOk;
  // The folder is reset even when the login fails.
  FFolder.Empty();
  return result;
}

int32_t CFtpClient::ChangeDir(const CString& folder, HostProgress* progress) {
  if (FHost.IsEmpty()) return kNoServer;
  if (!FConnected) return kFailed;
  // The base is empty, so folder is resolved from the login folder, not the current one. After a
  // change to "a", "b" gives "b", not "a/b".
  const CString target = JoinFolder(CString(), folder);
  const int32_t result = Perform(FolderUrl(target), true, nullptr, progress);
  if (result == kOk) FFolder = target;
  return result;
}

int32_t CFtpClient::Retrieve(const CString& name, CStreamBase* out, HostProgress* progress) {
  if (FHost.IsEmpty()) return kNoServer;
  if (!out || name.IsEmpty()) return kNoOutput;
  if (!FConnected) return kFailed;
  // The stream is emptied first, so the file starts at offset 0.
  out->Seek(0, 0, nullptr);
  out->SetSize(0);
  const CString url = FolderUrl(FFolder) + CString(Escaped(name.view()));
  return Perform(url, false, out, progress);
}

void CFtpClient::Quit() noexcept {
  // Clean-up sends QUIT on the open control connection.
  if (FHandle) curl_easy_cleanup(static_cast<CURL*>(FHandle));
  // Clearing the handle lets the next Perform create a new one; a second Quit only resets the
  // flags.
  FHandle = nullptr;
  FConnected = false;
  FFolder.Empty();
}

}  // namespace cloud
