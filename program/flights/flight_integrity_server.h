// A small HTTP service that checks flight files for other systems: a client
// sends {"uri": <address of an IGC file>, "tlc": <recorder maker's code>},
// the server downloads the file into a folder of its own, validates it with
// the maker's module and answers {"integrity": "ok" | "bad" |
// "not_approved" | "unknown"} or {"error_msg": ...}. It listens on loopback
// unless given another address; bodies over 64 KiB are refused and a body
// that is not a JSON object gets HTTP 400.
#pragma once

#include <QString>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class TCWebRequest;
namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

class TFlightIntegrityServer {
 public:
  TFlightIntegrityServer();
  ~TFlightIntegrityServer();
  TFlightIntegrityServer(const TFlightIntegrityServer&) = delete;
  TFlightIntegrityServer& operator=(const TFlightIntegrityServer&) = delete;

  // Starts listening (port 0: any free port) with as many request threads
  // and download objects as connections; downloads time out after
  // timeoutSec. Nothing when already running. False, with the reason in
  // error, when the address or port cannot be bound.
  bool Start(int port, int maxConnections, const QString& workFolder, int timeoutSec,
             const QString& address = QStringLiteral("127.0.0.1"), QString* error = nullptr);
  // Stops listening and waits for the requests in progress.
  void Stop();
  bool IsActive() const;
  // The port listened on; 0 while stopped.
  int Port() const;

  static constexpr size_t MaxBodyBytes = 64 * 1024;

 private:
  void HandleRequest(const httplib::Request& request, httplib::Response& response);
  std::unique_ptr<TCWebRequest> TakeRequest();
  void GiveBack(std::unique_ptr<TCWebRequest> request);

  std::unique_ptr<httplib::Server> FServer;
  std::thread FThread;
  int FPort = 0;
  QString FWorkFolder;
  std::mutex FLock;  // the pool and the log lines
  std::vector<std::unique_ptr<TCWebRequest>> FPool;
  bool FStopping = false;
};
