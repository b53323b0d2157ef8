// Progress-aware requests, the call-stack walker and the crash test, as the
// program sees them: through the C header only.
#include <dlfcn.h>
#include <execinfo.h>
#include <gtest/gtest.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cloud/cloud.h"
#include "loopback_http_server.h"

namespace {

std::string Take(char* text) {
  std::string copy = text ? text : "";
  Host_NStr_Free(text);
  return copy;
}

int32_t StreamSize(HostObj stream) {
  int32_t size = -1;
  Host_CStreamBase_GetContentPtr(stream, &size);
  return size;
}

// The program's progress object: a plain C struct with its own table. It
// answers 0 once, at the first report with at least stopAt bytes done, and
// "go on" before and after.
struct Progress {
  HostProgress base;
  int64_t stopAt;  // -1: never stop
  bool stopped;
  std::vector<std::pair<int64_t, int64_t>> calls;
};

int32_t ProgressFn(HostProgress* self, int64_t done, int64_t total) {
  auto* p = reinterpret_cast<Progress*>(self);
  p->calls.emplace_back(done, total);
  if (p->stopped || p->stopAt < 0 || done < p->stopAt) return 1;
  p->stopped = true;
  return 0;
}

const HostProgressFns kProgressFns = {&ProgressFn};

Progress MakeProgress(int64_t stopAt) { return Progress{{&kProgressFns}, stopAt, false, {}}; }

constexpr size_t kBodyBytes = 4u << 20;
constexpr size_t kHoldAfterBytes = 256u << 10;

// Sends one long answer in small pieces with pauses, so that a download is
// seen under way (the plain loopback server delivers at once).
class TricklingServer {
 public:
  TricklingServer() : FListener([this](loopback::Connection& c) { Serve(c); }) {}
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(FListener.Port()) + "/slow"; }
  int Requests() const { return FRequests.load(); }

 private:
  void Serve(loopback::Connection& c) {
    std::string head;
    if (!c.ReadUntil("\r\n\r\n", head)) return;
    FRequests.fetch_add(1);
    if (!c.SendAll("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                   std::to_string(kBodyBytes) + "\r\n\r\n"))
      return;
    const std::string piece(16384, 'p');
    for (size_t sent = 0; sent < kBodyBytes && !FListener.StopFlag().load(); sent += piece.size()) {
      if (!c.SendAll(piece)) return;  // the client has gone
      if (sent + piece.size() == kHoldAfterBytes) {
        // Hold the rest back until the client hangs up (or the idle limit
        // passes), so a loaded machine cannot deliver the whole body before
        // the client's progress callback had its say.
        if (c.WaitReadable()) return;  // readable here means the client closed
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  std::atomic<int> FRequests{0};
  loopback::Listener FListener;  // last: its threads use the members above
};

}  // namespace

TEST(ProgressExports, GetReportsAndCompletes) {
  loopback::LoopbackHttpServer server;
  server.SetHandler([](const loopback::HttpRequest&) {
    loopback::HttpResponse r;
    r.generatedBytes = 300000;
    return r;
  });
  HostObj request = Host_new_CWebRequest();
  HostObj out = Host_new_CStreamMemory();
  int32_t code = 0;
  char* type = nullptr;
  Progress progress = MakeProgress(-1);
  const std::string url = server.Url("/file");
  EXPECT_EQ(Host_CWebRequest_GetProgress(request, url.c_str(), "", out, nullptr, &code, &type, &progress.base), 0);
  EXPECT_EQ(code, 200);
  EXPECT_EQ(Take(type), "text/plain");
  EXPECT_EQ(StreamSize(out), 300000);
  ASSERT_FALSE(progress.calls.empty());
  EXPECT_EQ(progress.calls.back(), std::make_pair(int64_t{300000}, int64_t{300000}));
  Host_delete_CStreamMemory(out);
  Host_delete_CWebRequest(request);
}

TEST(ProgressExports, ZeroAbortsAndALaterGoOnDoesNotUndoIt) {
  TricklingServer slow;
  HostObj request = Host_new_CWebRequest();
  HostObj out = Host_new_CStreamMemory();
  int32_t code = 0;
  char* type = nullptr;
  // Under way, 0, then "go on" again: the download stays stopped.
  Progress progress = MakeProgress(64 * 1024);
  const std::string url = slow.Url();
  EXPECT_EQ(Host_CWebRequest_GetProgress(request, url.c_str(), "", out, nullptr, &code, &type, &progress.base), -1);
  Host_NStr_Free(type);
  ASSERT_TRUE(progress.stopped);
  EXPECT_GE(progress.calls.back().first, 64 * 1024);  // the zero was the last report
  EXPECT_GE(StreamSize(out), 64 * 1024);
  EXPECT_LT(StreamSize(out), static_cast<int32_t>(kBodyBytes));
  EXPECT_EQ(slow.Requests(), 1);  // a cancel is never retried

  // Answering 0 at once stops before anything arrives.
  Progress atOnce = MakeProgress(0);
  type = nullptr;
  EXPECT_EQ(Host_CWebRequest_GetProgress(request, url.c_str(), "", out, nullptr, &code, &type, &atOnce.base), -1);
  Host_NStr_Free(type);
  EXPECT_EQ(atOnce.calls.size(), 1u);
  EXPECT_EQ(StreamSize(out), 0);

  // The same through a POST: the upload stops as well.
  loopback::LoopbackHttpServer server;
  const std::string postUrl = server.Url("/store");
  HostObj body = Host_new_CStreamMemory();
  const std::string bytes(1 << 20, 'x');
  Host_CStreamBase_SetContentPtr(body, bytes.data(), static_cast<int32_t>(bytes.size()));
  Host_CStreamBase_Seek(body, 0, 0);
  Progress stop = MakeProgress(0);
  type = nullptr;
  EXPECT_EQ(Host_CWebRequest_PostProgress(request, postUrl.c_str(), "", body, out, nullptr, &code, &type, &stop.base),
            -1);
  Host_NStr_Free(type);
  EXPECT_EQ(stop.calls.size(), 1u);

  Progress goOn = MakeProgress(-1);
  type = nullptr;
  Host_CStreamBase_Seek(body, 0, 0);
  EXPECT_EQ(Host_CWebRequest_PostProgress(request, postUrl.c_str(), "", body, out, nullptr, &code, &type, &goOn.base),
            0);
  EXPECT_EQ(Take(type), "text/plain");
  ASSERT_FALSE(goOn.calls.empty());
  EXPECT_GE(goOn.calls.back().second, static_cast<int64_t>(bytes.size()));  // upload and download summed
  Host_delete_CStreamMemory(body);
  Host_delete_CStreamMemory(out);
  Host_delete_CWebRequest(request);
}

TEST(ProgressExports, NullProgressSendsNothingAndTouchesNothing) {
  loopback::LoopbackHttpServer server;
  HostObj request = Host_new_CWebRequest();
  HostObj out = Host_new_CStreamMemory();
  const std::string url = server.Url("/x");
  int32_t code = 4711;
  char* type = Host_NStr_Dup("application/old");
  char* const before = type;
  EXPECT_EQ(Host_CWebRequest_GetProgress(request, url.c_str(), "", out, nullptr, &code, &type, nullptr), -1);
  EXPECT_EQ(Host_CWebRequest_PostProgress(request, url.c_str(), "", out, out, nullptr, &code, &type, nullptr), -1);
  EXPECT_EQ(type, before);  // neither freed nor replaced
  EXPECT_STREQ(type, "application/old");
  EXPECT_EQ(code, 4711);
  EXPECT_EQ(server.RequestCount(), 0u);
  Host_NStr_Free(type);
  Host_delete_CStreamMemory(out);
  Host_delete_CWebRequest(request);
}

TEST(StackWalkerExports, CallStackText) {
  HostObj walker = Host_new_StackWalker();
  ASSERT_NE(walker, nullptr);
  char* path = Host_NStr_Dup("/opt/volantis/");
  char* stack = nullptr;
  EXPECT_EQ(Host_StackWalker_GetCallstack(walker, &path, nullptr, nullptr, &stack), 1);
  EXPECT_EQ(Take(path), "/opt/volantis/");  // handed back unchanged
  const std::string text = Take(stack);
  EXPECT_NE(text.find("Host_StackWalker_GetCallstack"), std::string::npos) << text;
  EXPECT_NE(text.find("#00 "), std::string::npos);
  Host_delete_StackWalker(walker);
  Host_delete_StackWalker(nullptr);
}

namespace {

sigjmp_buf g_crashJump;
volatile sig_atomic_t g_libraryFrames = 0;

// A crash handler as the program's: looks at the stack, then leaves.
void OnCrash(int) {
  void* frames[64];
  const int n = backtrace(frames, 64);
  int inLibrary = 0;
  Dl_info info;
  for (int i = 0; i < n; ++i)
    if (dladdr(frames[i], &info) && info.dli_fname && std::strstr(info.dli_fname, "libcloud")) ++inLibrary;
  g_libraryFrames = inLibrary;
  siglongjmp(g_crashJump, 1);
}

}  // namespace

TEST(StackWalkerExports, DummyAccessViolation) {
  EXPECT_EQ(Host_StackWalker_DummyAccessViolation(nullptr, -1), 1);  // raises nothing

  struct sigaction crash {
  }, previous{};
  crash.sa_handler = &OnCrash;
  sigemptyset(&crash.sa_mask);
  ASSERT_EQ(sigaction(SIGSEGV, &crash, &previous), 0);
  for (int32_t calls : {0, 5}) {
    g_libraryFrames = 0;
    if (sigsetjmp(g_crashJump, 1) == 0) {
      Host_StackWalker_DummyAccessViolation(nullptr, calls);
      ADD_FAILURE() << "no access violation for " << calls;
    }
    // The signal came from inside the library. How many of its frames the
    // stack shows depends on the optimiser (nested calls may be inlined).
    EXPECT_GE(g_libraryFrames, 1) << calls;
  }
  sigaction(SIGSEGV, &previous, nullptr);
}

TEST(BaseExports, EmptyLogFileClosesTheTrafficLog) {
  loopback::LoopbackHttpServer server;
  const std::string log = "/tmp/volantis_traffic_" + std::to_string(::getpid()) + ".log";
  HostObj request = Host_new_CWebRequest();
  HostObj out = Host_new_CStreamMemory();
  const std::string url = server.Url("/logged");
  int32_t code = 0;
  auto get = [&] {
    char* type = nullptr;
    EXPECT_EQ(Host_CWebRequest_Get(request, url.c_str(), "", out, nullptr, &code, &type), 0);
    Host_NStr_Free(type);
  };
  auto size = [&] {
    struct stat st {};
    return ::stat(log.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1L;
  };

  Host_CWebState_SetLogFile(log.c_str());
  get();
  Host_CWebState_SetLogFile("");  // closes (and so completes) the log
  const long closed = size();
  EXPECT_GT(closed, 0);
  get();
  EXPECT_EQ(size(), closed);  // nothing is written any more
  ::unlink(log.c_str());
  get();
  EXPECT_EQ(size(), -1);  // nor is the file made again
  Host_delete_CStreamMemory(out);
  Host_delete_CWebRequest(request);
}
