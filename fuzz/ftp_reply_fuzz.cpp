// An FTP server's reply lines as the library's FTP client meets them while
// it logs in, changes folder and retrieves a file. Each line of the input is
// the answer to the next command (the first one the greeting; a line "nnn-"
// continues at once); passive-mode answers are pointed at our own data
// server, which sends the whole input as the file. Everything stays on
// 127.0.0.1.
#include <mutex>
#include <string>
#include <vector>

#include "core/ftp_client.h"
#include "core/streams.h"
#include "reply_server.h"

using namespace cloud;

namespace {

std::mutex GLock;
std::string GInput;

std::string Input() {
  std::lock_guard<std::mutex> lock(GLock);
  return GInput;
}

fuzz::TReplyServer& DataServer() {
  static fuzz::TReplyServer server([](int fd) { fuzz::TReplyServer::Send(fd, Input()); });
  return server;
}

bool Continues(const std::string& line) {
  return line.size() >= 4 && isdigit(static_cast<unsigned char>(line[0])) && line[3] == '-';
}

// Passive-mode answers name our data server; every other line goes as it is.
std::string Reply(const std::string& line) {
  const int port = DataServer().Port();
  if (line.rfind("227", 0) == 0)
    return "227 Entering Passive Mode (127,0,0,1," + std::to_string(port / 256) + "," + std::to_string(port % 256) +
           ")\r\n";
  if (line.rfind("229", 0) == 0) return "229 Entering Extended Passive Mode (|||" + std::to_string(port) + "|)\r\n";
  return line + "\r\n";
}

fuzz::TReplyServer& ControlServer() {
  static fuzz::TReplyServer server([](int fd) {
    std::vector<std::string> lines;
    const std::string input = Input();
    for (size_t at = 0; at <= input.size();) {
      size_t end = input.find('\n', at);
      if (end == std::string::npos) end = input.size();
      std::string line = input.substr(at, end - at);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
      at = end + 1;
    }
    size_t next = 0;
    bool greeting = true;
    std::string command;
    while (next < lines.size()) {
      if (!greeting && !fuzz::TReplyServer::ReadLine(fd, command)) return;
      greeting = false;
      // A reply with continuation lines goes out whole.
      do {
        fuzz::TReplyServer::Send(fd, Reply(lines[next]));
      } while (Continues(lines[next++]) && next < lines.size());
    }
  });
  return server;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 16)) return -1;
  {
    std::lock_guard<std::mutex> lock(GLock);
    GInput.assign(reinterpret_cast<const char*>(data), size);
  }
  CFtpClient ftp;
  ftp.SetServer(CString(("127.0.0.1:" + std::to_string(ControlServer().Port())).c_str()), CString("pilot"),
                CString("secret"));
  ftp.SetTimeout(1);
  if (ftp.Connect(nullptr) == CFtpClient::kOk && ftp.ChangeDir(CString("srtm/Eurasia"), nullptr) == CFtpClient::kOk) {
    auto* out = new CStreamMemory();
    ftp.Retrieve(CString("N46E014.hgt.zip"), out, nullptr);
    out->Release();
  }
  ftp.Quit();
  return 0;
}
