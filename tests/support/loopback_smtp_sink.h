// An SMTP server on 127.0.0.1 that accepts every message and keeps it: the
// envelope, the data and whether and how the client authenticated. It
// offers AUTH PLAIN and LOGIN, and no STARTTLS.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "loopback_socket.h"

namespace loopback {

struct SmtpMessage {
  std::string from;
  std::vector<std::string> recipients;
  std::string data;
  std::string authMechanism;  // "" when the client did not authenticate
  std::vector<std::string> authLines;  // what the client sent during AUTH
};

class LoopbackSmtpSink {
 public:
  LoopbackSmtpSink() : FListener([this](Connection& c) { Serve(c); }) {}
  ~LoopbackSmtpSink() { FListener.Stop(); }
  int Port() const { return FListener.Port(); }
  std::string Url() const { return "smtp://127.0.0.1:" + std::to_string(Port()); }
  std::vector<SmtpMessage> Messages() const {
    std::lock_guard<std::mutex> lock(FMutex);
    return FMessages;
  }

 private:
  static bool Starts(const std::string& line, const char* word) {
    const size_t n = std::strlen(word);
    if (line.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
      if (std::toupper(static_cast<unsigned char>(line[i])) != word[i]) return false;
    return true;
  }

  void Serve(Connection& c) {
    if (!c.SendAll("220 sink.test ESMTP\r\n")) return;
    SmtpMessage msg;
    std::string line;
    while (c.ReadLine(line)) {
      if (Starts(line, "EHLO")) {
        c.SendAll("250-sink.test\r\n250-AUTH PLAIN LOGIN\r\n250 SIZE 10000000\r\n");
      } else if (Starts(line, "HELO")) {
        c.SendAll("250 sink.test\r\n");
      } else if (Starts(line, "AUTH ")) {
        std::string rest = line.substr(5);
        const size_t sp = rest.find(' ');
        msg.authMechanism = rest.substr(0, sp);
        const int answers = Starts(msg.authMechanism, "LOGIN") ? 2 : 1;
        int given = sp == std::string::npos ? 0 : 1;
        if (given) msg.authLines.push_back(rest.substr(sp + 1));
        while (given < answers) {
          c.SendAll(answers == 2 && given == 0 ? "334 VXNlcm5hbWU6\r\n" : answers == 2 ? "334 UGFzc3dvcmQ6\r\n" : "334 \r\n");
          if (!c.ReadLine(line)) return;
          msg.authLines.push_back(line);
          ++given;
        }
        c.SendAll("235 2.7.0 Authentication successful\r\n");
      } else if (Starts(line, "MAIL FROM:")) {
        msg.from = line.substr(10);
        c.SendAll("250 OK\r\n");
      } else if (Starts(line, "RCPT TO:")) {
        msg.recipients.push_back(line.substr(8));
        c.SendAll("250 OK\r\n");
      } else if (Starts(line, "DATA")) {
        c.SendAll("354 End data with <CR><LF>.<CR><LF>\r\n");
        std::string data;
        if (!c.ReadUntil("\r\n.\r\n", data)) return;
        msg.data = data;
        {
          std::lock_guard<std::mutex> lock(FMutex);
          FMessages.push_back(msg);
        }
        msg = SmtpMessage{msg.from, {}, {}, msg.authMechanism, msg.authLines};
        c.SendAll("250 OK queued\r\n");
      } else if (Starts(line, "RSET") || Starts(line, "NOOP")) {
        c.SendAll("250 OK\r\n");
      } else if (Starts(line, "QUIT")) {
        c.SendAll("221 Bye\r\n");
        return;
      } else {
        c.SendAll("502 Command not implemented\r\n");
      }
    }
  }

  mutable std::mutex FMutex;
  std::vector<SmtpMessage> FMessages;
  Listener FListener;
};

}  // namespace loopback
