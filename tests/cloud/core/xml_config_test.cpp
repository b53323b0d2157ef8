#include "core/xml_config.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>

#include "core/streams.h"
#include "storage_test_util.h"

using namespace cloud;
using storage_test::Ref;

namespace {

std::string Compact(CXmlCfg& cfg) {
  Ref<CStreamMemory> s(new CStreamMemory());
  EXPECT_TRUE(cfg.Save(s.get(), true));
  void* p = nullptr;
  int32_t n = 0;
  s->GetContentPtr(&p, &n);
  return std::string(static_cast<const char*>(p), static_cast<size_t>(n));
}

bool LoadText(CXmlCfg& cfg, const std::string& text) {
  Ref<CStreamMemory> s(new CStreamMemory());
  s->Write(text.data(), static_cast<int32_t>(text.size()), nullptr);
  return cfg.Load(s.get());
}

// Switches the numeric locale to one with a decimal comma for a scope, when
// the system has one.
class CommaLocale {
 public:
  CommaLocale() : FOld(std::setlocale(LC_NUMERIC, nullptr)) { std::setlocale(LC_NUMERIC, "de_DE.UTF-8"); }
  ~CommaLocale() { std::setlocale(LC_NUMERIC, FOld.c_str()); }

 private:
  std::string FOld;
};

}  // namespace

TEST(XmlConfig, NumberFormsAreExactAndIgnoreTheLocale) {
  CommaLocale comma;
  struct Case {
    const char* name;
    void (*set)(CXmlCfg&);
    const char* text;
  };
  const Case cases[] = {
      {"0.1", [](CXmlCfg& c) { c.SetDouble(0.1); }, "0.10000000000000001"},
      {"smallest normal", [](CXmlCfg& c) { c.SetDouble(-2.2250738585072014e-308); }, "-2.2250738585072014e-308"},
      {"1.5", [](CXmlCfg& c) { c.SetDouble(1.5); }, "1.5"},
      {"1e21", [](CXmlCfg& c) { c.SetDouble(1e21); }, "1e+21"},
      {"bool", [](CXmlCfg& c) { c.SetBool(static_cast<bool>(7)); }, "1"},
      {"uint", [](CXmlCfg& c) { c.SetUInt(4294967295u); }, "4294967295"},
      {"int", [](CXmlCfg& c) { c.SetInt(-2147483647 - 1); }, "-2147483648"},
  };
  for (const Case& c : cases) {
    CXmlCfg cfg;
    cfg.New("r");
    c.set(cfg);
    EXPECT_EQ(Compact(cfg), std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><r>") + c.text + "</r>") << c.name;
  }
  CXmlCfg text;
  text.New("r");
  text.SetDouble(0.1);
  double back = 0;
  text.GetDouble(back);
  EXPECT_EQ(back, 0.1);

  CXmlCfg attr;
  attr.New("r");
  attr.SetAttrDouble("d", 0.1);
  double d = 0;
  attr.GetAttrDouble("d", d);
  EXPECT_EQ(d, 0.1);
  EXPECT_EQ(Compact(attr), "<?xml version=\"1.0\" encoding=\"UTF-8\"?><r d=\"0.10000000000000001\"/>");
}

TEST(XmlConfig, ParsersFollowScanfForms) {
  int32_t i = 99;
  uint32_t u = 99;
  double d = 99;
  bool b = false;
  EXPECT_TRUE(ParseCfgInt(" 42", i) && i == 42);
  EXPECT_TRUE(ParseCfgInt("+7x", i) && i == 7);
  EXPECT_TRUE(ParseCfgInt("-12abc", i) && i == -12);
  EXPECT_FALSE(ParseCfgInt("abc", i));
  EXPECT_FALSE(ParseCfgInt("99999999999", i));
  EXPECT_EQ(i, -12);
  EXPECT_TRUE(ParseCfgUInt("-1", u) && u == 4294967295u);
  EXPECT_FALSE(ParseCfgUInt("- 1", u));
  EXPECT_TRUE(ParseCfgDouble("\t1.5e3", d) && d == 1500.0);
  EXPECT_TRUE(ParseCfgDouble("1,5", d) && d == 1.0);
  EXPECT_FALSE(ParseCfgDouble("x1", d));
  EXPECT_TRUE(ParseCfgBool("TRUE", b) && b);
  EXPECT_TRUE(ParseCfgBool("false", b) && !b);
  EXPECT_TRUE(ParseCfgBool("2", b) && b);
  EXPECT_FALSE(ParseCfgBool("yes", b));
}

TEST(XmlConfig, GettersKeepTheCallersValueWhenNothingParses) {
  CXmlCfg cfg;
  int32_t i = 5;
  CString s("keep");
  cfg.GetInt(i);  // no document at all
  cfg.GetString(s);
  EXPECT_EQ(i, 5);
  EXPECT_STREQ(s.c_str(), "keep");
  EXPECT_STREQ(cfg.GetName().c_str(), "");

  ASSERT_TRUE(LoadText(cfg, "<r a=\"x\"><n>abc</n><e/><two>1</two></r>"));
  cfg.GetAttrInt("a", i);
  cfg.GetAttrInt("missing", i);
  EXPECT_EQ(i, 5);
  ASSERT_TRUE(cfg.EnterChild("n"));
  cfg.GetInt(i);
  EXPECT_EQ(i, 5);
  cfg.Leave();
  ASSERT_TRUE(cfg.EnterChild("e"));
  cfg.GetString(s);
  EXPECT_STREQ(s.c_str(), "keep");
  cfg.Leave();

  // Two text nodes on one element: the first is read.
  ASSERT_TRUE(cfg.EnterChild("two"));
  cfg.SetInt(2);
  cfg.GetInt(i);
  EXPECT_EQ(i, 1);
  cfg.Leave();
  EXPECT_NE(Compact(cfg).find("<two>12</two>"), std::string::npos);

  EXPECT_FALSE(LoadText(cfg, "<r><unclosed></r>"));
  EXPECT_STREQ(cfg.GetName().c_str(), "");
  EXPECT_FALSE(cfg.Load(nullptr));
}

TEST(XmlConfig, CursorStack) {
  CXmlCfg cfg;
  ASSERT_TRUE(LoadText(cfg, "<root><a/><b>1</b><a>2</a><c/></root>"));
  EXPECT_STREQ(cfg.GetName().c_str(), "root");

  // Leave with an empty stack keeps the cursor.
  cfg.Leave();
  EXPECT_STREQ(cfg.GetName().c_str(), "root");
  // EnterChild of a missing name changes nothing.
  EXPECT_FALSE(cfg.EnterChild("zz"));
  EXPECT_EQ(cfg.StackDepth(), 0);

  // FirstChild / NextSibling loops, by name and over any name.
  std::string named, any;
  for (bool f = cfg.FirstChild("a"); f; f = cfg.NextSibling("a")) named += cfg.GetName().c_str();
  cfg.Leave();
  for (bool f = cfg.FirstChild(""); f; f = cfg.NextSibling("")) any += cfg.GetName().c_str();
  cfg.Leave();
  EXPECT_EQ(named, "aa");
  EXPECT_EQ(any, "abac");
  EXPECT_STREQ(cfg.GetName().c_str(), "root");

  // FirstChild of an element without children: false, and Leave comes back.
  ASSERT_TRUE(cfg.EnterChild("c"));
  EXPECT_FALSE(cfg.FirstChild(""));
  EXPECT_STREQ(cfg.GetName().c_str(), "");
  cfg.Leave();
  EXPECT_STREQ(cfg.GetName().c_str(), "c");
  cfg.Leave();

  cfg.RemoveChild("a");
  EXPECT_EQ(Compact(cfg), "<root><b>1</b><a>2</a><c/></root>");
}

TEST(XmlConfig, SaveThenLoadRoundTrips) {
  CXmlCfg out;
  out.New("settings");
  out.AddChild("grid");
  out.SetAttrString("name", "Ä & <b> \"q\"");
  out.SetAttrInt("rows", -3);
  out.SetAttrUInt("cols", 4000000000u);
  out.SetAttrBool("on", true);
  out.SetAttrDouble("step", 1.0 / 3.0);
  out.AddChild("text");
  out.SetString("line one\nline two <&>");
  out.Leave();
  out.AddChild("value");
  out.SetDouble(-0.0001);
  out.Leave();
  out.Leave();
  out.AddChild("grid");
  out.Leave();

  for (bool compact : {false, true}) {
    Ref<CStreamMemory> s(new CStreamMemory());
    ASSERT_TRUE(out.Save(s.get(), compact));
    CXmlCfg in;
    ASSERT_TRUE(in.Load(s.get())) << compact;
    ASSERT_TRUE(in.EnterChild("grid"));
    CString name;
    int32_t rows = 0;
    uint32_t cols = 0;
    bool on = false;
    double step = 0, value = 0;
    CString text;
    in.GetAttrString("name", name);
    in.GetAttrInt("rows", rows);
    in.GetAttrUInt("cols", cols);
    in.GetAttrBool("on", on);
    in.GetAttrDouble("step", step);
    ASSERT_TRUE(in.EnterChild("text"));
    in.GetString(text);
    in.Leave();
    ASSERT_TRUE(in.EnterChild("value"));
    in.GetDouble(value);
    in.Leave();
    EXPECT_STREQ(name.c_str(), "Ä & <b> \"q\"");
    EXPECT_EQ(rows, -3);
    EXPECT_EQ(cols, 4000000000u);
    EXPECT_TRUE(on);
    EXPECT_EQ(step, 1.0 / 3.0);
    EXPECT_STREQ(text.c_str(), "line one\nline two <&>");
    EXPECT_EQ(value, -0.0001);
    EXPECT_TRUE(in.NextSibling("grid"));
    EXPECT_FALSE(in.NextSibling("grid"));
  }
}
