// An FTP server on 127.0.0.1 for tests: python3's pyftpdlib (Debian
// python3-pyftpdlib) serving one folder to one user (read-only) and to
// anonymous logins. The server picks its own free port and tells it on its
// standard output. Tests skip when no python3 has the module.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace loopback {

class LoopbackFtpServer {
 public:
  LoopbackFtpServer() = default;
  ~LoopbackFtpServer() { Stop(); }
  LoopbackFtpServer(const LoopbackFtpServer&) = delete;
  LoopbackFtpServer& operator=(const LoopbackFtpServer&) = delete;

  // The python3 that has pyftpdlib; empty when none.
  static std::string Python() {
    for (const char* candidate : {"/usr/bin/python3", "python3"}) {
      const std::string cmd = std::string(candidate) + " -c 'import pyftpdlib' >/dev/null 2>&1";
      if (std::system(cmd.c_str()) == 0) return candidate;
    }
    return {};
  }

  // Serves root (a folder) on a free port; false when the server did not
  // come up within ten seconds.
  bool Start(const std::string& root, const std::string& user, const std::string& password) {
    const std::string python = Python();
    if (python.empty()) return false;
    int out[2];
    if (pipe(out) != 0) return false;
    static const char* const kScript =
        "import sys, logging\n"
        "from pyftpdlib.authorizers import DummyAuthorizer\n"
        "from pyftpdlib.handlers import FTPHandler\n"
        "from pyftpdlib.servers import FTPServer\n"
        "logging.disable(logging.CRITICAL)\n"
        "root, user, pwd = sys.argv[1:4]\n"
        "a = DummyAuthorizer()\n"
        "a.add_user(user, pwd, root, perm='elr')\n"
        "a.add_anonymous(root)\n"
        "FTPHandler.authorizer = a\n"
        "s = FTPServer(('127.0.0.1', 0), FTPHandler)\n"
        "print(s.address[1], flush=True)\n"
        "s.serve_forever()\n";
    FPid = fork();
    if (FPid < 0) {
      close(out[0]);
      close(out[1]);
      return false;
    }
    if (FPid == 0) {
      dup2(out[1], STDOUT_FILENO);
      const int null = open("/dev/null", O_WRONLY);
      if (null >= 0) dup2(null, STDERR_FILENO);
      close(out[0]);
      close(out[1]);
      execlp(python.c_str(), python.c_str(), "-c", kScript, root.c_str(), user.c_str(), password.c_str(),
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    std::string line;
    for (int waited = 0; waited < 10000 && line.find('\n') == std::string::npos;) {
      pollfd p{out[0], POLLIN, 0};
      const int ready = poll(&p, 1, 100);
      waited += 100;
      if (ready <= 0) continue;
      char buffer[64];
      const ssize_t n = read(out[0], buffer, sizeof buffer);
      if (n <= 0) break;
      line.append(buffer, static_cast<size_t>(n));
    }
    close(out[0]);
    FPort = std::atoi(line.c_str());
    if (FPort <= 0) {
      Stop();
      return false;
    }
    return true;
  }

  void Stop() {
    if (FPid > 0) {
      kill(FPid, SIGTERM);
      waitpid(FPid, nullptr, 0);
    }
    FPid = -1;
    FPort = 0;
  }

  int Port() const { return FPort; }
  // "127.0.0.1:<port>", as a mirror list names a host.
  std::string Host() const { return "127.0.0.1:" + std::to_string(FPort); }

 private:
  pid_t FPid = -1;
  int FPort = 0;
};

}  // namespace loopback
