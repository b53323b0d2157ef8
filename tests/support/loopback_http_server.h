// An HTTP/1.1 server on 127.0.0.1 for tests and benchmarks: keep-alive,
// Content-Length and chunked request bodies, "100 Continue" on request,
// optional TLS, a scripted handler, and counters of connections and
// requests. Responses can be generated bodies of any size, raw bytes, or
// no answer at all.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "loopback_socket.h"

namespace loopback {

struct HttpRequest {
  std::string method;
  std::string target;  // as sent (absolute form through a proxy)
  std::string path;    // origin form
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  int connection = 0;  // serial number of the connection it came on

  // The first header of that name (any case), or "".
  std::string Header(const std::string& name) const {
    for (const auto& [k, v] : headers)
      if (Same(k, name)) return v;
    return {};
  }
  bool HasHeader(const std::string& name) const {
    for (const auto& kv : headers)
      if (Same(kv.first, name)) return true;
    return false;
  }
  static bool Same(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
             return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
  }
};

struct HttpResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  size_t generatedBytes = 0;  // when non-zero: a body of this many pattern bytes
  std::string raw;            // when non-empty: sent as is, nothing else
  bool noAnswer = false;      // close the connection without answering
  int delayMs = 0;            // wait before answering
  bool closeAfter = false;    // close the connection after a raw answer (a body cut short)

  static HttpResponse Status(int status, std::string body = {}) {
    HttpResponse r;
    r.status = status;
    r.body = std::move(body);
    return r;
  }
};

class LoopbackHttpServer {
 public:
  using Handler = std::function<HttpResponse(const HttpRequest&)>;

  // tls: the server's TLS side (test_pki.h); null for plain HTTP.
  explicit LoopbackHttpServer(TlsAcceptor* tls = nullptr)
      : FTls(tls), FListener([this](Connection& c) { Serve(c); }) {}
  ~LoopbackHttpServer() { FListener.Stop(); }

  int Port() const { return FListener.Port(); }
  std::string Url(const std::string& path = "/") const {
    return std::string(FTls ? "https" : "http") + "://127.0.0.1:" + std::to_string(Port()) + path;
  }
  void SetHandler(Handler h) {
    std::lock_guard<std::mutex> lock(FMutex);
    FHandler = std::move(h);
  }
  // Answers the next requests with these statuses in turn, then 200.
  void Script(std::vector<int> statuses) {
    auto queue = std::make_shared<std::vector<int>>(std::move(statuses));
    auto next = std::make_shared<size_t>(0);
    SetHandler([queue, next](const HttpRequest&) {
      const int s = *next < queue->size() ? (*queue)[(*next)++] : 200;
      return HttpResponse::Status(s, "status " + std::to_string(s));
    });
  }
  std::vector<HttpRequest> Requests() const {
    std::lock_guard<std::mutex> lock(FMutex);
    return FRequests;
  }
  size_t RequestCount() const {
    std::lock_guard<std::mutex> lock(FMutex);
    return FRequests.size();
  }
  // Close every connection as soon as a request's head has arrived, with a
  // reset: a server that refuses an upload half-way.
  void SetDropBeforeBody(bool on) { FDropBeforeBody = on; }
  // Keep no copies of requests (long benchmark runs).
  void SetRecording(bool on) { FRecording = on; }
  int Connections() const { return FListener.Connections(); }
  int TlsFailures() const { return FTlsFailures.load(); }

 private:
  static std::string Reason(int status) {
    switch (status) {
      case 200: return "OK";
      case 201: return "Created";
      case 204: return "No Content";
      case 302: return "Found";
      case 404: return "Not Found";
      case 500: return "Internal Server Error";
      case 501: return "Not Implemented";
      case 503: return "Service Unavailable";
      default: return "Status";
    }
  }

  static std::string Trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
    return s.substr(a, b - a);
  }

  bool ReadRequest(Connection& c, HttpRequest& req) {
    std::string head;
    if (!c.ReadUntil("\r\n\r\n", head)) return false;
    const size_t eol = head.find("\r\n");
    const std::string first = head.substr(0, eol);
    const size_t sp1 = first.find(' '), sp2 = first.rfind(' ');
    if (sp1 == std::string::npos || sp2 == sp1) return false;
    req.method = first.substr(0, sp1);
    req.target = first.substr(sp1 + 1, sp2 - sp1 - 1);
    req.path = req.target;
    if (const size_t scheme = req.path.find("://"); scheme != std::string::npos) {
      const size_t slash = req.path.find('/', scheme + 3);
      req.path = slash == std::string::npos ? "/" : req.path.substr(slash);
    }
    size_t pos = eol == std::string::npos ? head.size() : eol + 2;
    while (pos < head.size()) {
      size_t end = head.find("\r\n", pos);
      if (end == std::string::npos) end = head.size();
      const std::string line = head.substr(pos, end - pos);
      const size_t colon = line.find(':');
      if (colon != std::string::npos) req.headers.emplace_back(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)));
      pos = end + 2;
    }
    if (FDropBeforeBody) {
      linger reset{1, 0};
      ::setsockopt(c.Fd(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
      return false;
    }
    if (HttpRequest::Same(req.Header("Expect"), "100-continue")) c.SendAll("HTTP/1.1 100 Continue\r\n\r\n");
    if (HttpRequest::Same(req.Header("Transfer-Encoding"), "chunked")) {
      for (;;) {
        std::string sizeLine, chunk, crlf;
        if (!c.ReadLine(sizeLine)) return false;
        const size_t n = std::strtoul(sizeLine.c_str(), nullptr, 16);
        if (n == 0) {
          std::string trailer;
          do {
            if (!c.ReadLine(trailer)) return false;
          } while (!trailer.empty());
          break;
        }
        if (!c.ReadExactly(n, chunk) || !c.ReadExactly(2, crlf)) return false;
        req.body += chunk;
      }
    } else if (const std::string len = req.Header("Content-Length"); !len.empty()) {
      if (!c.ReadExactly(std::strtoul(len.c_str(), nullptr, 10), req.body)) return false;
    }
    return true;
  }

  bool SendGenerated(Connection& c, size_t n) {
    static const std::string block = [] {
      std::string b(1 << 20, '\0');
      for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<char>('a' + i % 23);
      return b;
    }();
    while (n > 0) {
      const size_t part = std::min(n, block.size());
      if (!c.SendAll(block.data(), part)) return false;
      n -= part;
    }
    return true;
  }

  void Serve(Connection& c) {
    const int serial = FSerial.fetch_add(1) + 1;
    if (FTls && !c.AcceptTls(*FTls)) {
      FTlsFailures.fetch_add(1);
      return;
    }
    for (;;) {
      HttpRequest req;
      req.connection = serial;
      if (!ReadRequest(c, req)) return;
      Handler handler;
      {
        std::lock_guard<std::mutex> lock(FMutex);
        if (FRecording) FRequests.push_back(req);
        handler = FHandler;
      }
      HttpResponse resp = handler ? handler(req) : HttpResponse::Status(200, "ok");
      if (resp.delayMs > 0) {
        for (int waited = 0; waited < resp.delayMs && !FListener.StopFlag().load(); waited += 10)
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      if (resp.noAnswer) return;
      if (!resp.raw.empty()) {
        if (!c.SendAll(resp.raw) || resp.closeAfter) return;
        continue;
      }
      const size_t length = resp.generatedBytes ? resp.generatedBytes : resp.body.size();
      std::string head = "HTTP/1.1 " + std::to_string(resp.status) + " " + Reason(resp.status) + "\r\n";
      bool typed = false;
      for (const auto& [k, v] : resp.headers) {
        head += k + ": " + v + "\r\n";
        typed = typed || HttpRequest::Same(k, "Content-Type");
      }
      if (!typed) head += "Content-Type: text/plain\r\n";
      head += "Content-Length: " + std::to_string(length) + "\r\n\r\n";
      if (!c.SendAll(head)) return;
      if (req.method == "HEAD") continue;
      if (resp.generatedBytes ? !SendGenerated(c, length) : !c.SendAll(resp.body)) return;
      if (HttpRequest::Same(req.Header("Connection"), "close")) return;
    }
  }

  TlsAcceptor* FTls;
  mutable std::mutex FMutex;
  Handler FHandler;
  std::vector<HttpRequest> FRequests;
  std::atomic<bool> FRecording{true};
  std::atomic<bool> FDropBeforeBody{false};
  std::atomic<int> FSerial{0};
  std::atomic<int> FTlsFailures{0};
  Listener FListener;  // last: its threads use the members above
};

}  // namespace loopback
