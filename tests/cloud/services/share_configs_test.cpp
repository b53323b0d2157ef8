// Share configurations: the local list document read and written, and each
// configuration's settings text decoded.
#include <gtest/gtest.h>

#include <string>

#include "core/json_model.h"
#include "core/streams.h"
#include "service_test_util.h"
#include "services/cloud_client.h"
#include "services/share_configs.h"

using namespace cloud;
using namespace service_test;

namespace {

CJsonConfigArray* Load(const std::string& text) {
  CStreamMemory* stream = MemoryWith(text);
  CJsonConfigArray* configs = CCloud::LoadShareConfigs(stream);
  stream->Release();
  return configs;
}

CJShareConfig* At(CJsonConfigArray* configs, int32_t i) { return static_cast<CJShareConfig*>(configs->GetAt(i)); }

std::string Rel() { return kShareConfigsRel; }

}  // namespace

TEST(ShareConfigs, SavedDocumentLoadsBackMemberForMember) {
  auto* configs = new CJsonConfigArray();
  auto* full = new CJShareConfig();
  full->Updated = 46368.25;  // 2026-12-12 06:00:00
  full->Created = 46367.5;
  full->Plugin = "xcontest";
  full->Version = 2;
  full->VersionApi = 1;
  full->Config = "<cfg><mail>ada@example.org</mail></cfg>";
  full->Name = "M\xC3\xBCnchen";
  configs->Add(full);
  auto* bare = new CJShareConfig();
  bare->Plugin = "olc";
  bare->Version = 1;
  bare->VersionApi = 1;
  configs->Add(bare);

  auto* stream = new CStreamMemory();
  ASSERT_TRUE(CCloud::SaveShareConfig(configs, stream));
  const std::string text = StreamText(stream);
  EXPECT_EQ(text, "{\n"
                  "    \"_embedded\": {\n"
                  "        \"" + Rel() + "\": [\n"
                  "            {\n"
                  "                \"updated_at\": \"2026-12-12T06:00:00\",\n"
                  "                \"created_at\": \"2026-12-11T12:00:00\",\n"
                  "                \"plugin\": \"xcontest\",\n"
                  "                \"version\": 2,\n"
                  "                \"version_api\": 1,\n"
                  "                \"config\": \"<cfg><mail>ada@example.org</mail></cfg>\",\n"
                  "                \"name\": \"M\xC3\xBCnchen\"\n"
                  "            },\n"
                  "            {\n"
                  "                \"plugin\": \"olc\",\n"
                  "                \"version\": 1,\n"
                  "                \"version_api\": 1\n"
                  "            }\n"
                  "        ]\n"
                  "    }\n"
                  "}\n");
  configs->Release();

  stream->Seek(0, 2, nullptr);  // the reader takes the whole stream, wherever it stands
  CJsonConfigArray* loaded = CCloud::LoadShareConfigs(stream);
  stream->Release();
  ASSERT_NE(loaded, nullptr);
  ASSERT_EQ(loaded->GetSize(), 2);
  const CJShareConfig* a = At(loaded, 0);
  EXPECT_DOUBLE_EQ(a->Updated, 46368.25);
  EXPECT_DOUBLE_EQ(a->Created, 46367.5);
  EXPECT_EQ(a->Plugin, "xcontest");
  EXPECT_EQ(a->Version, 2);
  EXPECT_EQ(a->VersionApi, 1);
  EXPECT_EQ(a->Name, "M\xC3\xBCnchen");
  EXPECT_EQ(a->Username, "ada@example.org");
  const CJShareConfig* b = At(loaded, 1);
  EXPECT_EQ(b->Config, "");
  EXPECT_EQ(b->Name, "");
  EXPECT_DOUBLE_EQ(b->Created, -16384.0);
  loaded->Release();
}

TEST(ShareConfigs, WhatTheReaderTakesAndRefuses) {
  const std::string record = R"({"plugin":"olc","version":1,"version_api":1,"name":"x"})";
  const struct {
    std::string text;
    int32_t size;  // -1: refused
  } kCases[] = {
      {"[" + record + "," + record + "]", 2},                           // a bare array
      {R"({"_embedded":{")" + Rel() + R"(":[]}})", 0},                 // empty, not refused
      {"[]", 0},
      {R"([{"version":1,"version_api":1}])", -1},                      // no plugin
      {R"([{"plugin":"olc","version":"1","version_api":1}])", -1},     // a version in quotes
      {"[" + record + R"(,{"plugin":7,"version":1,"version_api":1}])", -1},
      {R"({"_embedded":{"other":[]}})", -1},
      {"{", -1},
      {"", -1},
  };
  for (const auto& c : kCases) {
    CJsonConfigArray* configs = Load(c.text);
    if (c.size < 0) {
      EXPECT_EQ(configs, nullptr) << c.text;
    } else {
      ASSERT_NE(configs, nullptr) << c.text;
      EXPECT_EQ(configs->GetSize(), c.size) << c.text;
      EXPECT_EQ(configs->TotalCount, -16384);
      configs->Release();
    }
  }
}

TEST(ShareConfigs, NamelessConfigurationsSortFirstIgnoringCase) {
  CJsonConfigArray* configs =
      Load(R"([{"plugin":"a","version":1,"version_api":1,"name":"beta"},)"
           R"({"plugin":"b","version":1,"version_api":1,"name":"Alpha"},)"
           R"({"plugin":"c","version":1,"version_api":1},)"
           R"({"plugin":"d","version":1,"version_api":1,"name":"ALPHA2"}])");
  ASSERT_NE(configs, nullptr);
  configs->DoSortByName();
  std::string order;
  for (int32_t i = 0; i < configs->GetSize(); ++i) order += At(configs, i)->Plugin.c_str();
  EXPECT_EQ(order, "cbda");
  configs->Release();
}

TEST(ShareConfigs, SettingsTextDecodes) {
  const struct {
    const char* xml;
    bool result;
    const char* user;
    const char* password;
    const char* data;  // "key=value;" of hlData
  } kCases[] = {
      {"<c><version_conf>1</version_conf><mail>ada@example.org</mail><pass>pw</pass>"
       "<settings><value key=\"glider\">LS8</value><value key=\"glider\">LS4</value><value key=\"Class\">club</value>"
       "</settings></c>",
       true, "ada@example.org", "pw", "glider=LS8;glider=LS4;Class=club;"},
      // A newer program's settings are left alone.
      {"<c><version_conf>2</version_conf><mail>a</mail><pass>p</pass><settings><value key=\"k\">v</value></settings></c>",
       false, "", "", ""},
      {"<c><mail>a</mail><pass>p</pass></c>", false, "a", "p", ""},
      {"<c><mail>a</mail", false, "", "", ""},
      {"", false, "", "", ""},
  };
  for (const auto& c : kCases) {
    auto* config = new CJShareConfig();
    config->Config = c.xml;
    EXPECT_EQ(config->LoadConfigXml(), c.result) << c.xml;
    EXPECT_EQ(config->Username, c.user) << c.xml;
    EXPECT_EQ(config->Password, c.password) << c.xml;
    std::string data;
    for (int32_t i = 0; i < config->hlData.GetSize(); ++i)
      data += std::string(config->hlData.GetKey(i).c_str()) + "=" + config->hlData.GetValueAt(i).c_str() + ";";
    EXPECT_EQ(data, c.data) << c.xml;
    config->Release();
  }

  // A settings text that does not parse still loads its record.
  CJsonConfigArray* configs = Load(R"([{"plugin":"olc","version":1,"version_api":1,"config":"<broken"}])");
  ASSERT_NE(configs, nullptr);
  EXPECT_EQ(At(configs, 0)->Config, "<broken");
  configs->Release();
}

TEST(ShareConfigs, TheRetiredServiceIsNotAsked) {
  int32_t code = 7;
  CString errors("before");
  auto* account = new CJAccount();
  EXPECT_EQ(CCloud::GetShareConfigs(account, code, errors), nullptr);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(errors, "Legacy share-config endpoint (Ridgepost cloud) retired");
  EXPECT_EQ(CCloud::GetShareConfigs(nullptr, code, errors), nullptr);
  EXPECT_EQ(errors, "Unable to read share configs");
  account->Release();
}
