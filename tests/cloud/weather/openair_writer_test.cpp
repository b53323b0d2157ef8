// The OpenAir writer: the golden text of a fixture, its number formats and
// class mapping, and what it answers for items without points and failed
// writes.
#include "weather/openair_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "qzb_test_util.h"
#include "weather/airspace_container.h"

using namespace cloud;
using qzbtest::Content;
using qzbtest::FixtureBytes;
using qzbtest::StreamOf;

namespace {

constexpr double kDeg = 3.14159265358979323846 / 180.0;
constexpr double kArcSecond = kDeg / 3600.0;

// A memory stream that refuses every write once it holds `room` bytes.
class CFullStream : public CStreamMemory {
 public:
  explicit CFullStream(int32_t room) : FRoom(room) {}
  int32_t Write(const void* bytes, int32_t count, int32_t* written) override {
    if (written) *written = 0;
    if (Size() + count > FRoom) return kStreamIoError;
    return CStreamMemory::Write(bytes, count, written);
  }

 private:
  int32_t FRoom;
};

CAirspaceItem* Square(const char* name) {
  auto* item = new CAirspaceItem();
  item->Name = name;
  item->Outline = {{0.1, 0.8}, {0.1001, 0.8}, {0.1001, 0.8001}};
  item->PointCount = 3;
  return item;
}

}  // namespace

TEST(OpenAirWriter, WritesTheGoldenTextOfAFixture) {
  CHeldRef<CAirspaceContainer> container(new CAirspaceContainer());
  int32_t error = 0;
  ASSERT_TRUE(container->ReadQzb(StreamOf(FixtureBytes("openair.qzb")).Get(), &error));
  CHeldRef<CStreamMemory> out(new CStreamMemory());
  EXPECT_TRUE(container->WriteOpenAir(out.Get()));
  EXPECT_EQ(Content(*out.Get()), FixtureBytes("openair.txt"));
}

TEST(OpenAirWriter, ClassAndTypeLines) {
  struct Case {
    int32_t letter, type;
    const char* ac;
    const char* ay;
  } const kCases[] = {
      {4, 2, "D", "CTR"}, {1, 4, "A", "P"}, {3, 7, "C", "TMA"}, {0, 19, "FIR", "FIR"},
      {0, 15, "UNKNOWN", ""}, {7, 42, "G", "VFRSEC"}, {0, 43, "UNKNOWN", ""}, {0, -1, "UNKNOWN", ""},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(OpenAirClassText(c.letter, c.type), c.ac) << c.type;
    EXPECT_EQ(OpenAirTypeText(c.type), c.ay) << c.type;
  }
}

TEST(OpenAirWriter, LimitAndPointFormats) {
  struct Limit {
    int32_t kind;
    double m;
    const char* text;
  } const kLimits[] = {
      {1, 0, "AH GND"},           {1, 1000, "AH 3281ft AGL"}, {3, 1524, "AH 5000ft STD"},
      {2, 2000, "AH 6562ft MSL"}, {4, 0, "AH UNL"},           {5, 100, "AH NOTAM"},
      {0, 1000, ""},              {6, 1000, ""},
  };
  for (const Limit& l : kLimits) EXPECT_EQ(FormatOpenAirLimit("AH", l.kind, l.m), l.text) << l.kind << " " << l.m;

  struct Point {
    double lonRad, latRad;
    const char* text;
  } const kPoints[] = {
      {7.25 * kDeg, 45.5 * kDeg, "45:30:00 N 007:15:00 E"},
      {0, -0.5 * kArcSecond, "00:00:01 S 000:00:00 E"},  // half a second rounds away from zero
      {-0.4 * kArcSecond, 0.4 * kArcSecond, "00:00:00 N 000:00:00 E"},
      {-179.999 * kDeg, -89.5 * kDeg, "89:30:00 S 179:59:56 W"},
      {(1 + 59.0 / 60 + 59.6 / 3600) * kDeg, 0, "00:00:00 N 002:00:00 E"},
      // Off the globe (a damaged file): at its edge, never undefined.
      {190 * kDeg, 1e300, "90:00:00 N 170:00:00 W"},
      {std::nan(""), -1e300, "90:00:00 S 000:00:00 E"},
      {-540 * kDeg, std::nan(""), "00:00:00 N 180:00:00 W"},
  };
  for (const Point& p : kPoints) EXPECT_EQ(FormatOpenAirPoint(p.lonRad, p.latRad), p.text);
}

TEST(OpenAirWriter, HeaderLinesOfOneItem) {
  CHeldRef<CAirspaceItem> item(Square("  Blank ends  "));
  item->LetterClass = 0;
  item->TypeCode = 19;
  item->LowerKind = kLimitNone;
  item->UpperKind = kLimitStd;
  item->UpperHeight = 1524;
  item->Frequency = 123450;
  item->SecondText = "\xE2\x82\xAC";  // "€"
  CHeldRef<CStreamMemory> out(new CStreamMemory());
  {
    CTextStream text(out.Get());
    EXPECT_TRUE(WriteOpenAirRecord(item.Get(), &text));
  }
  EXPECT_EQ(Content(*out.Get()), "AC FIR\r\nAN Blank ends\r\nAH 5000ft STD\r\nAF 123.450\r\nAG \x80\r\n");

  item->Name = "   ";
  item->Frequency = 0;
  item->SecondText = "";
  CHeldRef<CStreamMemory> out2(new CStreamMemory());
  {
    CTextStream text(out2.Get());
    WriteOpenAirRecord(item.Get(), &text);
  }
  EXPECT_EQ(Content(*out2.Get()), "AC FIR\r\nAH 5000ft STD\r\n") << "no AN, AF or AG";
}

TEST(OpenAirWriter, OutlinesAreClosedWhenOpen) {
  CHeldRef<CAirspaceItem> open(Square("Open"));
  CHeldRef<CAirspaceItem> closed(Square("Closed"));
  closed->Outline.push_back(closed->Outline.front());
  CHeldRef<CStreamMemory> a(new CStreamMemory()), b(new CStreamMemory());
  {
    CTextStream text(a.Get());
    EXPECT_TRUE(WriteOpenAirOutline(open.Get(), &text));
  }
  {
    CTextStream text(b.Get());
    EXPECT_TRUE(WriteOpenAirOutline(closed.Get(), &text));
  }
  const std::string first = "DP " + std::string(FormatOpenAirPoint(0.1, 0.8).c_str()) + "\r\n";
  const std::string openText = Content(*a.Get());
  EXPECT_EQ(openText.substr(openText.size() - first.size()), first);
  EXPECT_EQ(Content(*b.Get()), openText) << "a closed outline is not closed again";
}

// An item without points is written with its header lines and makes the
// answer false; the items after it are still written.
TEST(OpenAirWriter, AnItemWithoutPointsMakesTheAnswerFalse) {
  CHeldRef<CAirspaceContainer> container(new CAirspaceContainer());
  container->Add(Square("First"));
  auto* empty = new CAirspaceItem();
  empty->Name = "Empty";
  container->Add(empty);
  container->Add(Square("Third"));
  CHeldRef<CStreamMemory> out(new CStreamMemory());
  EXPECT_FALSE(container->WriteOpenAir(out.Get()));
  const std::string text = Content(*out.Get());
  for (const char* name : {"AN First\r\n", "AN Empty\r\nAC", "AN Third\r\nDP "})
    EXPECT_NE(text.find(name), std::string::npos) << name;
  EXPECT_FALSE(container->WriteOpenAir(nullptr));
}

// A full output (disk or memory) is a failure, never a success.
TEST(OpenAirWriter, AFailedWriteIsAFailure) {
  CHeldRef<CAirspaceContainer> container(new CAirspaceContainer());
  ASSERT_TRUE(container->ReadQzb(StreamOf(FixtureBytes("openair.qzb")).Get(), nullptr));
  const std::string golden = FixtureBytes("openair.txt");
  for (int32_t room : {0, 5, 100, static_cast<int32_t>(golden.size()) - 1}) {
    CHeldRef<CFullStream> out(new CFullStream(room));
    EXPECT_FALSE(container->WriteOpenAir(out.Get())) << room;
    EXPECT_LE(Content(*out.Get()).size(), static_cast<size_t>(room));
  }
  CHeldRef<CFullStream> roomy(new CFullStream(static_cast<int32_t>(golden.size())));
  EXPECT_TRUE(container->WriteOpenAir(roomy.Get()));
}
