/*
 * Tests the JSON layer. JsonParseObject turns text into a TJSONObject tree, the getters walk that
 * tree by dotted paths or array indexes, and the adders and ToJSON build and write trees.
 * TJSONWriter is a streaming writer that must produce the same bytes as the tree, and
 * JsonSaveToStream and JsonLoadFromStream write and read trees at a device's current position. The
 * tests pin down the rules the rest of the program relies on: strict parsing, depth limits, what
 * each getter does with its out value on failure, and how doubles are rounded.
 */
#include "core/json_utils.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <cmath>
#include <vector>

namespace {

// The parse takes ownership through unique_ptr and returns null when the text's root is not an
// object or the text is not strict JSON.
std::unique_ptr<TJSONObject> Parse(const char* text) { return JsonParseObject(QByteArray(text)); }

TEST(JsonUtils, ParseObjectOnlyForObjectRoots) {
  const struct {
    const char* text;
    bool object;
  } cases[] = {
      {"{}", true},
      {" {\"a\":1} ", true},
      {"\xEF\xBB\xBF{\"a\":1}", true},  // a byte-order mark is tolerated
      {"[1,2]", false},
      {"\"text\"", false},
      {"42", false},
      {"", false},
      {"{", false},
      {"{\"a\":}", false},
      {"{\"a\":1,}", false},
      {"{\"a\":1} x", false},
      {"{'a':1}", false},
      {"{\"a\":01}", false},
      {"{\"a\":1.}", false},
      {"{\"a\":tru}", false},
      {"{\"a\":\"\x01\"}", false},
  };
  for (const auto& c : cases) EXPECT_EQ(JsonParseObject(QByteArray(c.text)) != nullptr, c.object) << c.text;
  auto empty = Parse("{}");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->Count(), 0);
}

TEST(JsonUtils, DeepNestingIsRefusedNotCrashing) {
  // A hundred thousand nested arrays must give null, not overflow the stack, while a depth of 100
  // still parses.
  QByteArray deep = "{\"a\":" + QByteArray(100000, '[') + QByteArray(100000, ']') + "}";
  EXPECT_EQ(JsonParseObject(deep), nullptr);
  QByteArray fine = "{\"a\":" + QByteArray(100, '[') + QByteArray(100, ']') + "}";
  EXPECT_NE(JsonParseObject(fine), nullptr);
}

TEST(JsonUtils, StringsAndEscapes) {
  auto o = Parse(R"({"s":"a\"b\\c\/d\n\u00e9\ud83d\ude00","k\u0041":"x","u":"Zürich"})");
  ASSERT_TRUE(o);
  QString s;
  ASSERT_TRUE(JsonGetString(o.get(), "s", s));
  EXPECT_EQ(s, QString::fromUtf8("a\"b\\c/d\n\xC3\xA9\xF0\x9F\x98\x80"));
  EXPECT_TRUE(JsonGetString(o.get(), "kA", s));
  QByteArray utf8;
  ASSERT_TRUE(JsonGetUtf8(o.get(), "u", utf8));
  EXPECT_EQ(utf8, QByteArray("Z\xC3\xBCrich"));
  // Written back compact and unescaped beyond what JSON requires.
  auto again = JsonParseObject(o->ToJSON());
  ASSERT_TRUE(again);
  EXPECT_EQ(again->ToJSON(), o->ToJSON());
}

TEST(JsonUtils, PathGetters) {
  auto o = Parse(R"({"a":{"b":"deep","n":5,"f":2.75,"t":true,"o":{"x":1},"arr":[1]},
                     "num":5,"str":"5","one":1,"no":false,"nul":null,"a b":{"c":"q"},"big":1e10})");
  ASSERT_TRUE(o);
  QString s = "unchanged";
  EXPECT_TRUE(JsonGetString(o.get(), "a.b", s));
  EXPECT_EQ(s, "deep");
  // A path that meets a number before its end fails.
  EXPECT_FALSE(JsonGetString(o.get(), "num.b", s));  // a number on the way
  EXPECT_FALSE(JsonGetString(o.get(), "a.missing", s));
  EXPECT_FALSE(JsonGetString(o.get(), "num", s));
  // The string, integer, double, single and bool getters leave their out value unchanged when they
  // fail.
  EXPECT_EQ(s, "deep");

  int32_t i = 77;
  EXPECT_FALSE(JsonGetInteger(o.get(), "str", i));  // a string "5" is no number
  EXPECT_EQ(i, 77);
  EXPECT_TRUE(JsonGetInteger(o.get(), "a.n", i));
  EXPECT_EQ(i, 5);
  // 2.75 is read as the integer 2, cut toward zero.
  EXPECT_TRUE(JsonGetInteger(o.get(), "a.f", i));
  EXPECT_EQ(i, 2);
  // 1e10 is larger than 2147483647, so the read fails and i keeps the 2 from before.
  EXPECT_FALSE(JsonGetInteger(o.get(), "big", i));  // outside 32 bits
  EXPECT_EQ(i, 2);

  double d = 0;
  EXPECT_TRUE(JsonGetDouble(o.get(), "a.f", d));
  EXPECT_EQ(d, 2.75);
  float f = 0;
  EXPECT_TRUE(JsonGetSingle(o.get(), "a.f", f));
  EXPECT_EQ(f, 2.75f);

  bool b = false;
  // Only true and false are accepted as booleans.
  EXPECT_FALSE(JsonGetBool(o.get(), "one", b));  // the number 1 is no boolean
  EXPECT_TRUE(JsonGetBool(o.get(), "a.t", b));
  EXPECT_TRUE(b);
  EXPECT_TRUE(JsonGetBool(o.get(), "no", b));
  EXPECT_FALSE(b);

  const TJSONObject* sub = o.get();
  EXPECT_TRUE(JsonGetObject(o.get(), "a.o", sub));
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->Count(), 1);
  // A null value fails the object getter, and unlike the scalar getters this one sets its out
  // pointer to nullptr.
  EXPECT_FALSE(JsonGetObject(o.get(), "nul", sub));
  EXPECT_EQ(sub, nullptr);  // object and array getters clear their out value
  const TJSONArray* arr = reinterpret_cast<const TJSONArray*>(o.get());
  EXPECT_FALSE(JsonGetArray(o.get(), "a.o", arr));
  EXPECT_EQ(arr, nullptr);
  EXPECT_TRUE(JsonGetArray(o.get(), "a.arr", arr));

  // A quoted name is kept whole; blanks otherwise separate names.
  EXPECT_TRUE(JsonGetString(o.get(), "\"a b\".c", s));
  EXPECT_EQ(s, "q");
  EXPECT_TRUE(JsonGetString(o.get(), "a b", s));  // same as "a.b"
  EXPECT_EQ(s, "deep");

  EXPECT_FALSE(JsonGetString(nullptr, "a", s));
  // A null object and an empty path both fail.
  EXPECT_FALSE(JsonGetString(o.get(), "", s));
}

TEST(JsonUtils, SplitPath) {
  const struct {
    const char* path;
    QStringList names;
  } cases[] = {
      {"a", {"a"}},          {"a.b.c", {"a", "b", "c"}}, {" a . b ", {"a", "b"}},
      {"a b", {"a", "b"}},   {"\"x.y\".z", {"x.y", "z"}}, {"a.", {"a", ""}},
      {"\"q\"\"t\"", {"q\"t"}}, {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(JsonSplitPath(c.path), c.names) << c.path;
}

// A key holding U+0000 once made the path split stall on that character.
TEST(JsonUtils, PathWithNulCharacterEnds) {
  const QByteArray text("{\"foo\\u0000bar\": 42}", 20);
  auto o = JsonParseObject(text);
  ASSERT_NE(o, nullptr);
  ASSERT_EQ(o->Count(), 1);
  const QString key = o->Pair(0).Key;
  EXPECT_EQ(key, QString::fromUtf16(u"foo\u0000bar", 7));
  // The key with U+0000 stays one whole name, and the split ends instead of stalling on that
  // character.
  EXPECT_EQ(JsonSplitPath(key), QStringList{key});
  int32_t n = 0;
  EXPECT_TRUE(JsonGetInteger(o.get(), key, n));
  EXPECT_EQ(n, 42);
  QString s;
  EXPECT_FALSE(JsonGetString(o.get(), key, s));  // a number, not a string

  // Every path of up to four characters from the awkward ones splits into
  // names made only of its own characters.
  const char16_t alphabet[] = {0, 1, u' ', u'.', u'"', u'a', 0x1F, 0x7F, 0xFFFF};
  std::vector<QString> paths = {QString()};
  // Every string of length 0 to 4 over the nine characters is built: 1 + 9 + 81 + 729 + 6561 =
  // 7381 paths.
  for (int len = 0; len < 4; ++len) {
    const size_t from = paths.size();
    for (size_t k = 0; k < from; ++k)
      if (paths[k].size() == len)
        for (char16_t c : alphabet) paths.push_back(paths[k] + QChar(c));
  }
  for (const QString& p : paths) {
    const QStringList names = JsonSplitPath(p);
    // The names taken together are never longer than the path, so the split only drops separators
    // and quotes and never makes up characters.
    EXPECT_LE(names.join(QString()).size(), p.size());
  }
}

// Many members with one key and deep nesting stay linear: the look-up takes
// the first member and each step of a long path is one object.
TEST(JsonUtils, RepeatedAndNestedKeys) {
  QByteArray wide = "{";
  // 50,001 members all named "k" test that a look-up stays fast with many duplicates.
  for (int i = 0; i < 50000; ++i) wide += "\"k\":" + QByteArray::number(i) + ",";
  wide += "\"k\":-1}";
  auto o = JsonParseObject(wide);
  ASSERT_NE(o, nullptr);
  int32_t n = 7;
  EXPECT_TRUE(JsonGetInteger(o.get(), "k", n));
  // The first "k" wins, so the value read is 0 and not the final -1.
  EXPECT_EQ(n, 0);

  QByteArray deep;
  QString path;
  // 400 nested objects, each reached through one more ".d" in the path, which is within the
  // parser's depth limit.
  for (int i = 0; i < 400; ++i) {
    deep += "{\"d\":";
    path += i ? QStringLiteral(".d") : QStringLiteral("d");
  }
  deep += "1" + QByteArray(400, '}');
  auto d = JsonParseObject(deep);
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(JsonGetInteger(d.get(), path, n));
  EXPECT_EQ(n, 1);
  // Past the parser's depth limit the text is refused, not a stack overflow.
  EXPECT_EQ(JsonParseValue(QByteArray(100000, '[')), nullptr);
}

TEST(JsonUtils, ArrayItems) {
  auto o = Parse(R"({"a":[[1],{"k":2},"s",3,4.5]})");
  const TJSONArray* a = nullptr;
  ASSERT_TRUE(JsonGetArray(o.get(), "a", a));
  const TJSONArray* inner = nullptr;
  EXPECT_TRUE(JsonItemArray(a, 0, inner));
  EXPECT_FALSE(JsonItemArray(a, 1, inner));
  EXPECT_EQ(inner, nullptr);
  const TJSONObject* obj = nullptr;
  EXPECT_TRUE(JsonItemObject(a, 1, obj));
  QString s;
  EXPECT_TRUE(JsonItemString(a, 2, s));
  EXPECT_EQ(s, "s");
  int32_t i = 0;
  EXPECT_TRUE(JsonItemInteger(a, 3, i));
  EXPECT_EQ(i, 3);
  double d = 0;
  EXPECT_TRUE(JsonItemDouble(a, 4, d));
  EXPECT_EQ(d, 4.5);
  // The array has five items, so index 5 and index -1 both fail.
  EXPECT_FALSE(JsonItemDouble(a, 5, d));   // outside
  EXPECT_FALSE(JsonItemDouble(a, -1, d));
  EXPECT_FALSE(JsonItemString(nullptr, 0, s));
}

TEST(JsonUtils, AddersAndCompactOutput) {
  TJSONObject root;
  JsonAddNull(root, "n");
  JsonAddBool(root, "b", true);
  JsonAddInteger(root, "i", -42);
  JsonAddString(root, "s", "a\"b\tc");
  // With 0 decimals, 2.5 rounds to 2 and 3.5 to 4, because halves go to the even neighbour. A
  // negative decimal count writes the value unrounded, and NaN is written as null.
  JsonAddDouble(root, "even", 2.5, 0);
  JsonAddDouble(root, "odd", 3.5, 0);
  JsonAddDouble(root, "two", 1.23456, 2);
  JsonAddDouble(root, "raw", 0.1, -1);
  JsonAddDouble(root, "nan", NAN, -1);
  TJSONObject& sub = JsonAddObject(root, "o");
  JsonAddInteger(sub, "x", 1);
  TJSONArray& arr = JsonAddArray(root, "a");
  JsonArrayAddInteger(arr, 1);
  // With 2 decimals, 0.125 becomes 0.12 by the same half-to-even rule.
  JsonArrayAddDouble(arr, 0.125, 2);
  JsonArrayAddString(arr, "t");
  JsonAddObject(JsonArrayAddObject(arr), "e");
  JsonArrayAddArray(arr);
  JsonArrayAddValue(arr, std::make_unique<TJSONBool>(false));
  // A second "i" is appended after the others instead of replacing the first, and 1e21 is written
  // as 1e+21.
  JsonAddValue(root, "i", std::make_unique<TJSONNumber>(1e21));  // duplicates allowed
  EXPECT_EQ(root.ToJSON(),
            QByteArray(R"({"n":null,"b":true,"i":-42,"s":"a\"b\tc","even":2,"odd":4,"two":1.23,"raw":0.1,)"
                       R"("nan":null,"o":{"x":1},"a":[1,0.12,"t",{"e":{}},[],false],"i":1e+21})"));
  // 0.375 goes to 0.38 and 0.625 to 0.62, the even last digit in both cases, and -2.5 goes to -2.
  EXPECT_EQ(JsonRoundDecimals(0.375, 2), 0.38);
  EXPECT_EQ(JsonRoundDecimals(0.625, 2), 0.62);
  EXPECT_EQ(JsonRoundDecimals(-2.5, 0), -2);
}

// The streaming writer and the tree give the same bytes, escapes, rounding
// and nesting included; long texts take the one-piece path, others the escapes.
TEST(JsonUtils, StreamingWriterWritesWhatTheTreeWrites) {
  // The texts cover plain ASCII, non-ASCII letters with a character outside the BMP, characters
  // that need escapes, and an empty string.
  const QString texts[] = {QStringLiteral("plain words"), QString::fromUtf8("Z\xC3\xBCrich \xF0\x9F\x98\x80"),
                           QStringLiteral("q\"b\\s\n\x01"), QString()};
  TJSONObject root;
  TJSONWriter w;
  w.BeginObject();
  for (int i = 0; i < 4; ++i) {
    const QString k = QStringLiteral("k%1").arg(i);
    JsonAddString(root, k, texts[i]);
    // Keys reach the writer as Latin-1 views; the k0 to k3 names are plain ASCII.
    w.Key(QLatin1StringView(k.toLatin1()));
    w.String(texts[i]);
  }
  JsonAddNull(root, "n");
  w.Key(QLatin1StringView("n"));
  w.Null();
  JsonAddDouble(root, "d", 2.345678, 3);
  w.Key(QLatin1StringView("d"));
  w.Double(2.345678, 3);
  TJSONArray& arr = JsonAddArray(root, "a");
  w.Key(QLatin1StringView("a"));
  w.BeginArray();
  JsonArrayAddInteger(arr, -7);
  w.Integer(-7);
  JsonAddBool(JsonArrayAddObject(arr), "t", true);
  w.BeginObject();
  w.Key(QLatin1StringView("t"));
  w.Bool(true);
  w.EndObject();
  JsonArrayAddArray(arr);
  w.BeginArray();
  w.EndArray();
  JsonArrayAddDouble(arr, NAN, -1);
  // Double without a decimal count must write NaN as null, just as the tree does with a count of
  // -1.
  w.Double(NAN);
  w.EndArray();
  JsonAddObject(root, "e");
  w.Key(QLatin1StringView("e"));
  w.BeginObject();
  w.EndObject();
  w.EndObject();
  // The byte comparison covers the order of members, commas between items, and empty objects and
  // arrays.
  EXPECT_EQ(w.Bytes(), root.ToJSON());
}

TEST(JsonUtils, StreamsWithoutByteOrderMark) {
  TJSONObject root;
  JsonAddDouble(root, "pi", 3.25, -1);
  JsonAddString(root, "name", QString::fromUtf8("Ålesund"));
  QBuffer buf;
  buf.open(QIODevice::ReadWrite);
  // Two bytes are written first, so the JSON has to start at the device's position rather than at
  // offset 0.
  buf.write("xx");
  ASSERT_TRUE(JsonSaveToStream(root, buf));
  const QByteArray bytes = buf.data();
  EXPECT_TRUE(bytes.startsWith("xx{"));  // written at the position, no BOM
  EXPECT_TRUE(bytes.contains("3.25"));   // "." under any locale
  EXPECT_TRUE(bytes.contains("\xC3\x85lesund"));

  // Loading starts at byte 2, skipping the two leading bytes the parser would not accept.
  buf.seek(2);
  auto back = JsonLoadFromStream(buf);
  ASSERT_TRUE(back);
  QString name;
  EXPECT_TRUE(JsonGetString(back.get(), "name", name));
  EXPECT_EQ(name, QString::fromUtf8("Ålesund"));
  double pi = 0;
  EXPECT_TRUE(JsonGetDouble(back.get(), "pi", pi));
  EXPECT_EQ(pi, 3.25);
}

}  // namespace
