#include "core/text_lines.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "storage_test_util.h"

using namespace cloud;
using storage_test::Ref;
using storage_test::TempDir;

namespace {

CStreamMemory* Memory(const std::string& bytes) {
  auto* s = new CStreamMemory();
  s->Write(bytes.data(), static_cast<int32_t>(bytes.size()), nullptr);
  s->Seek(0, 0, nullptr);
  return s;
}

std::string Content(CStreamMemory* s) {
  void* p = nullptr;
  int32_t n = 0;
  s->GetContentPtr(&p, &n);
  return std::string(static_cast<const char*>(p), static_cast<size_t>(n));
}

// Every line until the reader reports the end.
std::vector<std::string> ReadAll(CTextStream& reader) {
  std::vector<std::string> lines;
  CString line;
  for (int guard = 0; guard < 100 && reader.ReadLine(line); ++guard) lines.emplace_back(line.c_str());
  return lines;
}

std::vector<std::string> ReadAll(const std::string& bytes, uint32_t flags = 0) {
  Ref<CStreamMemory> s(Memory(bytes));
  CTextStream reader(s.get(), flags);
  return ReadAll(reader);
}

using Lines = std::vector<std::string>;

}  // namespace

// Written by the writer, detected and read back by a reader that knows nothing.
TEST(TextLines, RoundTripOverEncodingsAndLineEnds) {
  struct Encoding {
    const char* name;
    uint32_t flags;
    std::string start;  // the first bytes of the text
  };
  const Encoding encodings[] = {
      {"8-bit", kText8Bit, "fi"},
      {"UTF-8 mark", kText8Bit | kTextBom | kTextUtf8Bom, "\xEF\xBB\xBF" "fi"},
      {"UTF-16LE mark", kTextUtf16 | kTextBom, std::string("\xFF\xFE" "f\0", 4)},
      {"UTF-16BE mark", kTextUtf16 | kTextBom | kTextBigEndian, std::string("\xFE\xFF\0f", 4)},
      {"UTF-16LE", kTextUtf16, std::string("f\0i\0", 4)},
  };
  struct LineEnd {
    const char* name;
    uint32_t flags;
  };
  const LineEnd ends[] = {{"CR", kTextLineCR}, {"LF", kTextLineLF}, {"CR LF", kTextLineCR | kTextLineLF}};
  const Lines lines = {"first line", "zweite Zeile: \xC3\xA4\xC3\xB6\xC3\xBC \xE2\x82\xAC", "", "last \xF0\x9D\x84\x9E"};

  for (const Encoding& e : encodings) {
    for (const LineEnd& end : ends) {
      SCOPED_TRACE(std::string(e.name) + " / " + end.name);
      Ref<CStreamMemory> stream(new CStreamMemory());
      {
        CTextStream writer(stream.get(), e.flags | end.flags);
        ASSERT_TRUE(writer.BeginWrite());
        for (const std::string& l : lines) ASSERT_TRUE(writer.WriteLine(l.c_str()));
      }
      const std::string bytes = Content(stream.get());
      EXPECT_EQ(bytes.substr(0, e.start.size()), e.start);

      stream->Seek(0, 0, nullptr);
      CTextStream reader(stream.get());
      reader.DetectLineEnd();
      EXPECT_EQ(reader.GetFlags(), e.flags | end.flags);
      EXPECT_EQ(ReadAll(reader), lines);
    }
  }
}

TEST(TextLines, DetectEncodingFromTheFirstBytes) {
  struct Case {
    std::string bytes;
    uint32_t flags;
  };
  const Case cases[] = {
      {"", kText8Bit},
      {"a", kText8Bit},
      {"\xFF\xFE", kTextUtf16 | kTextBom},
      {"\xFE\xFF", kTextUtf16 | kTextBom | kTextBigEndian},
      {"\xEF\xBB\xBF", kText8Bit | kTextBom | kTextUtf8Bom},
      {std::string("a\0b\0c\0", 6), kTextUtf16},
      {std::string("\0a\0b\0c", 6), kTextUtf16 | kTextBigEndian},
      {std::string("a\0b\0c", 5), kText8Bit},  // too short to tell
      {std::string("a\0b\0\0\0", 6), kText8Bit},
  };
  for (const Case& c : cases) {
    Ref<CStreamMemory> s(Memory(c.bytes));
    s->Seek(static_cast<int32_t>(c.bytes.size() / 2), 0, nullptr);
    CTextStream reader(s.get());
    EXPECT_EQ(reader.DetectEncoding(), c.flags) << testing::PrintToString(c.bytes);
    int32_t position = -1;
    s->Seek(0, 1, &position);
    EXPECT_EQ(position, static_cast<int32_t>(c.bytes.size() / 2)) << "position kept";
  }
}

// A CR ends a line unless LF ends lines (then CR is dropped); an LF ends a
// line when LF ends lines and is dropped otherwise.
TEST(TextLines, LineEndRulesAndRepairs) {
  struct Case {
    const char* name;
    std::string bytes;
    Lines lines;
  };
  const Case cases[] = {
      {"Latin-1 e-acute", "caf\xE9\r\nok\r\n", {"caf\xC3\xA9", "ok"}},
      {"valid UTF-8 kept", "caf\xC3\xA9\n", {"caf\xC3\xA9"}},
      {"CR lines drop LF", "a\rb\nc\r", {"a", "bc"}},
      {"LF lines drop CR", "a\nb\rc\n", {"a", "bc"}},
      {"last line without end", "a\nb", {"a", "b"}},
      {"no line end at all", "abc", {"abc"}},
      {"empty text", "", {}},
      {"empty lines", "\n\nx\n", {"", "", "x"}},
      {"UTF-16LE CR LF", std::string("\xFF\xFE" "a\0\r\0\n\0b\0", 10), {"a", "b"}},
      {"UTF-16BE CR LF", std::string("\xFE\xFF\0a\0\r\0\n\0b", 10), {"a", "b"}},
      {"UTF-16 odd last byte", std::string("\xFF\xFE" "a\0b", 5), {"a"}},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadAll(c.bytes), c.lines) << c.name;

  Ref<CStreamMemory> s(Memory("a\tb\x01" "c\r\n"));
  CTextStream reader(s.get());
  reader.SetSkipControlChars(true);
  EXPECT_EQ(ReadAll(reader), Lines{"abc"});
}

TEST(TextLines, BytesConsumedAndEnd) {
  Ref<CStreamMemory> s(Memory(std::string("\xFF\xFE" "a\0b\0\r\0\n\0c\0", 12)));
  CTextStream reader(s.get());
  CString line;
  int32_t consumed = -1;
  ASSERT_TRUE(reader.ReadLine(line, &consumed));
  EXPECT_STREQ(line.c_str(), "ab");
  EXPECT_EQ(consumed, 8);
  ASSERT_TRUE(reader.ReadLine(line, &consumed));
  EXPECT_STREQ(line.c_str(), "c");
  EXPECT_EQ(consumed, 2);
  EXPECT_FALSE(reader.ReadLine(line, &consumed));
  EXPECT_STREQ(line.c_str(), "");
  EXPECT_EQ(consumed, 0);

  CTextStream none(nullptr);
  EXPECT_FALSE(none.ReadLine(line));
  EXPECT_FALSE(none.WriteLine("x"));
}

TEST(TextLines, WriterDefaultsAndMarkOnlyAtStart) {
  Ref<CStreamMemory> s(new CStreamMemory());
  {
    CTextStream writer(s.get());
    ASSERT_TRUE(writer.WriteLine("a"));  // 8-bit, CR LF
    EXPECT_EQ(writer.GetFlags(), kText8Bit | kTextLineCR | kTextLineLF);
  }
  {
    CTextStream writer(s.get(), kTextUtf16 | kTextBom | kTextLineLF);
    ASSERT_TRUE(writer.WriteLine("b"));  // not at the start: no mark
  }
  EXPECT_EQ(Content(s.get()), std::string("a\r\nb\0\n\0", 7));
}

TEST(FilePaths, PartsOfPaths) {
  struct Case {
    const char* path;
    const char* filePath;
    const char* dir;
    const char* name;
  };
  const Case cases[] = {
      {"/data/x/f.igc", "/data/x/", "/data/x", "f.igc"},
      {"c:\\x\\f.igc", "c:\\x\\", "c:\\x", "f.igc"},
      {"c:x.igc", "c:", "c:", "x.igc"},
      {"c:\\f.igc", "c:\\", "c:\\", "f.igc"},
      {"/f.igc", "/", "/", "f.igc"},
      {"f.igc", "", "", "f.igc"},
      {"12:30.igc", "", "", "12:30.igc"},  // a colon inside a Linux name is no drive
      {"dir/", "dir/", "dir", ""},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(ExtractFilePath(c.path).c_str(), c.filePath) << c.path;
    EXPECT_STREQ(ExtractFileDir(c.path).c_str(), c.dir) << c.path;
    EXPECT_STREQ(ExtractFileName(c.path).c_str(), c.name) << c.path;
  }
  struct Ext {
    const char* path;
    const char* ext;
    const char* result;
  };
  const Ext exts[] = {
      {"a.b\\c", ".zip", "a.b\\c.zip"},
      {"c:\\x\\f.igc", ".zip", "c:\\x\\f.zip"},
      {"/x.y/f", ".igc", "/x.y/f.igc"},
      {"/x/f.tar.gz", "", "/x/f.tar"},
  };
  for (const Ext& e : exts) EXPECT_STREQ(ChangeFileExt(e.path, e.ext).c_str(), e.result) << e.path;
}

TEST(FilePaths, ExistsAndRemove) {
  TempDir dir;
  const std::string file = dir.File("ro.txt");
  storage_test::WriteFile(file, "x");
  ::chmod(file.c_str(), 0444);
  EXPECT_TRUE(FileExists(file.c_str()));
  EXPECT_FALSE(FileExists(dir.Path().c_str()));
  EXPECT_FALSE(FileExists(""));
  EXPECT_FALSE(FileExists(dir.File("missing").c_str()));
  EXPECT_TRUE(RemoveFile(file.c_str()));
  EXPECT_FALSE(FileExists(file.c_str()));
  EXPECT_FALSE(RemoveFile(file.c_str()));
  EXPECT_FALSE(RemoveFile(""));
}
