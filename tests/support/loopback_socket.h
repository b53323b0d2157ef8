// Building blocks of the in-test servers: a listener on 127.0.0.1 with an
// accept thread, one thread per connection, and a connection that reads
// with short polls so every server stops promptly. Everything is bounded:
// idle connections end after a few seconds.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace loopback {

constexpr int kPollMs = 50;
constexpr int kIdleLimitMs = 10000;  // a connection silent this long is dropped

// A TLS session over an accepted socket (an OpenSSL one is in test_pki.h).
class TlsSession {
 public:
  virtual ~TlsSession() = default;
  virtual int Read(char* buffer, int n) = 0;         // > 0 bytes, else end or error
  virtual int Write(const char* data, int n) = 0;    // > 0 bytes, else error
  virtual bool HasPending() = 0;                      // decrypted bytes waiting
};

// Makes the server side of a TLS session; null when the handshake fails.
class TlsAcceptor {
 public:
  virtual ~TlsAcceptor() = default;
  virtual std::unique_ptr<TlsSession> Accept(int fd) = 0;
};

// One accepted (or dialled) TCP connection, optionally under TLS.
class Connection {
 public:
  Connection(int fd, const std::atomic<bool>& stop) : FFd(fd), FStop(stop) {
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  ~Connection() {
    FTls.reset();
    if (FFd >= 0) ::close(FFd);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  int Fd() const { return FFd; }

  // Server side of a TLS handshake; false when it fails.
  bool AcceptTls(TlsAcceptor& acceptor) {
    timeval tv{5, 0};  // a client that never speaks cannot hold the server
    ::setsockopt(FFd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    FTls = acceptor.Accept(FFd);
    return FTls != nullptr;
  }

  // Waits until bytes can be read; false on stop or after the idle limit.
  bool WaitReadable() {
    if (FTls && FTls->HasPending()) return true;
    for (int waited = 0; waited < kIdleLimitMs; waited += kPollMs) {
      if (FStop.load()) return false;
      pollfd p{FFd, POLLIN, 0};
      const int n = ::poll(&p, 1, kPollMs);
      if (n > 0) return true;
      if (n < 0 && errno != EINTR) return false;
    }
    return false;
  }

  // Up to n bytes; 0 at the end of the stream, on stop or on error.
  size_t Recv(char* buffer, size_t n) {
    if (!WaitReadable()) return 0;
    if (FTls) {
      const int got = FTls->Read(buffer, static_cast<int>(n));
      return got > 0 ? static_cast<size_t>(got) : 0;
    }
    const ssize_t got = ::recv(FFd, buffer, n, 0);
    return got > 0 ? static_cast<size_t>(got) : 0;
  }

  bool SendAll(const char* data, size_t n) {
    while (n > 0) {
      ssize_t sent = 0;
      if (FTls) {
        const int w = FTls->Write(data, static_cast<int>(std::min<size_t>(n, 1 << 20)));
        sent = w > 0 ? w : -1;
      } else {
        sent = ::send(FFd, data, n, MSG_NOSIGNAL);
      }
      if (sent <= 0) {
        if (sent < 0 && errno == EINTR && !FTls) continue;
        return false;
      }
      data += sent;
      n -= static_cast<size_t>(sent);
    }
    return true;
  }
  bool SendAll(const std::string& s) { return SendAll(s.data(), s.size()); }

  // Reads one line ending in LF (the LF and a CR before it removed) from the
  // connection, keeping extra bytes in the buffer. False at the end.
  bool ReadLine(std::string& line) {
    for (;;) {
      const size_t nl = FBuffer.find('\n');
      if (nl != std::string::npos) {
        line = FBuffer.substr(0, nl);
        FBuffer.erase(0, nl + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return true;
      }
      if (!Fill()) return false;
    }
  }

  // Reads until the buffer holds the marker; returns the text before it
  // (the marker consumed). False at the end.
  bool ReadUntil(const std::string& marker, std::string& text) {
    for (;;) {
      const size_t at = FBuffer.find(marker);
      if (at != std::string::npos) {
        text = FBuffer.substr(0, at);
        FBuffer.erase(0, at + marker.size());
        return true;
      }
      if (!Fill()) return false;
    }
  }

  // Exactly n bytes into out; false when the stream ends first.
  bool ReadExactly(size_t n, std::string& out) {
    while (FBuffer.size() < n)
      if (!Fill()) return false;
    out = FBuffer.substr(0, n);
    FBuffer.erase(0, n);
    return true;
  }

  // Bytes read but not yet consumed (a relay forwards them first).
  std::string TakeBuffered() {
    std::string s;
    s.swap(FBuffer);
    return s;
  }

 private:
  bool Fill() {
    char chunk[65536];
    const size_t got = Recv(chunk, sizeof chunk);
    if (got == 0) return false;
    FBuffer.append(chunk, got);
    return true;
  }

  int FFd;
  std::unique_ptr<TlsSession> FTls;
  const std::atomic<bool>& FStop;
  std::string FBuffer;
};

// Listens on 127.0.0.1 (a free port) and serves each connection on its own
// thread; the destructor of the owner calls Stop, which joins them all.
class Listener {
 public:
  using Serve = std::function<void(Connection&)>;

  explicit Listener(Serve serve) : FServe(std::move(serve)) {
    FFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (FFd < 0) throw std::runtime_error("socket");
    int one = 1;
    ::setsockopt(FFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    if (::bind(FFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(FFd, 64) != 0) {
      ::close(FFd);
      throw std::runtime_error("bind/listen on 127.0.0.1");
    }
    socklen_t len = sizeof addr;
    ::getsockname(FFd, reinterpret_cast<sockaddr*>(&addr), &len);
    FPort = ntohs(addr.sin_port);
    FAcceptThread = std::thread([this] { AcceptLoop(); });
  }
  ~Listener() { Stop(); }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  void Stop() {
    if (FStop.exchange(true)) return;
    FAcceptThread.join();
    std::vector<std::thread> workers;
    {
      std::lock_guard<std::mutex> lock(FMutex);
      workers.swap(FWorkers);
    }
    for (std::thread& t : workers) t.join();
    ::close(FFd);
  }

  int Port() const { return FPort; }
  int Connections() const { return FConnections.load(); }
  const std::atomic<bool>& StopFlag() const { return FStop; }

 private:
  void AcceptLoop() {
    while (!FStop.load()) {
      pollfd p{FFd, POLLIN, 0};
      if (::poll(&p, 1, kPollMs) <= 0) continue;
      const int fd = ::accept4(FFd, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      FConnections.fetch_add(1);
      std::lock_guard<std::mutex> lock(FMutex);
      FWorkers.emplace_back([this, fd] {
        // Writing to a peer that has gone (TLS alerts included) must not
        // raise SIGPIPE in the test process.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        Connection c(fd, FStop);
        try {
          FServe(c);
        } catch (...) {
        }
      });
    }
  }

  Serve FServe;
  int FFd = -1;
  int FPort = 0;
  std::atomic<bool> FStop{false};
  std::atomic<int> FConnections{0};
  std::mutex FMutex;
  std::vector<std::thread> FWorkers;
  std::thread FAcceptThread;
};

// Dials 127.0.0.1 (or another IPv4 address) and port; -1 on failure.
inline int DialIPv4(uint32_t addressHostOrder, int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(addressHostOrder);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Copies bytes both ways until either side closes or the server stops.
inline void Relay(Connection& client, int upstream, const std::atomic<bool>& stop) {
  char buf[65536];
  for (int idle = 0; !stop.load() && idle < kIdleLimitMs;) {
    pollfd p[2] = {{client.Fd(), POLLIN, 0}, {upstream, POLLIN, 0}};
    const int n = ::poll(p, 2, kPollMs);
    if (n == 0) {
      idle += kPollMs;
      continue;
    }
    if (n < 0) return;
    idle = 0;
    if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      const ssize_t got = ::recv(client.Fd(), buf, sizeof buf, 0);
      if (got <= 0 || ::send(upstream, buf, static_cast<size_t>(got), MSG_NOSIGNAL) != got) return;
    }
    if (p[1].revents & (POLLIN | POLLHUP | POLLERR)) {
      const ssize_t got = ::recv(upstream, buf, sizeof buf, 0);
      if (got <= 0 || !client.SendAll(buf, static_cast<size_t>(got))) return;
    }
  }
}

}  // namespace loopback
