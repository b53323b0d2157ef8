// An https server on 127.0.0.1 whose certificate (valid for 127.0.0.1 and
// "localhost") is signed by the tests' own CA, and one that answers from a
// table of paths. Trusting the CA is the client side's business: the
// library's tests add it to the library's trust store, the program's tests
// switch the certificate check off.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "loopback_http_server.h"
#include "test_pki.h"

namespace loopback {

class TlsServer {
 public:
  TlsServer()
      : FLeaf(MakeIdentity("127.0.0.1", "IP:127.0.0.1,DNS:localhost", &Ca(), false)),
        FAcceptor(FLeaf.Acceptor()),
        FServer(FAcceptor.get()) {}
  TlsServer(const TlsServer&) = delete;
  TlsServer& operator=(const TlsServer&) = delete;

  LoopbackHttpServer& Server() { return FServer; }
  const LoopbackHttpServer& Server() const { return FServer; }
  std::string Url(const std::string& path = "") const {
    return "https://127.0.0.1:" + std::to_string(FServer.Port()) + path;
  }
  // The same server under another host name.
  std::string OtherHostUrl(const std::string& path) const {
    return "https://localhost:" + std::to_string(FServer.Port()) + path;
  }
  // The CA's certificate (PEM) for a client that trusts it.
  static std::string CaPem() { return Ca().CertPem(); }

 private:
  static Identity& Ca() {
    static Identity ca = MakeIdentity("Volantis test CA", nullptr, nullptr, true);
    return ca;
  }
  Identity FLeaf;
  std::unique_ptr<OpenSslAcceptor> FAcceptor;
  LoopbackHttpServer FServer;
};

// Answers from a table of paths; a path not in it goes to the fallback
// (404 unless set). Table and fallback may change while requests run.
class RoutedTlsServer : public TlsServer {
 public:
  using Fallback = std::function<HttpResponse(const HttpRequest&)>;

  RoutedTlsServer() : FState(std::make_shared<State>()) {
    // The handler holds the table: a request still running when the
    // server goes never reaches a freed one.
    Server().SetHandler([state = FState](const HttpRequest& r) {
      Fallback fallback;
      {
        std::lock_guard<std::mutex> lock(state->mutex);
        const auto found = state->routes.find(r.path);
        if (found != state->routes.end()) return found->second;
        fallback = state->fallback;
      }
      return fallback ? fallback(r) : HttpResponse::Status(404, "no");
    });
  }

  void Route(const std::string& path, HttpResponse response) {
    std::lock_guard<std::mutex> lock(FState->mutex);
    FState->routes[path] = std::move(response);
  }
  // 200 with the bytes.
  void Serve(const std::string& path, const std::string& bytes) { Route(path, HttpResponse::Status(200, bytes)); }
  void SetFallback(Fallback fallback) {
    std::lock_guard<std::mutex> lock(FState->mutex);
    FState->fallback = std::move(fallback);
  }
  // The paths asked so far, in order.
  std::vector<std::string> Paths() const {
    std::vector<std::string> paths;
    for (const HttpRequest& r : Server().Requests()) paths.push_back(r.path);
    return paths;
  }

 private:
  struct State {
    std::mutex mutex;
    std::map<std::string, HttpResponse> routes;
    Fallback fallback;
  };
  std::shared_ptr<State> FState;
};

}  // namespace loopback
