// Stream, HTTP, FTP and host-thread exports as the program sees them: through
// the C header only.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "cloud/cloud.h"
#include "loopback_ftp_server.h"
#include "loopback_http_server.h"

namespace {

// Unlike the storage test's Take, a null result here becomes "".
std::string Take(char* text) {
  std::string copy = text ? text : "";
  Host_NStr_Free(text);
  return copy;
}

// A null content pointer, as with a file stream, gives an empty string whatever the size.
std::string Content(HostObj stream) {
  int32_t size = -1;
  const void* p = Host_CStreamBase_GetContentPtr(stream, &size);
  return p ? std::string(static_cast<const char*>(p), static_cast<size_t>(size)) : std::string();
}

}  // namespace

TEST(StreamExports, MemoryPointerAndFileStreams) {
  HostObj mem = Host_new_CStreamMemory();
  ASSERT_NE(mem, nullptr);
  // Upcast returns the same handle, so a memory stream works anywhere a base stream is taken.
  EXPECT_EQ(Host_CStreamMemory_Upcast(mem), mem);
  EXPECT_EQ(Host_CStreamBase_IsOpen(mem), 1);
  EXPECT_EQ(Host_CStreamBase_SetContentPtr(mem, "hello", 5), 0);  // copied
  EXPECT_EQ(Content(mem), "hello");
  // With origin 2 and offset 2, the five-byte block grows to seven, and the new bytes are zero.
  EXPECT_EQ(Host_CStreamBase_Seek(mem, 2, 2), 0);  // grows by two zero bytes
  EXPECT_EQ(Content(mem), std::string("hello\0\0", 7));
  EXPECT_EQ(Host_CStreamBase_Seek(mem, 0, 9), 3);
  Host_delete_CStreamMemory(mem);

  static const char kBytes[] = "caller memory";
  // A pointer-memory stream refers to caller memory instead of copying it, so the memory must
  // outlive the stream; kBytes is static.
  HostObj ptr = Host_new_CStreamPtrMemory();
  int32_t size = -1;
  EXPECT_EQ(Host_CStreamBase_GetContentPtr(ptr, &size), nullptr);  // nothing attached
  EXPECT_EQ(size, 0);
  EXPECT_EQ(Host_CStreamBase_SetContentPtr(ptr, kBytes, 6), 0);
  // The exact caller pointer comes back, and only the six bytes given are visible, not the whole
  // string.
  EXPECT_EQ(Host_CStreamBase_GetContentPtr(ptr, &size), static_cast<const void*>(kBytes));
  EXPECT_EQ(size, 6);
  EXPECT_EQ(Host_CStreamBase_Seek(ptr, 1, 2), 3);  // never grows
  Host_delete_CStreamPtrMemory(ptr);

  // The process id in the name keeps parallel runs from sharing a file.
  const std::string path =
      (std::filesystem::temp_directory_path() / ("volantis_export_" + std::to_string(::getpid()) + ".bin")).string();
  // With mode 1 a file that does not exist does not open; the flags 0x1000003 open the same path.
  HostObj missing = Host_new_CStreamFile(path.c_str(), 1);
  EXPECT_EQ(Host_CStreamBase_IsOpen(missing), 0);
  Host_delete_CStreamFile(missing);
  HostObj file = Host_new_CStreamFile(path.c_str(), 0x1000003);
  EXPECT_EQ(Host_CStreamBase_IsOpen(file), 1);
  EXPECT_EQ(Host_CStreamBase_SetContentPtr(file, "abc", 3), 0);
  EXPECT_EQ(Host_CStreamBase_GetContentPtr(file, &size), nullptr);  // files have no block
  Host_delete_CStreamFile(file);
  // Deleting the stream closes it, so the three written bytes are on disk by the time the size is
  // read.
  EXPECT_EQ(std::filesystem::file_size(path), 3u);
  std::filesystem::remove(path);
}

TEST(WebExports, SettingsAndUrlTable) {
  HostObj state = Host_new_CWebState();
  char* key = Host_NStr_Dup("ANON");
  char* value = Host_NStr_Dup("http://127.0.0.1:9/anon");
  // AddURL works on both in/out pointers and needs no CWebState object.
  Host_CWebState_AddURL(&key, &value);
  EXPECT_EQ(Take(key), "ANON");  // both come back as new copies
  EXPECT_EQ(Take(value), "http://127.0.0.1:9/anon");
  Host_CWebState_ClearURLs();
  // With the connection still unset, CanDownload(0) is refused.
  EXPECT_EQ(Host_CWebState_CanDownload(0), 0);
  Host_CWebState_SetCurrentConnection(6);
  // With connection 6, kind 2 may download and kind 1 may not.
  EXPECT_EQ(Host_CWebState_CanDownload(2), 1);
  EXPECT_EQ(Host_CWebState_CanDownload(1), 0);
  Host_CWebState_SetCurrentConnection(0);
  Host_CWebState_SetTimeout(30);
  EXPECT_EQ(Host_CWebState_GetTimeout(), 30);
  Host_CWebState_SetTimeout(60);
  Host_CWebState_SetLogFile("");  // closes nothing, opens nothing
  Host_delete_CWebState(state);
}

TEST(WebExports, GetIntoAStreamWithHeaders) {
  loopback::LoopbackHttpServer server;
  // The server answers the first request with 503 and the second with 200.
  server.Script({503, 200});
  HostObj request = Host_new_CWebRequest();
  HostObj out = Host_new_CStreamMemory();
  HostObj headers = Host_new_CHashList();
  Host_CWebRequest_SetUserAgent(request, "exports");
  int32_t code = 0;
  char* type = Host_NStr_Dup("stale");
  const std::string url = server.Url("/e");
  // Get goes past the 503 and ends on the 200, so it retries by itself; the return value is 0.
  EXPECT_EQ(Host_CWebRequest_Get(request, url.c_str(), "X-A: 1", out, headers, &code, &type), 0);
  EXPECT_EQ(code, 200);
  // The stale type text is replaced with the response's content type.
  EXPECT_EQ(Take(type), "text/plain");
  EXPECT_EQ(Content(out), "status 200");
  // Content-Length is 10, the length of the body "status 200".
  EXPECT_EQ(Take(Host_CHashList_GetValue__SWIG_0(headers, "Content-Length")), "10");
  EXPECT_NE(server.Requests().back().Header("User-Agent").find("(exports)"), std::string::npos);

  // Zero attempts still send one request; the 503 is final.
  server.Script({503, 200});
  type = nullptr;
  // GetRetry gives -1 and reports the 503 it got.
  EXPECT_EQ(Host_CWebRequest_GetRetry(request, url.c_str(), "", out, nullptr, &code, &type, 0), -1);
  EXPECT_EQ(code, 503);
  Host_NStr_Free(type);
  type = nullptr;
  // Without an output stream, Get returns -2 and still sets the type to "".
  EXPECT_EQ(Host_CWebRequest_Get(request, url.c_str(), "", nullptr, nullptr, &code, &type), -2);
  EXPECT_EQ(Take(type), "");
  // SendMail with a null request returns -3.
  EXPECT_EQ(Host_CWebRequest_SendMail(nullptr, "smtp://127.0.0.1:1", 0, "", "", "a@b.test", "", "x"), -3);
  Host_delete_CHashList(headers);
  Host_delete_CStreamMemory(out);
  Host_delete_CWebRequest(request);
}

TEST(WebExports, HostThreadRegistration) {
  HostObj thread = Host_new_CHostThrd();
  ASSERT_NE(thread, nullptr);
  HostObj second = Host_new_CHostThrd();  // same thread: shares the slot
  Host_delete_CHostThrd(second);
  Host_delete_CHostThrd(thread);
  Host_delete_CHostThrd(nullptr);
}

namespace {

// Cancels at the first report.
int32_t CancelAtOnce(HostProgress*, int64_t, int64_t) { return 0; }
const HostProgressFns kCancelFns = {&CancelAtOnce};

}  // namespace

TEST(FtpExports, LoginFoldersAndRetrieval) {
  if (loopback::LoopbackFtpServer::Python().empty()) GTEST_SKIP() << "python3-pyftpdlib is not installed";
  // mkdtemp writes into its argument, so the template is a writable array.
  char pattern[] = "/tmp/ftp_exports_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::filesystem::path root(pattern);
  std::filesystem::create_directories(root / "pub" / "cells");
  {
    FILE* f = std::fopen((root / "pub" / "cells" / "N46E014.hgt.zip").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("cell bytes", f);
    std::fclose(f);
  }
  loopback::LoopbackFtpServer server;
  // The loopback server serves root and accepts only the user and password given here.
  ASSERT_TRUE(server.Start(root.string(), "pilot", "secret"));
  const std::string host = server.Host();

  HostObj ftp = Host_new_CFtpClient();
  ASSERT_NE(ftp, nullptr);
  HostObj mem = Host_new_CStreamMemory();
  // Before any SetServer, Connect and Retrieve both answer -2.
  EXPECT_EQ(Host_CFtpClient_Connect(ftp, nullptr), -2);  // no host yet
  EXPECT_EQ(Host_CFtpClient_Retrieve(ftp, "x", nullptr, nullptr), -2);

  Host_CFtpClient_SetServer(ftp, host.c_str(), "pilot", "wrong");
  // A wrong password makes Connect return -1 and leaves the client disconnected.
  EXPECT_EQ(Host_CFtpClient_Connect(ftp, nullptr), -1);
  EXPECT_EQ(Host_CFtpClient_Connected(ftp), 0);
  EXPECT_EQ(Host_CFtpClient_ChangeDir(ftp, "pub", nullptr), -1);  // not logged in

  Host_CFtpClient_SetServer(ftp, host.c_str(), "pilot", "secret");
  ASSERT_EQ(Host_CFtpClient_Connect(ftp, nullptr), 0);
  EXPECT_EQ(Host_CFtpClient_Connected(ftp), 1);
  // A refused folder leaves the current one; folders count from the login
  // folder, so changing twice into the same one works.
  ASSERT_EQ(Host_CFtpClient_ChangeDir(ftp, "pub/cells", nullptr), 0);
  EXPECT_EQ(Host_CFtpClient_ChangeDir(ftp, "pub/none", nullptr), -1);
  EXPECT_EQ(Host_CFtpClient_Connected(ftp), 1);
  ASSERT_EQ(Host_CFtpClient_ChangeDir(ftp, "/pub/cells/", nullptr), 0);
  // A retrieve with no target stream returns -3.
  EXPECT_EQ(Host_CFtpClient_Retrieve(ftp, "N46E014.hgt.zip", nullptr, nullptr), -3);
  ASSERT_EQ(Host_CFtpClient_Retrieve(ftp, "N46E014.hgt.zip", mem, nullptr), 0);
  EXPECT_EQ(Content(mem), "cell bytes");
  // A missing file fails and the session goes on.
  EXPECT_EQ(Host_CFtpClient_Retrieve(ftp, "N47E014.hgt.zip", mem, nullptr), -1);
  EXPECT_EQ(Host_CFtpClient_Connected(ftp), 1);
  HostProgress cancel{&kCancelFns};
  // When progress cancels, the retrieve returns -1.
  EXPECT_EQ(Host_CFtpClient_Retrieve(ftp, "N46E014.hgt.zip", mem, &cancel), -1);
  Host_CFtpClient_Quit(ftp);
  EXPECT_EQ(Host_CFtpClient_Connected(ftp), 0);

  // Anonymous logins have the same view.
  Host_CFtpClient_SetServer(ftp, host.c_str(), "", "");
  ASSERT_EQ(Host_CFtpClient_Connect(ftp, nullptr), 0);
  ASSERT_EQ(Host_CFtpClient_ChangeDir(ftp, "pub/cells", nullptr), 0);
  ASSERT_EQ(Host_CFtpClient_Retrieve(ftp, "N46E014.hgt.zip", mem, nullptr), 0);
  EXPECT_EQ(Content(mem), "cell bytes");

  Host_delete_CStreamMemory(mem);
  Host_delete_CFtpClient(ftp);
  std::filesystem::remove_all(root);
}
