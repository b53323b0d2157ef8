#include "core/json_tree.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#include "cloud/cloud.h"
#include "core/json_model.h"
#include "core/streams.h"

using namespace cloud;
namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Runs every y_ and n_ case of a folder; returns the names judged wrongly.
std::string WrongVerdicts(const fs::path& folder, int* checked) {
  std::string wrong;
  *checked = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.size() < 3 || name[1] != '_' || (name[0] != 'y' && name[0] != 'n')) continue;
    const bool parsed = ParseJsonText(ReadFile(entry.path())) != nullptr;
    if (parsed != (name[0] == 'y')) wrong += name + " ";
    ++*checked;
  }
  return wrong;
}

yajl_val Member(const JsonTreePtr& tree, const char* key) { return JsonTreeFind(tree->Root(), key); }

}  // namespace

TEST(JsonParse, ConformanceCases) {
  int checked = 0;
  EXPECT_EQ(WrongVerdicts(fs::path(VOLANTIS_SOURCE_DIR) / "tests/cloud/core/data/json", &checked), "");
  EXPECT_GT(checked, 30);
  // The whole public suite, when a folder of it is given.
  if (const char* suite = std::getenv("VOLANTIS_JSON_SUITE"); suite && fs::is_directory(suite)) {
    EXPECT_EQ(WrongVerdicts(suite, &checked), "");
    EXPECT_GT(checked, 250);
  }
}

TEST(JsonParse, RefusesWhatYajlAloneWouldTake) {
  const char* const kInvalid[] = {
      "{\"a\":/*c*/1}",  // comments
      "[1]\f",           // form feed as a blank
      "[\v1]",           // vertical tab as a blank
      "[1] [2]",         // two values
      "",                // nothing
  };
  for (const char* text : kInvalid) EXPECT_EQ(ParseJsonText(text), nullptr) << text;
  EXPECT_EQ(ParseJsonText(std::string("[1]\0", 4)), nullptr);  // a NUL byte ends no text

  // Nesting is bounded, so no caller recurses without limit.
  const std::string deepest(kJsonMaxDepth, '[');
  EXPECT_NE(ParseJsonText(deepest + std::string(kJsonMaxDepth, ']')), nullptr);
  EXPECT_EQ(ParseJsonText("[" + deepest + std::string(kJsonMaxDepth + 1, ']')), nullptr);
}

TEST(JsonParse, TreeShapeAndOrder) {
  auto tree = ParseJsonText(R"({"b":[1,"x",true,false,null,{}],"a":{"k":"v"},"b":2,"":0})");
  ASSERT_NE(tree, nullptr);
  yajl_val root = tree->Root();
  ASSERT_EQ(JsonTreeObjectSize(root), 4u);
  EXPECT_EQ(JsonTreeKeyAt(root, 0), "b");  // document order
  EXPECT_EQ(JsonTreeKeyAt(root, 3), "");
  EXPECT_EQ(JsonTreeKeyAt(root, 4), "");                     // out of range
  EXPECT_EQ(JsonTreeKeyAt(JsonTreeFind(root, "b"), 0), "");  // not an object
  yajl_val array = JsonTreeFind(root, "b");                  // the first of two equal keys
  ASSERT_EQ(JsonTreeArraySize(array), 6u);
  EXPECT_TRUE(YAJL_IS_STRING(JsonTreeArrayAt(array, 1)));
  EXPECT_TRUE(YAJL_IS_TRUE(JsonTreeArrayAt(array, 2)));
  EXPECT_TRUE(YAJL_IS_FALSE(JsonTreeArrayAt(array, 3)));
  EXPECT_TRUE(YAJL_IS_NULL(JsonTreeArrayAt(array, 4)));
  EXPECT_EQ(JsonTreeObjectSize(JsonTreeArrayAt(array, 5)), 0u);
  EXPECT_EQ(JsonTreeArrayAt(array, 6), nullptr);
  EXPECT_EQ(JsonTreeArraySize(root), 0u);
  EXPECT_STREQ(YAJL_GET_STRING(JsonTreeFind(JsonTreeFind(root, "a"), "k")), "v");

  // Keys match byte for byte.
  EXPECT_EQ(JsonTreeFind(root, "B"), nullptr);
  EXPECT_EQ(JsonTreeFind(root, "b "), nullptr);
  EXPECT_EQ(JsonTreeFind(nullptr, "b"), nullptr);
  EXPECT_EQ(JsonTreeFind(array, "b"), nullptr);

  // Texts of any length, around a large one.
  const std::string large(3 << 20, 'q');
  auto big = ParseJsonText("[\"a\",\"" + large + "\",\"b\"]");
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(std::strlen(YAJL_GET_STRING(JsonTreeArrayAt(big->Root(), 1))), large.size());
  EXPECT_STREQ(YAJL_GET_STRING(JsonTreeArrayAt(big->Root(), 2)), "b");
}

TEST(JsonRead, Int64FromEveryKind) {
  struct Case {
    const char* value;
    bool readable;
    int64_t expected;
  };
  const Case kCases[] = {
      {"12.7", true, 12},
      {"-12.7", true, -12},
      {"\"42\"", true, 42},
      {"\" -7 apples\"", true, -7},
      {"\"apples\"", true, 0},
      {"1.5e3", true, 1500},                // no locale in the way
      {"1e18", true, 1000000000000000000},  // only the double is valid
      {"9223372036854775807", true, std::numeric_limits<int64_t>::max()},
      {"9223372036854775808", true, std::numeric_limits<int64_t>::max()},  // too large: saturated
      {"-1e300", true, std::numeric_limits<int64_t>::min()},
      {"1E400", true, 1},  // neither fits: the text's leading digits
      {"\"99999999999999999999\"", true, std::numeric_limits<int64_t>::max()},
      {"true", false, 0},
      {"null", false, 0},
      {"[1]", false, 0},
  };
  for (const Case& c : kCases) {
    auto tree = ParseJsonText(std::string("{\"v\":") + c.value + "}");
    ASSERT_NE(tree, nullptr) << c.value;
    int64_t out = 555;
    EXPECT_EQ(JsonTreeGetInt64(Member(tree, "v"), out), c.readable) << c.value;
    EXPECT_EQ(out, c.readable ? c.expected : 555) << c.value;
  }
  int64_t out = 1;
  EXPECT_FALSE(JsonTreeGetInt64(nullptr, out));
}

TEST(JsonRead, TypedMembersLeaveOutputsAloneWhenMissingOrMistyped) {
  auto tree = ParseJsonText(R"({"s":"text","n":3,"t":true,"f":false,"st":"true","d":"2024-01-02T12:00:00+02:00"})");
  ASSERT_NE(tree, nullptr);
  yajl_val root = tree->Root();

  CString s("keep");
  EXPECT_TRUE(JsonTreeGetString(root, "s", s));
  EXPECT_EQ(s, "text");
  s = "keep";
  EXPECT_FALSE(JsonTreeGetString(root, "n", s));
  EXPECT_FALSE(JsonTreeGetString(root, "S", s));
  EXPECT_EQ(s, "keep");

  int16_t b = 7;
  EXPECT_TRUE(JsonTreeGetBool(root, "t", b));
  EXPECT_EQ(b, 1);
  EXPECT_TRUE(JsonTreeGetBool(root, "f", b));
  EXPECT_EQ(b, 0);
  b = 7;
  EXPECT_FALSE(JsonTreeGetBool(root, "st", b));  // a text is no truth value
  EXPECT_FALSE(JsonTreeGetBool(root, "n", b));
  EXPECT_FALSE(JsonTreeGetBool(root, "none", b));
  EXPECT_EQ(b, 7);

  double d = -1.0;
  EXPECT_TRUE(JsonTreeGetDateTime(root, "d", d));
  EXPECT_DOUBLE_EQ(d, 45293.0 + 10.0 / 24.0);  // 2024-01-02 10:00 UTC
  d = -1.0;
  EXPECT_TRUE(JsonTreeGetDateTime(root, "s", d, 0));  // any text: whatever the reader makes of it
  EXPECT_FALSE(JsonTreeGetDateTime(root, "n", d));
  EXPECT_FALSE(JsonTreeGetDateTime(nullptr, "d", d));
}

TEST(JsonRead, HalLinks) {
  auto tree = ParseJsonText(R"({"_links":{
      "self":{"href":"https://svc.test/a"},
      "curies":[{"name":"flight","href":"https://svc.test/{type}"}],
      "next":{"title":"no href"},
      "up":{"href":5},
      "Self":{"href":"https://svc.test/b"}}})");
  ASSERT_NE(tree, nullptr);
  CJLinks links;
  ASSERT_TRUE(ReadHalLinks(tree->Root(), links, true));
  ASSERT_EQ(links.GetSize(), 2);
  EXPECT_EQ(links.GetAt(0)->Rel, "self");
  EXPECT_EQ(links.GetAt(0)->Link, "https://svc.test/a");
  EXPECT_EQ(links.GetAt(1)->Rel, "Self");

  // Appends unless told to clear.
  ASSERT_TRUE(ReadHalLinks(tree->Root(), links, false));
  EXPECT_EQ(links.GetSize(), 4);

  // The HAL example of the documentation: exactly one link, "self".
  auto example = ParseJsonText(R"({"_links":{"self":{"href":"/x"},"curies":[{"href":"/c"}],"next":{"name":"n"}}})");
  ASSERT_TRUE(ReadHalLinks(example->Root(), links, true));
  ASSERT_EQ(links.GetSize(), 1);
  EXPECT_EQ(links.GetAt(0)->Rel, "self");

  // Clearing happens even when there are no links to read.
  auto none = ParseJsonText(R"({"_links":[]})");
  EXPECT_FALSE(ReadHalLinks(none->Root(), links, false));
  EXPECT_EQ(links.GetSize(), 1);
  EXPECT_FALSE(ReadHalLinks(none->Root(), links, true));
  EXPECT_EQ(links.GetSize(), 0);
}

TEST(JsonRead, BaseRecord) {
  auto tree = ParseJsonText(R"({"id":"f1","created_at":"2024-01-02T00:00:00Z",
      "_links":{"self":{"href":"/f1"}}})");
  CJAccount record;
  record.Links.Add(new CJLink());  // replaced, not appended to
  ASSERT_TRUE(ReadJsonBaseRecord(tree->Root(), record));
  EXPECT_EQ(record.Id, "f1");
  EXPECT_DOUBLE_EQ(record.Created, 45293.0);
  EXPECT_EQ(record.Updated, kJsonNoDate);  // optional
  ASSERT_EQ(record.Links.GetSize(), 1);

  CJAccount untouched;
  auto noDate = ParseJsonText(R"({"id":"f1"})");
  EXPECT_FALSE(ReadJsonBaseRecord(noDate->Root(), untouched));
  auto numericId = ParseJsonText(R"({"id":1,"created_at":"2024-01-02"})");
  EXPECT_FALSE(ReadJsonBaseRecord(numericId->Root(), untouched));
  EXPECT_TRUE(untouched.Id.IsNull());
}

TEST(JsonParse, FromStreams) {
  // A memory stream is parsed from its position on and left at its end.
  CStreamMemory* memory = new CStreamMemory();
  const std::string text = "garbage{\"a\":[1,2]}";
  memory->Write(text.data(), static_cast<int32_t>(text.size()), nullptr);
  memory->Seek(7, 0, nullptr);
  auto tree = ParseJsonStream(memory);
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(JsonTreeArraySize(JsonTreeFind(tree->Root(), "a")), 2u);
  EXPECT_EQ(memory->Position(), static_cast<int32_t>(text.size()));
  memory->Seek(0, 0, nullptr);
  EXPECT_EQ(ParseJsonStream(memory), nullptr);  // the garbage too
  memory->Release();

  // A file stream is read in pieces: a document larger than one piece,
  // with a string across the piece boundary.
  const fs::path path = fs::temp_directory_path() / ("volantis_json_" + std::to_string(::getpid()) + ".json");
  std::string big = "[";
  for (int i = 0; i < 20000; ++i) big += (i ? ",\"" : "\"") + std::string(9, static_cast<char>('a' + i % 26)) + "\"";
  big += "]";
  std::ofstream(path, std::ios::binary) << big;
  auto* file = new CStreamFileR(path.c_str());
  auto fromFile = ParseJsonStream(file);
  ASSERT_NE(fromFile, nullptr);
  EXPECT_EQ(JsonTreeArraySize(fromFile->Root()), 20000u);
  EXPECT_STREQ(YAJL_GET_STRING(JsonTreeArrayAt(fromFile->Root(), 19999)), "fffffffff");
  file->Release();
  fs::remove(path);

  EXPECT_EQ(ParseJsonStream(nullptr), nullptr);
  auto* closed = new CStreamFile();
  EXPECT_EQ(ParseJsonStream(closed), nullptr);
  closed->Release();
}

TEST(JsonWrite, NoValueIsLeftOut) {
  CJsonGen gen;
  ASSERT_EQ(yajl_gen_map_open(gen), yajl_gen_status_ok);
  EXPECT_TRUE(JsonGenKeyString(gen, "unset", CString::Null()));
  EXPECT_TRUE(JsonGenKeyString(gen, "empty", CString("")));
  EXPECT_TRUE(JsonGenKeyString(gen, "text", CString("a\"b")));
  EXPECT_TRUE(JsonGenKeyInt(gen, "none", kJsonNoValue));
  EXPECT_TRUE(JsonGenKeyInt(gen, "n", -16383));
  EXPECT_TRUE(JsonGenKeyInt(gen, "big", 9007199254740993));
  EXPECT_TRUE(JsonGenKeyDateTime(gen, "nodate", kJsonNoDate));
  EXPECT_TRUE(JsonGenKeyDateTime(gen, "noon", 0.5));
  EXPECT_TRUE(JsonGenKeyDateTime(gen, "day", 45293.75));
  ASSERT_EQ(yajl_gen_map_close(gen), yajl_gen_status_ok);
  EXPECT_EQ(gen.Text(), R"({"empty":"","text":"a\"b","n":-16383,"big":9007199254740993,"noon":"T12:00:00",)"
                        R"("day":"2024-01-02T18:00:00"})");
}

TEST(JsonWrite, RecordsAndRefusals) {
  // A record made and filled through the exports, as the program does.
  HostObj handle = Host_new_CJAccount();
  auto& account = *static_cast<CJAccount*>(static_cast<CNRef*>(handle));
  CJsonGen gen;
  yajl_gen_map_open(gen);
  EXPECT_TRUE(WriteJsonBaseRecord(gen, account));  // nothing set: nothing written
  EXPECT_TRUE(JsonGenKeyString(gen, "email", account.Email));
  Host_CJsonBase_Id_set(handle, "");
  Host_CJAccount_Email_set(handle, nullptr);  // set, to the empty text
  account.Created = 1.0;
  EXPECT_TRUE(WriteJsonBaseRecord(gen, account));
  EXPECT_TRUE(JsonGenKeyString(gen, "email", account.Email));
  yajl_gen_map_close(gen);
  EXPECT_EQ(gen.Text(), R"({"id":"","created_at":"1899-12-31T00:00:00","email":""})");
  Host_delete_CJAccount(handle);

  // A generator in an error state refuses; the writers say so.
  CJsonGen done;
  yajl_gen_integer(done, 1);  // a complete document: nothing may follow
  EXPECT_FALSE(JsonGenString(done, CString("x")));
  EXPECT_FALSE(JsonGenKeyInt(done, "k", 1));
  EXPECT_TRUE(JsonGenKeyInt(done, "k", kJsonNoValue));  // nothing to write
}
