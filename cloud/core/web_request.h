// One HTTP(S) client: a libcurl easy handle kept across requests (so
// connections are reused), with retries for downloads, multipart and JSON
// uploads, deletes, progress, proxies, TLS checking against the built-in
// trust store, and the traffic log. Mail goes out through SendMail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/cstring.h"
#include "core/curl_debug.h"

namespace cloud {

// libcurl's write callback into the CStreamBase given as its user data; a
// short or failed write ends the transfer.
size_t CurlWriteToStream(char* data, size_t size, size_t count, void* user);

class CDelegate;
class CHashList;
class CStreamBase;
class CStringList;

// Result codes of the request operations.
enum : int32_t {
  kWebOk = 0,           // HTTP status 200..299
  kWebFailed = -1,      // transfer error, other status, or set-up failure
  kWebNoOutput = -2,    // no output stream (forms: name and value lists differ in length)
  kWebNoMethod = -3,    // no method text, empty URL, or no mail recipient
};

// Method kinds of PostJson.
enum : int32_t { kMethodGet = 0, kMethodPost = 1, kMethodPut = 2, kMethodDelete = 3 };

// The "no value" of time-outs: use the process-wide value.
constexpr int32_t kWebDefault = -16384;

// A file part of a form: attached as the object of a value-list entry; the
// value text is the part's file name. Not owned by the request.
struct CWebUpload {
  CString contentType;
  CStreamBase* stream = nullptr;
};

class CWebRequest {
 public:
  CWebRequest() noexcept = default;
  ~CWebRequest();
  CWebRequest(const CWebRequest&) = delete;
  CWebRequest& operator=(const CWebRequest&) = delete;

  void SetUserAgent(const CString& text) { FUserAgent = text; }
  // type: "SOCKS4", "SOCKS4A", "SOCKS5" (any case); anything else is an HTTP
  // proxy. An empty host means no proxy (also none from the environment).
  void SetProxyData(const CString& type, const CString& host, int32_t port, const CString& user,
                    const CString& password);
  void SetCheckSSL(bool check) noexcept { FCheckSsl = check ? 1 : 0; }
  void SetTimeout(int32_t seconds) noexcept { FTimeoutSec = seconds; }
  void SetConTimeout(int32_t seconds) noexcept { FConnectTimeoutSec = seconds; }

  // The largest response body a transfer takes (bytes). Past it the transfer
  // stops, fails without another attempt, and "body over %lld bytes" goes
  // to the traffic log and the library log; the output stream keeps at most
  // that many bytes. Values below 1 restore the default.
  static constexpr int64_t kDefaultMaxBody = 256LL << 20;
  void SetMaxBodySize(int64_t bytes) noexcept { FMaxBody = bytes > 0 ? bytes : kDefaultMaxBody; }
  int64_t GetMaxBodySize() const noexcept { return FMaxBody; }
  // True when the last transfer was stopped by the body limit.
  bool BodyOverLimit() const noexcept { return FBodyOver; }
  // Redirects one transfer follows at most: one more ends it with the
  // transfer error "too many redirects" (traffic log and library log), which
  // is not tried again.
  static constexpr long kMaxRedirects = 10;
  // The last transfer's error text: empty after a transfer that completed
  // (whatever its status), "too many redirects", "body over %lld bytes", or
  // libcurl's own text.
  const CString& LastTransferError() const noexcept { return FTransferError; }
  // Texts the traffic log writes as "***" in this request's lines, like the
  // credential headers; kept until cleared.
  void AddLogMask(const CString& text);
  void ClearLogMasks() noexcept { FMasks.clear(); }
  // The library log file (in the log folder) that receives this request's
  // failure lines; "clouddll.log" at first.
  void SetLogName(const CString& name) { FLogName = name; }

  // The progress delegate of every operation, when given, is invoked with
  // (this request, CProgressEventArgs*); setting the cancel flag aborts the
  // transfer, which then fails and is not retried. The operation takes over
  // one reference to the delegate and releases it.
  //
  // headers: extra request header lines in the library's comma-separated
  // list form; a ";" inside an item stands for ",".
  // status: the HTTP status, -1 until one is known. contentType: the
  // response's content type, lower-cased (emptied first).

  // GET following redirects into out, up to max(attempts, 1) attempts: a
  // transfer error or status 500, 502-504, 506-510, 512-599 tries again.
  // responseHeaders receives the final response's header lines.
  int32_t Get(const CString& url, const CString& headers, CStreamBase* out, CHashList* responseHeaders,
              int32_t& status, CString& contentType, CDelegate* progress = nullptr, int32_t attempts = 3);
  // Multipart form with one part "file" (empty file name and type) holding
  // the whole content stream. One attempt.
  int32_t Post(const CString& url, const CString& headers, CStreamBase* content, CStreamBase* out, int32_t& status,
               CString& contentType, CDelegate* progress = nullptr);
  // Multipart POST: part i is named names[i]; a value entry whose object is
  // a CWebUpload becomes a file part, any other a text part. suppressExpect
  // sends no "Expect: 100-continue"; certDump writes the server's
  // certificate chain to the traffic log when the transfer fails. One attempt.
  int32_t PostForm(const CString& url, const CString& headers, const CStringList& names, const CStringList& values,
                   CStreamBase* out, int32_t& status, CString& contentType, CDelegate* progress, bool suppressExpect,
                   bool certDump, bool followRedirects);
  // Sends the body stream's whole content with "Content-type:
  // application/json" and the method of kind method (kMethod...). One attempt.
  int32_t PostJson(const CString& url, int32_t method, const CString& headers, CStreamBase* body, CStreamBase* out,
                   int32_t& status, CString& contentType, CDelegate* progress, bool followRedirects);
  // DELETE with 3 attempts; a 404 on a repeated attempt counts as success
  // (an earlier attempt deleted the resource).
  int32_t Delete(const CString& url, const CString& headers, CStreamBase* out, int32_t& status,
                 CString& contentType);

  // URL-encodes text; empty on failure.
  CString Escape(const CString& text);

  // Sends message to every ";"-separated recipient through the SMTP server
  // URL. tls requires TLS for the whole session; with a user or password
  // TLS is used whenever the server offers it. 0, -1, or -3 without recipients.
  static int32_t SendMail(const CString& server, bool tls, const CString& user, const CString& password,
                          const CString& sender, const CString& recipients, const CString& message);

  // "Volantis/<build date> (<platform or text>)".
  static CString BuildUserAgent(const CString& text);
  // One traffic-log line with credential values masked as "***".
  static CString RedactLogLine(const CString& line);
  // Certificates a new TLS connection trusts (the built-in store, inflated
  // afresh, and the added ones); 0 when the store cannot be built.
  static int32_t CountTrustedCertificates();

 private:
  struct Transfer;

  bool EnsureHandle() noexcept;
  // Ends the transfer handle; the connections stay in the share.
  void EndHandle() noexcept;
  // Ends the handle and the share with its connections.
  void DropHandle() noexcept;
  // Sets the handle up for one transfer; false when there is no handle.
  bool Setup(Transfer& t);
  // Performs the transfer; fills status and content type unless it failed.
  int Perform(Transfer& t, int32_t& status, CString& contentType);
  int32_t SimpleRequest(const char* method, const CString& url, const CString& headers, CStreamBase* out,
                        CHashList* responseHeaders, int32_t& status, CString& contentType, CDelegate* progress,
                        int32_t attempts, bool deleteRule);

  void* FHandle = nullptr;  // CURL*
  void* FShare = nullptr;   // CURLSH*: the connections kept between transfers
  CString FUserAgent;
  CString FProxyType;
  CString FProxyHost;
  int32_t FProxyPort = 0;
  CString FProxyUser;
  CString FProxyPassword;
  int16_t FCheckSsl = 1;
  int32_t FTimeoutSec = kWebDefault;
  int32_t FConnectTimeoutSec = kWebDefault;
  int64_t FMaxBody = kDefaultMaxBody;
  bool FBodyOver = false;
  CString FTransferError;
  std::vector<std::string> FMasks;
  CurlDebugState FDebug;  // the traffic-log state of this request's handle
  CString FLogName = CString("clouddll.log");
};

}  // namespace cloud
