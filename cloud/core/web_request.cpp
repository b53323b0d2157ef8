/*
 * Runs HTTP transfers, form and JSON posts, and SMTP mail through libcurl, with TLS checked
 * against a built-in trust store and every traffic-log line redacted. Each request method fills a
 * Transfer. Setup replaces the easy handle and applies all options from that Transfer and the
 * object's settings. Perform runs it inside a SigpipeGuard and turns libcurl's result into a
 * status, a content type and a stored error text. A share object keeps connections, resolved names
 * and TLS sessions across the per-transfer handles until DropHandle discards both after a failure,
 * and CurlDebugHook splits libcurl's debug output into masked log lines.
 */
#include "core/web_request.h"

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include "core/applog.h"
#include "core/containers.h"
#include "core/curl_debug.h"
#include "core/library.h"
#include "core/nbase.h"
#include "core/streams.h"
#include "core/web_state.h"

namespace cloud {

// The built-in trust store (generated at build time from the CA bundle).
extern const uint8_t kTrustBundleZ[];
extern const int32_t kTrustBundleZSize;
extern const int32_t kTrustBundlePlainSize;

// libcurl treats a return smaller than size*count as a write failure and ends the transfer. A
// refused write, a block over INT32_MAX bytes or a short stream write therefore all stop it. An
// empty block returns 0, which equals the size given.
size_t CurlWriteToStream(char* data, size_t size, size_t count, void* user) {
  auto* out = static_cast<CStreamBase*>(user);
  const size_t n = size * count;
  if (n == 0) return 0;
  int32_t written = 0;
  if (n > static_cast<size_t>(INT32_MAX) || out->Write(data, static_cast<int32_t>(n), &written) != kStreamOk) return 0;
  return static_cast<size_t>(written);
}

namespace {

// Indexed by PostJson's method argument, which is checked to lie in 0..3 before use.
const char* const kMethodText[] = {"GET", "POST", "PUT", "DELETE"};

inline char Lower(char c) noexcept { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

std::string ToLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = Lower(c);
  return out;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) noexcept {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (Lower(s[i]) != Lower(prefix[i])) return false;
  return true;
}

// The text must already be lower-cased because find is case-sensitive. Any word found as a
// substring counts, so "x-auth-token" matches on "auth".
bool ContainsAny(const std::string& lowered, std::initializer_list<const char*> words) {
  for (const char* w : words)
    if (lowered.find(w) != std::string::npos) return true;
  return false;
}

// Statuses worth another attempt: the server may answer next time.
bool IsRetryableStatus(int32_t status) noexcept {
  // 501, 505 and 511 are left out, as is every 4xx. For example, 503 is tried again, while 501 or
  // 404 ends the retry loop at once.
  return status == 500 || (status >= 502 && status <= 504) || (status >= 506 && status <= 510) ||
         (status >= 512 && status <= 599);
}

// ---- traffic-log redaction ----

// Header names whose values are credentials (compared lower-cased, as substrings).
const std::initializer_list<const char*> kSecretHeaderWords = {"auth",   "cookie",   "signature", "token",
                                                               "secret", "password", "passwd",    "api-key",
                                                               "apikey", "session"};
// Query parameter names whose values are credentials.
const std::initializer_list<const char*> kSecretParamWords = {"token", "pass", "pwd",     "secret",
                                                              "sig",   "key",  "session", "auth"};

// Letters, digits, '-', '_' and '.': the characters this scanner accepts in a header or parameter
// name.
bool IsTokenChar(char c) noexcept {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.';
}

// "name: value" with a credential name -> "name: ***".
bool RedactHeader(std::string& line) {
  // Scans the leading name. The line counts as a header only when the name is non-empty and a
  // colon follows it directly.
  size_t colon = 0;
  while (colon < line.size() && IsTokenChar(line[colon])) ++colon;
  // For example, "Authorization: Bearer x" stops at index 13 on ':' and becomes "Authorization:
  // ***". "GET /a HTTP/1.1" stops at the space, returns false and is left to the URL passes.
  if (colon == 0 || colon >= line.size() || line[colon] != ':') return false;
  if (!ContainsAny(ToLower(std::string_view(line).substr(0, colon)), kSecretHeaderWords)) return false;
  // The whole value after the colon is dropped, whatever its length or spacing.
  line = line.substr(0, colon) + ": ***";
  return true;
}

// Values of credential query parameters and passwords in URL user parts.
void RedactUrlParts(std::string& line) {
  for (size_t at = line.find("://"); at != std::string::npos; at = line.find("://", at + 3)) {
    const size_t start = at + 3;
    size_t end = start;
    while (end < line.size() && line[end] != '/' && line[end] != ' ' && line[end] != '@' && line[end] != '\'' &&
           line[end] != '"')
      ++end;
    if (end < line.size() && line[end] == '@') {
      const size_t colon = line.find(':', start);
      if (colon != std::string::npos && colon < end) line.replace(colon + 1, end - colon - 1, "***");
    }
  }
  // Second pass: each '?' or '&' opens a parameter whose name runs to the next '='. The scan stops
  // entirely once no '=' follows.
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '?' && line[i] != '&') continue;
    const size_t nameStart = i + 1;
    const size_t eq = line.find('=', nameStart);
    if (eq == std::string::npos) break;
    // A name that is empty or holds other characters is skipped. This happens, for instance, when
    // the '=' found lies beyond a space in later text, so only real parameter names are masked.
    bool plainName = eq > nameStart;
    for (size_t k = nameStart; k < eq && plainName; ++k) plainName = IsTokenChar(line[k]) || line[k] == '%';
    if (!plainName || !ContainsAny(ToLower(std::string_view(line).substr(nameStart, eq - nameStart)), kSecretParamWords))
      continue;
    // The value ends at '&', a space, '#' or a quote, so "?access_token=abc&x=1" becomes
    // "?access_token=***&x=1".
    size_t end = eq + 1;
    while (end < line.size() && line[end] != '&' && line[end] != ' ' && line[end] != '#' && line[end] != '\'' &&
           line[end] != '"')
      ++end;
    line.replace(eq + 1, end - eq - 1, "***");
    // Resumes on the last '*' of the mask, and the loop's increment steps past it, so the inserted
    // stars are not scanned again.
    i = eq + 3;
  }
}

// A line redacted as a credential header skips the URL passes. Any other line goes through both
// URL passes.
std::string Redact(std::string_view text) {
  std::string line(text);
  if (!RedactHeader(line)) RedactUrlParts(line);
  return line;
}

// Each log entry is one line: the direction prefix, the text and a newline.
void WriteLogLine(const char* prefix, const std::string& line) {
  std::string out(prefix);
  out += line;
  out += '\n';
  TrafficLogWrite(out.data(), out.size());
}

// SMTP: the AUTH command keeps its mechanism; what follows until the
// server's final answer is masked.
std::string RedactSmtp(CurlDebugState& st, curl_infotype type, const std::string& line) {
  // While an AUTH exchange is open, every outgoing line is replaced by "***".
  if (type == CURLINFO_HEADER_OUT) {
    if (st.inSmtpAuth) return "***";
    if (StartsWithNoCase(line, "AUTH ")) {
      st.inSmtpAuth = true;
      // The search starts at 5 to skip the space after AUTH. "AUTH PLAIN abc" becomes "AUTH PLAIN
      // ***", and "AUTH LOGIN" with no further space is logged whole.
      const size_t mechEnd = line.find(' ', 5);
      return mechEnd == std::string::npos ? line : line.substr(0, mechEnd) + " ***";
    }
  } else if (type == CURLINFO_HEADER_IN && st.inSmtpAuth) {
    // A 334 reply is a challenge that continues the exchange and may carry encoded text. Any other
    // reply closes the exchange and is logged through the normal redaction.
    if (line.rfind("334", 0) == 0) return "334 ***";
    st.inSmtpAuth = false;
  }
  return Redact(line);
}

// ---- trust store ----

// Adds every PEM certificate of a block to the store; false when no reader.
bool AddPemCertificates(X509_STORE* store, const void* pem, int32_t length) {
  // An empty block adds nothing and counts as success, so having no program-added certificates is
  // fine.
  if (length <= 0) return true;
  BIO* bio = BIO_new_mem_buf(pem, length);
  if (!bio) return false;
  // Reads certificates until the PEM reader returns null.
  while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
    X509_STORE_add_cert(store, cert);  // a duplicate is not an error
    // The store takes its own reference on add, so this loop's reference is dropped at once.
    X509_free(cert);
  }
  BIO_free(bio);
  ERR_clear_error();  // the reader ends with "no start line"; libcurl must not see it
  return true;
}

// Called by libcurl for each new TLS context: the built-in bundle is
// inflated and installed, with the certificates the program added.
CURLcode TrustStoreHook(CURL*, void* sslctx, void*) {
  // The packed bundle is inflated again on every call, so nothing is cached between TLS contexts.
  CStreamPtrMemory packed;
  packed.Write(kTrustBundleZ, kTrustBundleZSize, nullptr);
  CStreamMemory plain;
  if (!DecompressStream(&packed, &plain)) return CURLE_READ_ERROR;
  // sslctx is the SSL_CTX libcurl hands over. CountTrustedCertificates passes its own context with
  // no easy handle.
  X509_STORE* store = sslctx ? SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslctx)) : nullptr;
  if (!store) return CURLE_SSL_CACERT_BADFILE;
  void* block = nullptr;
  int32_t length = 0;
  plain.GetContentPtr(&block, &length);
  if (!AddPemCertificates(store, block, length)) return CURLE_SSL_CACERT_BADFILE;
  // Certificates added through CWebState are read on each call, so a change applies to the next
  // TLS context built.
  const CString extra = CWebState::GetTrustedCertificates();
  if (!AddPemCertificates(store, extra.c_str(), extra.Size())) return CURLE_SSL_CACERT_BADFILE;
  return CURLE_OK;
}

// TLS verification against the built-in store only (no system paths).
void InstallTrustStore(CURL* h) {
  // Clearing CAINFO and CAPATH keeps libcurl's default bundle and directory out, so only the
  // hook's certificates are trusted.
  curl_easy_setopt(h, CURLOPT_CAINFO, nullptr);
  curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
  curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, &TrustStoreHook);
  curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, nullptr);
#if CURL_AT_LEAST_VERSION(7, 87, 0)
  // Each connection builds its store afresh, so added certificates count at once.
  curl_easy_setopt(h, CURLOPT_CA_CACHE_TIMEOUT, 0L);
#endif
}

// kWebDefault in a per-request setting selects the global value. For example, Seconds(kWebDefault,
// 30) is 30 and Seconds(5, 30) is 5.
inline long Seconds(int32_t own, int32_t global) noexcept { return own == kWebDefault ? global : own; }

// libcurl is told not to use signals (threads), so a write to a peer that has
// closed (a TLS alert, for instance) could raise SIGPIPE. The signal is
// blocked on this thread while libcurl works and a SIGPIPE it raised is
// taken off again, leaving the process's own handling untouched.
class SigpipeGuard {
 public:
  // The pending check comes before blocking. A SIGPIPE already pending belongs to the process and
  // must not be consumed later.
  SigpipeGuard() noexcept {
    sigemptyset(&FPipe);
    sigaddset(&FPipe, SIGPIPE);
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    FWasPending = sigismember(&pending, SIGPIPE) == 1;
    // The old mask is saved and later restored whole, so a thread that had already blocked SIGPIPE
    // keeps it blocked.
    pthread_sigmask(SIG_BLOCK, &FPipe, &FOld);
  }
  ~SigpipeGuard() {
    // Only a SIGPIPE that became pending during the guard's life is taken off. sigtimedwait with a
    // zero timeout takes it without waiting and is retried when a handler interrupts it.
    if (!FWasPending) {
      sigset_t pending;
      sigemptyset(&pending);
      sigpending(&pending);
      if (sigismember(&pending, SIGPIPE) == 1) {
        const timespec none{0, 0};
        while (sigtimedwait(&FPipe, nullptr, &none) == -1 && errno == EINTR) {
        }
      }
    }
    // The mask is restored only after the pending signal is taken; unblocking first would deliver
    // it.
    pthread_sigmask(SIG_SETMASK, &FOld, nullptr);
  }
  SigpipeGuard(const SigpipeGuard&) = delete;
  SigpipeGuard& operator=(const SigpipeGuard&) = delete;

 private:
  sigset_t FPipe;
  sigset_t FOld;
  bool FWasPending = false;
};

// Frees a whole header or recipient list when its owner leaves scope.
struct SlistDeleter {
  void operator()(curl_slist* l) const noexcept { curl_slist_free_all(l); }
};

}  // namespace

namespace {

// Shared between a Transfer and ProgressHook. cancelled records that the delegate asked to stop,
// and SimpleRequest reads it to avoid retrying.
struct ProgressContext {
  CDelegate* delegate = nullptr;  // one reference, released with the transfer
  CWebRequest* owner = nullptr;
  bool cancelled = false;
};

// The response body on its way into the output stream, bounded by the
// request's limit.
struct BodySink {
  CStreamBase* out = nullptr;
  // Setup overwrites this limit with the request's FMaxBody before each transfer.
  int64_t limit = CWebRequest::kDefaultMaxBody;
  int64_t written = 0;
  // Set when a block would pass the limit. Perform then reports an oversized body rather than a
  // plain write error.
  bool over = false;
};

// The check is against the space left. With a limit of 1000 and 900 written, a 200-byte block is
// refused whole, so the stored body never exceeds the limit and is a prefix of the response.
size_t BodyWriteHook(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<BodySink*>(user);
  const size_t n = size * count;
  if (n == 0) return 0;
  if (static_cast<int64_t>(n) > sink->limit - sink->written) {
    sink->over = true;  // nothing more is stored: the transfer ends here
    return 0;
  }
  // written grows only by what the stream accepted. A short write also ends the transfer through
  // libcurl's size check.
  const size_t stored = CurlWriteToStream(data, size, count, sink->out);
  sink->written += static_cast<int64_t>(stored);
  return stored;
}

// One response header line into the list: "key: value", a continuation
// (leading space) appended to the last value, or a key-less status line.
size_t HeaderHook(char* data, size_t size, size_t count, void* user) {
  // libcurl passes one header line per call, with its line ending. The line is cut at the first CR
  // or LF, and tabs become spaces so folding and trimming see only spaces.
  const size_t n = size * count;
  auto* list = static_cast<CHashList*>(user);
  std::string line(data, n);
  line = line.substr(0, line.find_first_of("\r\n"));
  std::replace(line.begin(), line.end(), '\t', ' ');
  // The blank line that closes a header block adds no entry. Returning n tells libcurl the line
  // was taken.
  if (line.empty()) return n;
  try {
    if (line[0] == ' ') {
      // A folded line is joined to the previous entry by removing and re-adding it: "X-A: one"
      // followed by " two" gives key "X-A" with value "onetwo". A folded line with no entry before
      // it is dropped.
      const int32_t last = list->GetSize() - 1;
      if (last >= 0) {
        CString more(line);
        more.Trim();
        const CString key = list->GetKey(last);
        const CString value = list->GetValueAt(last) + more;
        list->RemoveAt(last);
        list->Add(key, value);
      }
    } else if (const size_t colon = line.find(':'); colon != std::string::npos) {
      CString key(line.substr(0, colon)), value(line.substr(colon + 1));
      key.Trim();
      value.Trim();
      list->Add(key, value);
    } else {
      // Status lines such as "HTTP/1.1 200 OK" have no colon and go in with an empty key, so a
      // followed redirect leaves several of them in order.
      list->Add(CString(), CString(line));
    }
  } catch (...) {
    return 0;  // the list refused the line: end the transfer
  }
  return n;
}

// Download and upload counts are summed into one pair, so 300 of 1000 down plus 50 of 100 up is
// reported as 350 of 1100. The delegate receives the request first and the event arguments second.
int ProgressHook(void* user, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal, curl_off_t ulNow) {
  auto* t = static_cast<ProgressContext*>(user);
  CProgressEventArgs args(static_cast<int64_t>(dlNow + ulNow), static_cast<int64_t>(dlTotal + ulTotal));
  try {
    t->delegate->Invoke(reinterpret_cast<intptr_t>(t->owner), reinterpret_cast<intptr_t>(&args));
  } catch (...) {
    // A throwing delegate cancels the transfer, so no exception passes through libcurl's frames.
    args.FCancel = 1;
  }
  if (args.FCancel) {
    t->cancelled = true;
    // A non-zero return makes libcurl abort the transfer with CURLE_ABORTED_BY_CALLBACK.
    return 1;
  }
  return 0;
}

// Reads a form part's content from its stream.
size_t PartReadHook(char* buffer, size_t size, size_t count, void* user) {
  auto* stream = static_cast<CStreamBase*>(user);
  // Reads are capped at INT32_MAX because the stream counts in int32_t. The stream's end is a
  // normal short or zero read, which libcurl takes as the end of the part.
  const size_t want = std::min<size_t>(size * count, INT32_MAX);
  int32_t got = 0;
  const int32_t status = stream->Read(buffer, static_cast<int32_t>(want), &got);
  if (status != kStreamOk && status != kStreamEnd) return CURL_READFUNC_ABORT;
  return static_cast<size_t>(got);
}

int PartSeekHook(void* user, curl_off_t offset, int origin) {
  auto* stream = static_cast<CStreamBase*>(user);
  // Offsets outside int32_t cannot reach the stream. SEEK_SET, SEEK_CUR and any other origin map
  // to 0, 1 and 2.
  if (offset < INT32_MIN || offset > INT32_MAX) return CURL_SEEKFUNC_FAIL;
  const int32_t o = origin == SEEK_SET ? 0 : origin == SEEK_CUR ? 1 : 2;
  return stream->Seek(static_cast<int32_t>(offset), o, nullptr) == kStreamOk ? CURL_SEEKFUNC_OK : CURL_SEEKFUNC_FAIL;
}

// The header text as request header lines: a comma-separated list whose
// items may write "," as ";".
curl_slist* BuildHeaderLines(const CString& text) {
  curl_slist* lines = nullptr;
  if (text.IsEmpty()) return nullptr;
  CStringList items;
  items.Split(text.c_str());
  for (int32_t i = 0; i < items.GetSize(); ++i) {
    CString item = items.GetAt(i);
    if (item.IsEmpty()) continue;  // an empty line would end the header block
    // "Accept: a;b" is sent as "Accept: a,b", because a literal comma would have split the item.
    item.Replace(";", ",");
    // curl_slist_append returns null on failure, so the list built so far is kept rather than
    // lost.
    if (curl_slist* grown = curl_slist_append(lines, item.c_str())) lines = grown;
  }
  return lines;
}

void AppendLine(curl_slist*& lines, const char* line) {
  if (curl_slist* grown = curl_slist_append(lines, line)) lines = grown;
}

// Logs the chain gathered under CURLOPT_CERTINFO after a failed post, with the URL redacted and
// masked like any log line. Nothing is written when no chain was gathered or the log is closed.
void WriteCertDump(CURL* h, const CString& url, const std::vector<std::string>* masks) {
  curl_certinfo* info = nullptr;
  if (curl_easy_getinfo(h, CURLINFO_CERTINFO, &info) != CURLE_OK || !info || info->num_of_certs <= 0) return;
  if (!TrafficLogIsOpen()) return;
  CString text("--------------------- CERTDUMP ---------------------\n");
  std::string shown = Redact(url.view());
  MaskTexts(shown, masks);
  text += CString::Formatted("Request failed for %s\n", shown.c_str());
  text += CString::Formatted("Dumping %d certs:", info->num_of_certs);
  for (int i = 0; i < info->num_of_certs; ++i)
    for (curl_slist* l = info->certinfo[i]; l; l = l->next) text += CString::Formatted("%s\n", l->data);
  text += "------------------ END OF CERTDUMP -----------------\n\n\n\n\n\n\n\n\n";
  TrafficLogWrite(text.c_str(), static_cast<size_t>(text.Size()));
  TrafficLogFlush();
}

}  // namespace

// ---- one transfer ----

struct CWebRequest::Transfer {
  const char* method = "GET";
  CString url;
  // Owned by the Transfer and freed in its destructor, so a method may return early without
  // leaking the list.
  curl_slist* headers = nullptr;
  CStreamBase* out = nullptr;
  CHashList* responseHeaders = nullptr;
  ProgressContext progress;
  bool follow = false;
  const void* body = nullptr;  // JSON body, or none
  int32_t bodyLength = 0;
  // Kept inside the Transfer because libcurl's write data points at it for the whole perform.
  BodySink sink;

  // The destructor releases one delegate reference that this constructor does not add, so the
  // caller's reference passes to the transfer.
  Transfer(CWebRequest* owner, CDelegate* delegate) noexcept {
    progress.owner = owner;
    progress.delegate = delegate;
  }
  ~Transfer() {
    curl_slist_free_all(headers);
    if (progress.delegate) progress.delegate->Release();
  }
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;
};

// ---- CWebRequest ----

CWebRequest::~CWebRequest() { DropHandle(); }

void CWebRequest::AddLogMask(const CString& text) {
  // An empty text is not stored; MaskTexts would skip it anyway.
  if (!text.IsEmpty()) FMasks.emplace_back(text.view());
}

// Only stored here. Setup applies the values to every later transfer, and an empty host means no
// proxy at all.
void CWebRequest::SetProxyData(const CString& type, const CString& host, int32_t port, const CString& user,
                               const CString& password) {
  FProxyType = type;
  FProxyHost = host;
  FProxyPort = port;
  FProxyUser = user;
  FProxyPassword = password;
}

// The share is created once and outlives the easy handles that Setup replaces for each transfer.
// Each new handle joins the share, which is how connections, resolved names and TLS sessions
// survive.
bool CWebRequest::EnsureHandle() noexcept {
  if (!FShare) {
    CURLSH* share = curl_share_init();
    if (!share) return false;
    // What one handle kept between its transfers: connections, resolved
    // names and TLS sessions.
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    FShare = share;
  }
  if (!FHandle) {
    FHandle = curl_easy_init();
    // When no handle can be made, the share stays in place for the next try.
    if (FHandle) curl_easy_setopt(static_cast<CURL*>(FHandle), CURLOPT_SHARE, static_cast<CURLSH*>(FShare));
  }
  return FHandle != nullptr;
}

void CWebRequest::EndHandle() noexcept {
  SigpipeGuard guard;
  // The guard covers anything cleanup writes to a peer that has closed.
  if (FHandle) curl_easy_cleanup(static_cast<CURL*>(FHandle));
  FHandle = nullptr;
}

void CWebRequest::DropHandle() noexcept {
  SigpipeGuard guard;  // clean-up may still send a TLS close alert
  EndHandle();
  // The share is cleaned only after the easy handle is gone, because libcurl refuses to clean a
  // share still in use.
  if (FShare) curl_share_cleanup(static_cast<CURLSH*>(FShare));
  FShare = nullptr;
}

CString CWebRequest::BuildUserAgent(const CString& text) {
  // The build date from the compiler's "Mmm dd yyyy".
  static const char* const kMonths = "JanFebMarAprMayJunJulAugSepOctNovDec";
  // The month's offset in kMonths divided by 3, plus 1, gives its number, so "Mar" at offset 6 is
  // month 3. sscanf reads day and year from position 4. A failed lookup or parse leaves the stamp
  // as "0".
  const char* date = __DATE__;
  CString stamp("0");
  const char* m = std::strstr(kMonths, CString(date, 3).c_str());
  int day = 0, year = 0;
  // The modulo check rejects a match that straddles two names, such as "anF".
  if (m && (m - kMonths) % 3 == 0 && std::sscanf(date + 4, "%d %d", &day, &year) == 2)
    stamp = CString::Formatted("%04d%02d%02d", year, static_cast<int>((m - kMonths) / 3 + 1), day);
  CString agent = "Volantis/" + stamp;
  // Empty text gives the stamp followed by " (Linux)". Text that already starts with '(' is
  // appended as it is, and anything else is put in parentheses.
  if (text.IsEmpty()) return agent + " (Linux)";
  if (text[0] == '(') return agent + " " + text;
  return agent + " (" + text + ")";
}

CString CWebRequest::RedactLogLine(const CString& line) { return CString(Redact(line.view())); }

// Builds a throwaway TLS context, runs the same hook libcurl would, and counts only certificate
// objects in its store, leaving CRLs uncounted. A hook failure gives 0 even when some certificates
// were added.
int32_t CWebRequest::CountTrustedCertificates() {
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  if (!ctx) return 0;
  int32_t count = 0;
  if (TrustStoreHook(nullptr, ctx, nullptr) == CURLE_OK) {
    STACK_OF(X509_OBJECT)* objects = X509_STORE_get0_objects(SSL_CTX_get_cert_store(ctx));
    for (int i = 0; i < sk_X509_OBJECT_num(objects); ++i)
      count += X509_OBJECT_get_type(sk_X509_OBJECT_value(objects, i)) == X509_LU_X509;
  }
  SSL_CTX_free(ctx);
  return count;
}

bool CWebRequest::Setup(Transfer& t) {
  // Options never carry over from an earlier operation; connections do,
  // through the share. A handle serves one transfer only: libcurl (7.88)
  // keeps a pointer to the last header it stored across transfers, and a
  // reply whose first header line is folded then appends to that freed one.
  EndHandle();
  if (!EnsureHandle()) return false;
  CURL* h = static_cast<CURL*>(FHandle);
  curl_easy_setopt(h, CURLOPT_URL, t.url.c_str());
  // An empty string asks libcurl to offer every encoding it supports and to decode the body
  // itself.
  curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
  // Large receive blocks: fewer callbacks and stream writes on big downloads.
  curl_easy_setopt(h, CURLOPT_BUFFERSIZE, 512L * 1024);
  if (TrafficLogIsOpen()) {
    FDebug.masks = &FMasks;  // lives with the handle: valid at clean-up too
    curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, &CurlDebugHook);
    curl_easy_setopt(h, CURLOPT_DEBUGDATA, &FDebug);
  }
  // A null list sends no custom headers. The list must live until the transfer ends, and the
  // Transfer that owns it ensures this.
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, t.headers);
  // Verification needs both the per-request flag and the global setting; turning either one off
  // disables both peer and host checks.
  if (FCheckSsl && CWebState::IsCheckingSSL()) {
    InstallTrustStore(h);
  } else {
    // The user's explicit choice to skip certificate checks.
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 0L);
  }
  // HTTP/2 is tried only over TLS; plain HTTP stays on 1.1.
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
  const CString agent = BuildUserAgent(FUserAgent);
  curl_easy_setopt(h, CURLOPT_USERAGENT, agent.c_str());
  // The output is reset before each attempt, so a retried request does not append to the previous
  // body.
  t.out->Seek(0, 0, nullptr);
  if (auto* memory = dynamic_cast<CStreamMemory*>(t.out)) {
    memory->Clear();  // keeps the buffer: a repeated download does not grow it again
  } else {
    t.out->SetSize(0);
  }
  t.sink.out = t.out;
  t.sink.limit = FMaxBody;
  t.sink.written = 0;
  t.sink.over = false;
  FBodyOver = false;
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &BodyWriteHook);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &t.sink);
  // libcurl's own limit stops a transfer early when the announced size is too big. The sink still
  // enforces the limit on bodies sent without a length.
  curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(FMaxBody));
  // Without a list, response header lines are not collected.
  if (t.responseHeaders) {
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &HeaderHook);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, t.responseHeaders);
  }
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, t.follow ? 1L : 0L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects);
  // POSTFIELDS does not copy the body, so the data must live until perform ends. PostJson holds
  // the stream buffer for that long.
  if (t.body) {
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.bodyLength));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, t.body);
  }
  // CUSTOMREQUEST only changes the verb text. The kind of request comes from HTTPGET, POSTFIELDS
  // or MIMEPOST, so GET is set explicitly.
  if (std::strcmp(t.method, "GET") == 0) curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, t.method);
  curl_easy_setopt(h, CURLOPT_TIMEOUT, Seconds(FTimeoutSec, CWebState::GetTimeout()));
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, Seconds(FConnectTimeoutSec, CWebState::GetConnectionTimeout()));
  // libcurl then uses no signals for its timeouts, which leaves SIGPIPE handling to SigpipeGuard.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  if (t.progress.delegate) {
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &ProgressHook);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t.progress);
  } else {
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 1L);
  }
  if (!FProxyHost.IsEmpty()) {
    const std::string type = ToLower(FProxyType.view());
    // Types are matched after lower-casing, so "SOCKS5" works. Unknown or empty types, "socks5h"
    // among them, fall back to an HTTP proxy.
    const long kind = type == "socks4" ? CURLPROXY_SOCKS4 : type == "socks4a" ? CURLPROXY_SOCKS4A
                      : type == "socks5"                  ? CURLPROXY_SOCKS5
                                                          : CURLPROXY_HTTP;
    curl_easy_setopt(h, CURLOPT_PROXYTYPE, kind);
    curl_easy_setopt(h, CURLOPT_PROXY, FProxyHost.c_str());
    curl_easy_setopt(h, CURLOPT_PROXYPORT, static_cast<long>(FProxyPort));
    // Credentials are set when either part is non-empty, so a user with an empty password still
    // authenticates.
    if (!FProxyUser.IsEmpty() || !FProxyPassword.IsEmpty()) {
      curl_easy_setopt(h, CURLOPT_PROXYUSERNAME, FProxyUser.c_str());
      curl_easy_setopt(h, CURLOPT_PROXYPASSWORD, FProxyPassword.c_str());
    }
  } else {
    curl_easy_setopt(h, CURLOPT_PROXY, "");  // nor one from the environment
  }
  return true;
}

// Returns the libcurl code. Status and content type are set only on success; on failure both are
// left as the caller set them and FTransferError holds a message.
int CWebRequest::Perform(Transfer& t, int32_t& status, CString& contentType) {
  CURL* h = static_cast<CURL*>(FHandle);
  BeginTransfer();
  CURLcode rc = CURLE_OK;
  {
    SigpipeGuard guard;
    rc = curl_easy_perform(h);
  }
  EndTransfer();
  // Cleared first so a success never reports the previous failure.
  FTransferError.Empty();
  // The transfer errors of our own limits, in both logs.
  const auto limitError = [this](const CString& line) {
    FTransferError = line;
    if (TrafficLogIsOpen()) WriteLogLine("* ", std::string(line.view()));
    if (CAppLog::GetLevel() >= 2) CAppLog::Write(FLogName, line);
  };
  // Either signal counts: the sink's flag when it refused a block, or libcurl's MAXFILESIZE code.
  // A limit of 1000 logs "body over 1000 bytes".
  if (t.sink.over || rc == CURLE_FILESIZE_EXCEEDED) {
    FBodyOver = true;
    limitError(CString::Formatted("body over %lld bytes", static_cast<long long>(FMaxBody)));
  } else if (rc == CURLE_TOO_MANY_REDIRECTS) {
    limitError(CString("too many redirects"));
  } else if (rc != CURLE_OK) {
    FTransferError = CString(curl_easy_strerror(rc));
  }
  if (rc != CURLE_OK) return rc;
  char* type = nullptr;
  // Lower-cased so callers can compare without regard to case. A missing Content-Type gives an
  // empty string.
  if (curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type) {
    contentType = CString(ToLower(type));
  } else {
    contentType.Empty();
  }
  // libcurl reports 0 when there was no response code, which no success test accepts.
  long code = -1;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code);
  status = static_cast<int32_t>(code);
  return CURLE_OK;
}

// Tries at least once and up to attempts times. A libcurl failure drops the handle and share and
// tries again unless the transfer was cancelled or a limit was hit. A 2xx succeeds, a
// non-retryable status fails, and a retryable one tries again, so replies of 503, 503 and 200 with
// attempts 3 return kWebOk.
int32_t CWebRequest::SimpleRequest(const char* method, const CString& url, const CString& headers, CStreamBase* out,
                                   CHashList* responseHeaders, int32_t& status, CString& contentType,
                                   CDelegate* progress, int32_t attempts, bool deleteRule) {
  // Built before the early return, so the delegate's reference is released even when out is null.
  Transfer t(this, progress);
  status = -1;
  if (!out) return kWebNoOutput;
  contentType.Empty();
  t.method = method;
  t.url = url;
  t.out = out;
  t.responseHeaders = responseHeaders;
  t.follow = true;
  t.headers = BuildHeaderLines(headers);
  // Over a proxy without TLS, the empty Expect header stops libcurl from waiting for a
  // 100-continue reply.
  if (!FProxyHost.IsEmpty() && !StartsWithNoCase(url.view(), "https://")) AppendLine(t.headers, "Expect:");
  // Entries already in the caller's list are kept; only those this call adds are trimmed before
  // each attempt.
  const int32_t listed = responseHeaders ? responseHeaders->GetSize() : 0;
  int32_t result = kWebFailed;
  attempts = std::max(attempts, 1);
  for (int32_t attempt = 1; attempt <= attempts; ++attempt) {
    status = -1;
    // Only the final response's lines stay in the list.
    while (responseHeaders && responseHeaders->GetSize() > listed) responseHeaders->RemoveAt(responseHeaders->GetSize() - 1);
    // When no handle can be created, the loop ends with kWebFailed.
    if (!Setup(t)) break;
    if (const int rc = Perform(t, status, contentType); rc != CURLE_OK) {
      DropHandle();
      // Stopped on purpose or by a limit: another attempt ends the same way.
      if (t.progress.cancelled || FBodyOver || rc == CURLE_TOO_MANY_REDIRECTS) break;
      continue;
    }
    if (status >= 200 && status <= 299) {
      result = kWebOk;
      break;
    }
    // Attempt 1 returning 503 and attempt 2 returning 404 counts as success, while a 404 on the
    // first attempt stays kWebFailed.
    if (deleteRule && status == 404 && attempt > 1) {
      result = kWebOk;  // an earlier attempt deleted the resource
      break;
    }
    if (!IsRetryableStatus(status)) break;
  }
  // Rewound so the caller reads the body from its start.
  out->Seek(0, 0, nullptr);
  return result;
}

int32_t CWebRequest::Get(const CString& url, const CString& headers, CStreamBase* out, CHashList* responseHeaders,
                         int32_t& status, CString& contentType, CDelegate* progress, int32_t attempts) {
  return SimpleRequest("GET", url, headers, out, responseHeaders, status, contentType, progress, attempts, false);
}

int32_t CWebRequest::Delete(const CString& url, const CString& headers, CStreamBase* out, int32_t& status,
                            CString& contentType) {
  // Deletes get three attempts and the 404 rule, and never collect headers or report progress.
  return SimpleRequest("DELETE", url, headers, out, nullptr, status, contentType, nullptr, 3, true);
}

// Sends the stream as one form part named "file" with an empty file name. With a null stream the
// part is an empty text field, and upload lives on this frame until PostForm returns.
int32_t CWebRequest::Post(const CString& url, const CString& headers, CStreamBase* content, CStreamBase* out,
                          int32_t& status, CString& contentType, CDelegate* progress) {
  CStringList names, values;
  CWebUpload upload;
  upload.stream = content;
  names.Add(CString("file"));
  values.Add(CString(), content ? &upload : nullptr);
  return PostForm(url, headers, names, values, out, status, contentType, progress, false, false, false);
}

int32_t CWebRequest::PostForm(const CString& url, const CString& headers, const CStringList& names,
                              const CStringList& values, CStreamBase* out, int32_t& status, CString& contentType,
                              CDelegate* progress, bool suppressExpect, bool certDump, bool followRedirects) {
  Transfer t(this, progress);
  status = -1;
  // Every name needs a value; a size mismatch returns the same code as a missing output.
  if (!out || names.GetSize() != values.GetSize()) return kWebNoOutput;
  if (url.IsEmpty()) return kWebNoMethod;
  contentType.Empty();
  t.method = "POST";
  t.url = url;
  t.out = out;
  t.follow = followRedirects;
  t.headers = BuildHeaderLines(headers);
  if (suppressExpect || (!FProxyHost.IsEmpty() && !StartsWithNoCase(url.view(), "https://")))
    AppendLine(t.headers, "Expect:");
  if (!Setup(t)) return kWebFailed;
  CURL* h = static_cast<CURL*>(FHandle);
  // The form belongs to this call and is freed at its end, so it must be detached from the handle
  // first.
  curl_mime* form = curl_mime_init(h);
  if (!form) return kWebFailed;
  for (int32_t i = 0; i < names.GetSize(); ++i) {
    curl_mimepart* part = curl_mime_addpart(form);
    if (!part) {
      curl_mime_free(form);
      return kWebFailed;
    }
    curl_mime_name(part, names.GetAt(i).c_str());
    // The object stored with each value is taken as a CWebUpload. A part with an upload and a
    // stream is sent as a file, and any other part as the value's text.
    auto* upload = static_cast<CWebUpload*>(values.GetObjAt(i));
    if (upload && upload->stream) {
      CStreamBase* stream = upload->stream;
      curl_off_t size = 0;
      try {
        // The size is read up front so libcurl can announce the part's length. A stream that
        // throws while reporting it fails the whole post.
        size = stream->GetSize();
      } catch (const CNExcept&) {
        curl_mime_free(form);
        return kWebFailed;
      }
      // Rewound so the part is read from its start; PartSeekHook lets libcurl rewind it again
      // during the transfer.
      stream->Seek(0, 0, nullptr);
      // The value's text becomes the file name, which is empty when called from Post.
      curl_mime_filename(part, values.GetAt(i).c_str());
      if (!upload->contentType.IsEmpty()) curl_mime_type(part, upload->contentType.c_str());
      curl_mime_data_cb(part, size, &PartReadHook, &PartSeekHook, nullptr, stream);
    } else {
      curl_mime_data(part, values.GetAt(i).c_str(), CURL_ZERO_TERMINATED);
    }
  }
  curl_easy_setopt(h, CURLOPT_MIMEPOST, form);
  // Certificate details are gathered only on request, for the dump written after a failure.
  if (certDump) curl_easy_setopt(h, CURLOPT_CERTINFO, 1L);
  int32_t result = kWebFailed;
  // One attempt only. The dump reads the handle's certificate info, so it must run before
  // DropHandle discards the handle.
  if (Perform(t, status, contentType) != CURLE_OK) {
    if (certDump) WriteCertDump(h, url, &FMasks);
    DropHandle();
  } else if (status >= 200 && status <= 299) {
    result = kWebOk;
  }
  // h is no longer valid once DropHandle has run, so the form is detached only while the handle
  // still exists.
  if (FHandle) curl_easy_setopt(h, CURLOPT_MIMEPOST, nullptr);
  curl_mime_free(form);
  out->Seek(0, 0, nullptr);
  return result;
}

// method 0..3 selects GET, POST, PUT or DELETE from kMethodText. The JSON body is sent in place
// from the stream's buffer.
int32_t CWebRequest::PostJson(const CString& url, int32_t method, const CString& headers, CStreamBase* body,
                              CStreamBase* out, int32_t& status, CString& contentType, CDelegate* progress,
                              bool followRedirects) {
  Transfer t(this, progress);
  status = -1;
  if (!out) return kWebNoOutput;
  contentType.Empty();
  if (method < 0 || method > 3 || url.IsEmpty()) return kWebNoMethod;
  t.method = kMethodText[method];
  t.url = url;
  t.out = out;
  t.follow = followRedirects;
  t.headers = BuildHeaderLines(headers);
  if (!FProxyHost.IsEmpty() && !StartsWithNoCase(url.view(), "https://")) AppendLine(t.headers, "Expect:");
  AppendLine(t.headers, "Content-type: application/json");
  // With no body, POSTFIELDS gets a valid one-byte block and length 0, which gives an empty
  // request body.
  static const char kNoBody[1] = {0};
  void* block = nullptr;
  int32_t length = 0;
  // The object returned holds the buffer and is released only after the transfer, so block stays
  // valid while libcurl sends it.
  CStreamBase* holder = body ? GetStreamBuffer(body, &block, &length) : nullptr;
  t.body = block ? block : kNoBody;
  t.bodyLength = block ? length : 0;
  int32_t result = kWebFailed;
  if (Setup(t)) {
    if (Perform(t, status, contentType) != CURLE_OK) {
      DropHandle();
    } else if (status >= 200 && status <= 299) {
      result = kWebOk;
    }
  }
  out->Seek(0, 0, nullptr);
  if (holder) holder->Release();
  return result;
}

// The handle serves only as the context curl_easy_escape needs, and is created when missing. Any
// failure gives an empty string; "a b/c" becomes "a%20b%2Fc".
CString CWebRequest::Escape(const CString& text) {
  if (!EnsureHandle()) return CString();
  char* escaped = curl_easy_escape(static_cast<CURL*>(FHandle), text.c_str(), text.Size());
  if (!escaped) return CString();
  CString result(escaped);
  curl_free(escaped);
  return result;
}

// ---- mail ----

namespace {

// Hands the message to libcurl one line (with its LF) at a time.
struct MailReader {
  // The unsent part of the message. It views the caller's string, which must outlive the transfer.
  std::string_view rest;
};

// Hands out at most one line per call: "Subject: x\nBody" gives "Subject: x\n" and then "Body". A
// line longer than libcurl's buffer is split across calls. An empty rest returns 0, which ends the
// upload.
size_t MailReadHook(char* buffer, size_t size, size_t count, void* user) {
  auto* r = static_cast<MailReader*>(user);
  if (r->rest.empty()) return 0;
  const size_t nl = r->rest.find('\n');
  const size_t line = nl == std::string_view::npos ? r->rest.size() : nl + 1;
  const size_t n = std::min(line, size * count);
  std::memcpy(buffer, r->rest.data(), n);
  r->rest.remove_prefix(n);
  return n;
}

struct CurlDeleter {
  void operator()(CURL* h) const noexcept {
    // The guard covers what cleanup writes to a connection the peer has closed.
    SigpipeGuard guard;
    curl_easy_cleanup(h);
  }
};

}  // namespace

// Builds a separate handle for each mail, outside the request's own handle and share, with the
// built-in trust store and logging in SMTP redaction mode.
int32_t CWebRequest::SendMail(const CString& server, bool tls, const CString& user, const CString& password,
                              const CString& sender, const CString& recipients, const CString& message) {
  CStringList list;
  // Recipients are separated by ';' and empty items are skipped, so "first;;second;" yields two
  // recipients.
  list.SetSeparator(';');
  list.Split(recipients.c_str());
  std::unique_ptr<curl_slist, SlistDeleter> to;
  for (int32_t i = 0; i < list.GetSize(); ++i) {
    if (list.GetAt(i).IsEmpty()) continue;
    curl_slist* grown = curl_slist_append(to.get(), list.GetAt(i).c_str());
    if (!grown) return kWebFailed;
    // curl_slist_append returns the same head once the list is non-empty. Releasing before reset
    // keeps reset from freeing the list it is about to store.
    to.release();
    to.reset(grown);
  }
  // A list with no non-empty recipient returns kWebNoMethod before any handle is made.
  if (!to) return kWebNoMethod;
  CurlDebugState debug;  // declared first: the handle's clean-up may still log
  debug.mail = true;
  std::unique_ptr<CURL, CurlDeleter> handle(curl_easy_init());
  if (!handle) return kWebFailed;
  CURL* h = handle.get();
  curl_easy_setopt(h, CURLOPT_URL, server.c_str());
  // Credentials never travel in the clear when the server can protect them.
  const bool credentials = !user.IsEmpty() || !password.IsEmpty();
  // tls off with a user gives CURLUSESSL_TRY, which uses STARTTLS when the server offers it and
  // plain text otherwise. No TLS and no credentials gives CURLUSESSL_NONE.
  curl_easy_setopt(h, CURLOPT_USE_SSL,
                   static_cast<long>(tls ? CURLUSESSL_ALL : credentials ? CURLUSESSL_TRY : CURLUSESSL_NONE));
  if (TrafficLogIsOpen()) {
    curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, &CurlDebugHook);
    curl_easy_setopt(h, CURLOPT_DEBUGDATA, &debug);
  }
  // The built-in store is installed even when the global SSL check is off; web requests follow
  // that setting instead.
  InstallTrustStore(h);
  if (!user.IsEmpty()) curl_easy_setopt(h, CURLOPT_USERNAME, user.c_str());
  if (!password.IsEmpty()) curl_easy_setopt(h, CURLOPT_PASSWORD, password.c_str());
  curl_easy_setopt(h, CURLOPT_MAIL_FROM, sender.c_str());
  curl_easy_setopt(h, CURLOPT_MAIL_RCPT, to.get());
  MailReader reader{message.view()};
  curl_easy_setopt(h, CURLOPT_READFUNCTION, &MailReadHook);
  curl_easy_setopt(h, CURLOPT_READDATA, &reader);
  curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
  // An empty proxy keeps environment proxy settings away from mail.
  curl_easy_setopt(h, CURLOPT_PROXY, "");
  // A silent server must not hold the caller for ever.
  curl_easy_setopt(h, CURLOPT_TIMEOUT, static_cast<long>(CWebState::GetTimeout()));
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, static_cast<long>(CWebState::GetConnectionTimeout()));
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  BeginTransfer();
  CURLcode rc = CURLE_OK;
  {
    SigpipeGuard guard;
    rc = curl_easy_perform(h);
  }
  EndTransfer();
  // Every libcurl failure maps to kWebFailed, and no error text is stored.
  return rc == CURLE_OK ? kWebOk : kWebFailed;
}

}  // namespace cloud

namespace cloud {

// Replaces every occurrence of each mask with "***", mask by mask in list order. After a
// replacement the search resumes three characters on, just past the stars, so mask "k3y" in
// "a=k3y&b=k3y" gives "a=***&b=***".
void MaskTexts(std::string& line, const std::vector<std::string>* masks) {
  if (!masks) return;
  for (const std::string& mask : *masks) {
    if (mask.empty()) continue;
    for (size_t at = line.find(mask); at != std::string::npos; at = line.find(mask, at + 3)) line.replace(at, mask.size(), "***");
  }
}

// Only informational text and header lines are logged; data and TLS payload types return at once.
// One block may hold several lines, which are split at LF with a trailing CR removed.
int CurlDebugHook(CURL*, curl_infotype type, char* data, size_t size, void* user) {
  const char* prefix = nullptr;
  switch (type) {
    case CURLINFO_TEXT: prefix = "* "; break;
    case CURLINFO_HEADER_IN: prefix = "< "; break;
    case CURLINFO_HEADER_OUT: prefix = "> "; break;
    default: return 0;
  }
  auto* st = static_cast<CurlDebugState*>(user);
  const bool ftp = st && st->ftp;
  std::string_view rest(data, size);
  while (!rest.empty()) {
    const size_t nl = rest.find('\n');
    std::string_view raw = rest.substr(0, nl);
    rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    // Empty lines are kept only for informational text outside FTP. An empty header line, the end
    // of a header block, is dropped.
    if (raw.empty() && (type != CURLINFO_TEXT || ftp)) continue;
    const std::string line(raw);
    // FTP's PASS command, in upper or lower case, is masked whole before any other redaction.
    if (ftp && (line.rfind("PASS ", 0) == 0 || line.rfind("pass ", 0) == 0)) {
      WriteLogLine(prefix, "PASS ***");
    } else {
      // Mail lines go through RedactSmtp, whose state in st follows an AUTH exchange across calls.
      // The caller's masks apply after redaction.
      std::string shown = st && st->mail ? RedactSmtp(*st, type, line) : Redact(line);
      MaskTexts(shown, st ? st->masks : nullptr);
      WriteLogLine(prefix, shown);
    }
  }
  // libcurl requires a debug callback to return 0.
  return 0;
}

}  // namespace cloud
