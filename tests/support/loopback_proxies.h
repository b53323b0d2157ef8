// Forwarding proxies on 127.0.0.1 for tests: a plain HTTP proxy (requests in
// absolute form) and a SOCKS5 proxy (no authentication, CONNECT only). Each
// records what it was asked to reach.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "loopback_socket.h"

namespace loopback {

class LoopbackHttpProxy {
 public:
  LoopbackHttpProxy() : FListener([this](Connection& c) { Serve(c); }) {}
  ~LoopbackHttpProxy() { FListener.Stop(); }
  int Port() const { return FListener.Port(); }
  // The request line of the first request of every connection.
  std::vector<std::string> RequestLines() const {
    std::lock_guard<std::mutex> lock(FMutex);
    return FLines;
  }

 private:
  void Serve(Connection& c) {
    std::string head;
    if (!c.ReadUntil("\r\n\r\n", head)) return;
    const std::string first = head.substr(0, head.find("\r\n"));
    {
      std::lock_guard<std::mutex> lock(FMutex);
      FLines.push_back(first);
    }
    // "GET http://127.0.0.1:<port>/path HTTP/1.1": only loopback targets.
    const std::string prefix = "http://127.0.0.1:";
    const size_t at = first.find(prefix);
    if (at == std::string::npos) {
      c.SendAll("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n");
      return;
    }
    const int port = std::atoi(first.c_str() + at + prefix.size());
    const int upstream = DialIPv4(INADDR_LOOPBACK, port);
    if (upstream < 0) {
      c.SendAll("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
      return;
    }
    const std::string pending = head + "\r\n\r\n" + c.TakeBuffered();
    if (::send(upstream, pending.data(), pending.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(pending.size()))
      Relay(c, upstream, FListener.StopFlag());
    ::close(upstream);
  }

  mutable std::mutex FMutex;
  std::vector<std::string> FLines;
  Listener FListener;
};

class LoopbackSocks5Proxy {
 public:
  LoopbackSocks5Proxy() : FListener([this](Connection& c) { Serve(c); }) {}
  ~LoopbackSocks5Proxy() { FListener.Stop(); }
  int Port() const { return FListener.Port(); }
  // "address:port" of every CONNECT.
  std::vector<std::string> Targets() const {
    std::lock_guard<std::mutex> lock(FMutex);
    return FTargets;
  }

 private:
  void Serve(Connection& c) {
    std::string greet, methods, req, addr, portBytes;
    if (!c.ReadExactly(2, greet) || greet[0] != 5) return;
    if (!c.ReadExactly(static_cast<uint8_t>(greet[1]), methods)) return;
    if (methods.find('\0') == std::string::npos) {
      c.SendAll(std::string("\x05\xff", 2));
      return;
    }
    c.SendAll(std::string("\x05\x00", 2));
    if (!c.ReadExactly(4, req) || req[0] != 5 || req[1] != 1) return;
    if (req[3] != 1 || !c.ReadExactly(4, addr) || !c.ReadExactly(2, portBytes)) return;  // IPv4 only
    const uint32_t ip = (uint32_t{static_cast<uint8_t>(addr[0])} << 24) | (uint32_t{static_cast<uint8_t>(addr[1])} << 16) |
                        (uint32_t{static_cast<uint8_t>(addr[2])} << 8) | static_cast<uint8_t>(addr[3]);
    const int port = (static_cast<uint8_t>(portBytes[0]) << 8) | static_cast<uint8_t>(portBytes[1]);
    {
      std::lock_guard<std::mutex> lock(FMutex);
      FTargets.push_back(std::to_string(ip >> 24) + "." + std::to_string((ip >> 16) & 255) + "." +
                         std::to_string((ip >> 8) & 255) + "." + std::to_string(ip & 255) + ":" + std::to_string(port));
    }
    const int upstream = ip == INADDR_LOOPBACK ? DialIPv4(ip, port) : -1;
    if (upstream < 0) {
      c.SendAll(std::string("\x05\x05\x00\x01\x00\x00\x00\x00\x00\x00", 10));
      return;
    }
    c.SendAll(std::string("\x05\x00\x00\x01\x7f\x00\x00\x01\x00\x00", 10));
    const std::string pending = c.TakeBuffered();
    if (pending.empty() || ::send(upstream, pending.data(), pending.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(pending.size()))
      Relay(c, upstream, FListener.StopFlag());
    ::close(upstream);
  }

  mutable std::mutex FMutex;
  std::vector<std::string> FTargets;
  Listener FListener;
};

}  // namespace loopback
