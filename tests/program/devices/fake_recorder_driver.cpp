// A recorder driver module with scripted answers, the test bed of the
// driver interface. Built twice: in full, and bare (FAKE_BARE: only Version
// and DevGetCaps, a description without interfaces). Tests script it
// through FakeDriverScript and read what it saw through FakeDriverQuery,
// both found with dlsym on the loaded module.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "devices/recorder_driver.h"

namespace {

std::mutex& Lock() {
  static std::mutex m;
  return m;
}

std::map<std::string, std::string>& Script() {
  static std::map<std::string, std::string> s;
  return s;
}

std::string Get(const std::string& key, const std::string& fallback = std::string()) {
  std::lock_guard lock(Lock());
  auto it = Script().find(key);
  return it == Script().end() ? fallback : it->second;
}

void Set(const std::string& key, const std::string& value) {
  std::lock_guard lock(Lock());
  Script()[key] = value;
}

void Count(const std::string& key) {
  std::lock_guard lock(Lock());
  Script()["count." + key] = std::to_string(std::atoi(Script()["count." + key].c_str()) + 1);
}

// A text answer: -6 with "needed" while the buffer is smaller than the
// scripted need (or always with "<key>.again"); a text without NUL when
// "<key>.nonul" is set.
int32_t Answer(const std::string& key, const std::string& fallback, char* buffer, int32_t size, int32_t* needed) {
  Count(key);
  Set("size." + key, std::to_string(size));
  const std::string text = Get(key, fallback);
  const int32_t need = std::atoi(Get(key + ".needed", "0").c_str());
  if ((need > 0 && size < need) || !Get(key + ".again").empty()) {
    if (needed) *needed = std::max(need, int32_t(text.size() + 1));
    return DEV_BUFFER_TOO_SMALL;
  }
  if (!Get(key + ".nonul").empty()) {
    std::memset(buffer, 'x', size_t(size));
    if (needed) *needed = size * 4;
    return std::atoi(Get(key + ".result", "0").c_str());
  }
  if (int32_t(text.size()) + 1 > size) {
    if (needed) *needed = int32_t(text.size()) + 1;
    return DEV_BUFFER_TOO_SMALL;
  }
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  if (needed) *needed = int32_t(text.size());
  return std::atoi(Get(key + ".result", "0").c_str());
}

}  // namespace

#ifndef FAKE_BARE
namespace {
TDevProgressProc g_progress = nullptr;
}
#endif

extern "C" {

__attribute__((visibility("default"))) void FakeDriverScript(const char* key, const char* value) { Set(key, value); }

// The value under key (counts are "count.<entry>", received texts
// "got.<entry>"), copied into out; its length.
__attribute__((visibility("default"))) int FakeDriverQuery(const char* key, char* out, int size) {
  const std::string v = Get(key);
  std::snprintf(out, size_t(size), "%s", v.c_str());
  return int(v.size());
}

__attribute__((visibility("default"))) int32_t Version(char* buffer, int32_t size, int32_t* needed) {
#ifdef FAKE_BARE
  return Answer("Version", "desc=Bare Logger\r\nparam=9600\r\n", buffer, size, needed);
#else
  return Answer("Version", "desc=Fake Logger\r\nintf=COMX,USB\r\nparam=9600,19200\r\ndefintf=USB\r\ndefparam=19200\r\n",
                buffer, size, needed);
#endif
}

__attribute__((visibility("default"))) int32_t DevGetCaps(int32_t id) {
  Count("DevGetCaps");
  return std::atoi(Get("caps." + std::to_string(id), "0").c_str());
}

#ifndef FAKE_BARE
__attribute__((visibility("default"))) int32_t DevOpen(const char* text, int32_t length) {
  Count("DevOpen");
  const std::string connection(text, size_t(length));
  Set("got.DevOpen", connection);
  // With "DevOpen.greet" the driver opens the port it was given and writes
  // the greeting to it, as a real driver wakes its recorder.
  const std::string greet = Get("DevOpen.greet");
  if (!greet.empty() && connection.rfind("intf=", 0) == 0) {
    const std::string port = connection.substr(5, connection.find(';') - 5);
    if (FILE* f = std::fopen(port.c_str(), "wb")) {
      std::fwrite(greet.data(), 1, greet.size(), f);
      std::fclose(f);
    }
  }
  return std::atoi(Get("DevOpen.result", "0").c_str());
}
__attribute__((visibility("default"))) int32_t DevClose() {
  Count("DevClose");
  return 0;
}
__attribute__((visibility("default"))) int32_t DevReset() {
  Count("DevReset");
  return 0;
}
__attribute__((visibility("default"))) int32_t DevShutDown() {
  Count("DevShutDown");
  return 0;
}
__attribute__((visibility("default"))) int32_t DevStatus() {
  Count("DevStatus");
  return std::atoi(Get("DevStatus.result", "0").c_str());
}
__attribute__((visibility("default"))) int32_t DevGetStringCaps(char* b, int32_t s, int32_t* n) {
  return Answer("DevGetStringCaps", "allch=ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 \r\n", b, s, n);
}
__attribute__((visibility("default"))) int32_t DevInfo(char* b, int32_t s, int32_t* n) {
  return Answer("DevInfo", "dev=Fake Logger\r\nsn=4711", b, s, n);
}
__attribute__((visibility("default"))) int32_t DevReadFlightList(char* b, int32_t s, int32_t* n) {
  return Answer("DevReadFlightList", "file,flid,date,tkf,lnd,plt\r\n", b, s, n);
}
__attribute__((visibility("default"))) int32_t DevReadFlight(char* b, int32_t s, int32_t* n) {
  Count("DevReadFlight");
  const std::string request(b, strnlen(b, size_t(s)));
  Set("got.DevReadFlight", Get("got.DevReadFlight") + request + "\n");
  // "flid=<id>;file=<path>[;...]": the driver writes the flight file itself,
  // the text scripted under "flight.<id>".
  const size_t id = request.find("flid="), file = request.find(";file=");
  if (id == 0 && file != std::string::npos) {
    const std::string flid = request.substr(5, file - 5);
    const size_t end = request.find(';', file + 6);
    const std::string path = request.substr(file + 6, end == std::string::npos ? std::string::npos : end - file - 6);
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
      const std::string text = Get("flight." + flid, "AFIL01460FLIGHT:1\r\nHFDTE120621\r\nB1000005053750N01547420EA0030000300\r\n");
      std::fwrite(text.data(), 1, text.size(), f);
      std::fclose(f);
    }
  }
  // Progress from a thread of the driver's own, as real drivers do.
  if (g_progress) {
    std::thread([] { g_progress(50, DEV_PHASE_FLIGHT); }).join();
  }
  return std::atoi(Get("DevReadFlight.result", "0").c_str());
}
__attribute__((visibility("default"))) int32_t DevReadDecl(char* b, int32_t s, int32_t* n) {
  return Answer("DevReadDecl", "HFPLTPILOT:Jan.Novak\r\n", b, s, n);
}
__attribute__((visibility("default"))) int32_t DevWriteDecl(char* b, int32_t s) {
  Count("DevWriteDecl");
  Set("got.DevWriteDecl", std::string(b, strnlen(b, size_t(s))));
  Set("size.DevWriteDecl", std::to_string(s));
  return 0;
}
__attribute__((visibility("default"))) int32_t DevReadWaypoints(char* b, int32_t s, int32_t* n) {
  return Answer("DevReadWaypoints", "", b, s, n);
}
__attribute__((visibility("default"))) int32_t DevWriteWaypoints(char* b, int32_t s) {
  Count("DevWriteWaypoints");
  Set("got.DevWriteWaypoints", std::string(b, strnlen(b, size_t(s))));
  return 0;
}
__attribute__((visibility("default"))) int32_t DevReadRoutes(char* b, int32_t s, int32_t* n) {
  return Answer("DevReadRoutes", "", b, s, n);
}
__attribute__((visibility("default"))) int32_t DevWriteRoutes(char* b, int32_t s) {
  Count("DevWriteRoutes");
  Set("got.DevWriteRoutes", std::string(b, strnlen(b, size_t(s))));
  return 0;
}
__attribute__((visibility("default"))) int32_t SetProgress(TDevProgressProc progress) {
  Count("SetProgress");
  g_progress = progress;
  return 0;
}
#endif
}
