// The scoring-service clients as the program sees them: through the C header
// only. What the clients say to the service is tested with the services.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "cloud/cloud.h"

namespace {

std::string Take(char* text) {
  std::string copy = text ? text : "";
  Host_NStr_Free(text);
  return copy;
}

// The secrets object's count, read with a balanced add and release.
int32_t Count(HostObj secrets) {
  const int32_t count = Host_ICloudSecrets_AddRef(secrets) - 1;
  Host_ICloudSecrets_Release(secrets);
  return count;
}

}  // namespace

TEST(ScoringExports, TheCompetitionClientTakesOverTheHandedReferenceTheOthersKeepTheirOwn) {
  HostObj secrets = Host_CreateNewCloudSecrets();
  ASSERT_EQ(Count(secrets), 1);
  Host_ICloudSecrets_AddRef(secrets);  // handed to the competition client
  HostObj comp = Host_new_CCompRPost(0, secrets);
  ASSERT_NE(comp, nullptr);
  EXPECT_EQ(Host_CCompRPost_Upcast(comp), comp);
  HostObj anon = Host_new_CAnonHandler(secrets);
  HostObj base = Host_new_CRPost(secrets);
  EXPECT_EQ(Count(secrets), 5);
  Host_delete_CCompRPost(comp);
  EXPECT_EQ(Count(secrets), 3);
  Host_delete_CAnonHandler(anon);
  Host_delete_CRPost(base);
  EXPECT_EQ(Count(secrets), 1) << "the creator's reference remains";
  EXPECT_EQ(Host_ICloudSecrets_Release(secrets), 0);
}

TEST(ScoringExports, TheTablesNeedNoClient) {
  char* text = Host_NStr_Dup("old");
  EXPECT_EQ(Host_CCompRPost_ComposeMimeType(nullptr, 3, &text), 1);
  EXPECT_STREQ(text, "airspace/txt_openair");
  EXPECT_EQ(Host_CCompRPost_ComposeExtension(nullptr, 10, &text), 1);
  EXPECT_STREQ(text, ".dat");
  EXPECT_EQ(Host_CCompRPost_ComposeSubfolder(nullptr, 5, &text), 1);
  EXPECT_STREQ(text, "waypoint");
  EXPECT_EQ(Host_CCompRPost_ComposeProvider(nullptr, 2, &text), 0);
  EXPECT_STREQ(text, "waypoint") << "left as it was";
  EXPECT_EQ(Host_CCompRPost_ComposeProvider(nullptr, 3, &text), 1);
  EXPECT_STREQ(text, "openair");
  Host_NStr_Free(text);
  int32_t kind = -1;
  EXPECT_EQ(Host_CCompRPost_ParseMimeType(nullptr, "WAYPOINT/QZP", &kind), 1);
  EXPECT_EQ(kind, 4);
  EXPECT_EQ(Host_CCompRPost_ParseMimeType(nullptr, "waypoint/cup", &kind), 0);
  EXPECT_EQ(kind, 4);
}

TEST(ScoringExports, AClientWithoutSecretsAnswersWithoutTheService) {
  HostObj client = Host_new_CCompRPost(1, nullptr);
  ASSERT_NE(client, nullptr);
  EXPECT_EQ(Host_CCompRPost_GetTest(client), 1);
  Host_CCompRPost_SetTest(client, 0);
  EXPECT_EQ(Host_CCompRPost_GetTest(client), 0);
  EXPECT_EQ(Host_CCompRPost_IsArchived(client), 0);
  EXPECT_EQ(Host_CCompRPost_GetUploadVersion(client, 12), -1);
  HostObj classes = Host_new_CJsonArray();
  EXPECT_EQ(Host_CCompRPost_GetClasses(client, classes), 0);
  Host_delete_CJsonArray(classes);

  char* errors = Host_NStr_Dup("before");
  int32_t code = 77;
  EXPECT_EQ(Host_CCompRPost_LockClass(client, 12, &code, &errors), 0);
  EXPECT_EQ(std::string(errors), "No class found");
  EXPECT_EQ(code, 77);
  HostObj strm = Host_new_CStreamMemory();
  EXPECT_EQ(Host_CCompRPost_GetContest(client, strm, 1, 1, &code, &errors), 0);
  EXPECT_EQ(std::string(errors), "No download link");
  EXPECT_EQ(code, 0);
  EXPECT_EQ(Host_CCompRPost_PutTasks(client, "", 1, "d", &code, &errors), 0);
  EXPECT_EQ(std::string(errors), "No tasks");
  EXPECT_EQ(Host_CCompRPost_Hello(nullptr, "1", "a", &code, &errors), 0);
  EXPECT_EQ(std::string(errors), "No tasks") << "a null client leaves the text";

  EXPECT_EQ(Take(Host_CCompRPost_ComposeTempTasksMeta(client, "T", 3, "ignored", "d", 1)),
            "version=3\\r\\nuser=\\r\\nmodified=d\\r\\nqzp\\r\\nT");
  char* tasks = Host_NStr_Dup("");
  char* user = Host_NStr_Dup("");
  char* date = Host_NStr_Dup("");
  int64_t version = 0;
  EXPECT_EQ(Host_CCompRPost_GetTasks(client, &tasks, &version, &user, &date), 0);
  EXPECT_EQ(Host_CCompRPost_ParseTempTasksMeta(client, "version=8\r\nuser=u\r\nmodified=m\r\nqzp\r\nTT", &version, &user,
                                               &date),
            1);
  EXPECT_EQ(Host_CCompRPost_GetTasks(client, &tasks, &version, &user, &date), 1);
  EXPECT_EQ(std::string(tasks), "TT");
  EXPECT_EQ(version, 8);
  EXPECT_EQ(std::string(user), "u");
  EXPECT_EQ(std::string(date), "m");
  EXPECT_EQ(Take(Host_CCompRPost_GetLastRequest(client)), "");
  EXPECT_EQ(Take(Host_CCompRPost_GetVolantisVersion(client)), "");
  Host_NStr_Free(tasks);
  Host_NStr_Free(user);
  Host_NStr_Free(date);
  Host_NStr_Free(errors);
  Host_delete_CStreamMemory(strm);
  Host_delete_CCompRPost(client);
}

TEST(ScoringExports, TheFlightCheckNeedsNoHandler) {
  HostObj in = Host_new_CStreamMemory();
  Host_CStreamBase_SetContentPtr(in, "AXYZ\nHFDTE010726\nB1200004730000N01130000EA0050000600\n", 53);
  HostObj out = Host_new_CStreamMemory();
  char* hash = Host_NStr_Dup("");
  EXPECT_EQ(Host_CAnonHandler_CheckFlightStream(nullptr, in, out, &hash), 1);
  EXPECT_EQ(std::strlen(hash), 43u);
  int32_t size = 0;
  const void* text = Host_CStreamBase_GetContentPtr(out, &size);
  EXPECT_EQ(std::string(static_cast<const char*>(text), static_cast<size_t>(size)),
            "AANON\r\nHFDTE010726\r\nB1200004730000N01130000EA0050000600\r\n");
  EXPECT_EQ(Host_CAnonHandler_UploadAnonFlightFile(nullptr, "a", hash), 0);
  EXPECT_EQ(Host_CAnonHandler_UploadAnonFlightStream(nullptr, out, hash), 0);
  HostObj handler = Host_new_CAnonHandler(nullptr);
  EXPECT_EQ(Host_CAnonHandler_Upcast(handler), handler);
  Host_CAnonHandler_SetProxyData(handler, "", "", 0, "", "");
  Host_delete_CAnonHandler(handler);
  Host_NStr_Free(hash);
  Host_delete_CStreamMemory(out);
  Host_delete_CStreamMemory(in);
}
