// A server on 127.0.0.1 for the fuzz programs whose input is a peer's reply:
// one thread accepts connections one at a time and hands each to the
// handler, which talks to it and returns; the connection is then closed.
// Reads wait at most a second, so a client that says nothing cannot hold it.
#pragma once

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

namespace fuzz {

class TReplyServer {
 public:
  using Handler = std::function<void(int fd)>;

  explicit TReplyServer(Handler handler) : FHandler(std::move(handler)) {
    FFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (FFd < 0) throw std::runtime_error("socket");
    int one = 1;
    ::setsockopt(FFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(FFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(FFd, 16) != 0)
      throw std::runtime_error("bind/listen on 127.0.0.1");
    socklen_t len = sizeof addr;
    ::getsockname(FFd, reinterpret_cast<sockaddr*>(&addr), &len);
    FPort = ntohs(addr.sin_port);
    FThread = std::thread([this] { Loop(); });
  }
  ~TReplyServer() {
    FStop = true;
    FThread.join();
    ::close(FFd);
  }

  int Port() const noexcept { return FPort; }

  // One line from the peer (without CR LF) into line; false when it said
  // nothing for a second or went away.
  static bool ReadLine(int fd, std::string& line) {
    line.clear();
    for (;;) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 1000) <= 0) return false;
      char c = 0;
      if (::recv(fd, &c, 1, 0) != 1) return false;
      if (c == '\n') {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return true;
      }
      if (line.size() < 65536) line += c;
    }
  }
  static void Send(int fd, const std::string& bytes) {
    for (size_t done = 0; done < bytes.size();) {
      const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return;
      done += static_cast<size_t>(n);
    }
  }

 private:
  void Loop() {
    while (!FStop) {
      pollfd p{FFd, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      const int fd = ::accept4(FFd, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      FHandler(fd);
      ::shutdown(fd, SHUT_RDWR);
      ::close(fd);
    }
  }

  Handler FHandler;
  int FFd = -1;
  int FPort = 0;
  std::atomic<bool> FStop{false};
  std::thread FThread;
};

}  // namespace fuzz
