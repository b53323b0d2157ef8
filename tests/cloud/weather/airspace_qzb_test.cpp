// The library's .qzb reader over the shared fixtures of tests/data/qzb.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "qzb_test_util.h"
#include "weather/airspace_container.h"

using namespace cloud;
using qzbtest::FixtureBytes;
using qzbtest::StreamOf;

namespace {

constexpr double kDeg = 3.14159265358979323846 / 180.0;

struct Read {
  CHeldRef<CAirspaceContainer> container{new CAirspaceContainer()};
  int16_t ok = 0;
  int32_t error = 12345;  // untouched unless the reader reports one
};

Read ReadBytes(const std::string& bytes) {
  Read r;
  auto stream = StreamOf(bytes);
  r.ok = r.container->ReadQzb(stream.Get(), &r.error);
  return r;
}

CHeldRef<CAirspaceItem> Item(CAirspaceContainer& c, int32_t i) {
  CHeldRef<CAirspaceItem> item(c.GetAddRef(i));
  if (item) item->Load();
  return item;
}

void PutLe32(std::string& bytes, size_t at, int32_t v) {
  for (int k = 0; k < 4; ++k) bytes[at + k] = static_cast<char>((static_cast<uint32_t>(v) >> (8 * k)) & 0xFF);
}

}  // namespace

TEST(QzbReader, EdgeCasesWithFiveAndSevenBytePointRecords) {
  for (const char* file : {"cases.qzb", "cases7.qzb"}) {
    SCOPED_TRACE(file);
    Read r = ReadBytes(FixtureBytes(file));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.error, 12345);
    // The item whose records start with its name has no points: dropped.
    ASSERT_EQ(r.container->GetSize(), 7);

    struct Expect {
      const char* name;
      int32_t type, letter;
      size_t points;
    } const kItems[] = {
        {"Class F CTR", 2, 6, 5},  // class byte 0x61, extra 0
        {"Default D", 2, 4, 5},    // 0x01: CTR without a letter is D
        {"Extra nine", 7, 3, 5},   // extra 9 ignored: the class byte's TMA, C by default
        {"Extra ten", 42, 0, 5},   // extra 10
        {"Clockwise", 0, 0, 5},
        {"Single", 0, 0, 1},
    };
    for (int32_t i = 0; i < 6; ++i) {
      CHeldRef<CAirspaceItem> item = Item(*r.container.Get(), i);
      EXPECT_EQ(item->Name, kItems[i].name);
      EXPECT_EQ(item->TypeCode, kItems[i].type) << kItems[i].name;
      EXPECT_EQ(item->LetterClass, kItems[i].letter) << kItems[i].name;
      EXPECT_EQ(item->Outline.size(), kItems[i].points) << kItems[i].name;
    }

    // Given clockwise, it comes out counter-clockwise: east first.
    CHeldRef<CAirspaceItem> clockwise = Item(*r.container.Get(), 4);
    EXPECT_NEAR(clockwise->Outline[0].lo, 6.0 * kDeg, 1e-6);
    EXPECT_NEAR(clockwise->Outline[1].lo, 6.1 * kDeg, 1e-6);
    EXPECT_NEAR(clockwise->Outline[1].la, 45.0 * kDeg, 1e-6);
    CHeldRef<CAirspaceItem> single = Item(*r.container.Get(), 5);
    EXPECT_NEAR(single->Outline[0].lo, 6.05 * kDeg, 1e-6);
    EXPECT_NEAR(single->Outline[0].la, 45.05 * kDeg, 1e-6);

    // A 63-byte name is read whole, with the frequency record after it.
    CHeldRef<CAirspaceItem> named = Item(*r.container.Get(), 6);
    EXPECT_EQ(named->Name.Size(), 63);
    EXPECT_EQ(named->Name, "Long name Long name Long name Long name Long name Long name Lon");
    EXPECT_EQ(named->Frequency, 122500);
    EXPECT_EQ(named->SecondText, "Station");
  }
}

// The flag-0 twin holds its integers big-endian and its floats and
// frequency as the little-endian file does: item for item the same.
TEST(QzbReader, ByteOrderFlagZeroReadsLikeItsLittleEndianTwin) {
  Read plain = ReadBytes(FixtureBytes("plain.qzb"));
  Read flag0 = ReadBytes(FixtureBytes("flag0.qzb"));
  ASSERT_TRUE(plain.ok);
  ASSERT_TRUE(flag0.ok) << flag0.error;
  ASSERT_EQ(plain.container->GetSize(), 2);
  ASSERT_EQ(flag0.container->GetSize(), 2);
  for (int32_t i = 0; i < 2; ++i) {
    CHeldRef<CAirspaceItem> a = Item(*plain.container.Get(), i), b = Item(*flag0.container.Get(), i);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(a->Bounds[k], b->Bounds[k]);
    EXPECT_EQ(a->Name, b->Name);
    EXPECT_EQ(a->TypeCode, b->TypeCode);
    EXPECT_EQ(a->LetterClass, b->LetterClass);
    EXPECT_EQ(a->LowerKind, b->LowerKind);
    EXPECT_EQ(a->UpperKind, b->UpperKind);
    EXPECT_EQ(a->LowerHeight, b->LowerHeight);
    EXPECT_EQ(a->UpperHeight, b->UpperHeight);
    EXPECT_EQ(a->ItemValue, b->ItemValue);
    EXPECT_EQ(a->Frequency, b->Frequency);
    EXPECT_EQ(a->SecondText, b->SecondText);
    ASSERT_EQ(a->Outline.size(), b->Outline.size());
    for (size_t p = 0; p < a->Outline.size(); ++p) {
      EXPECT_EQ(a->Outline[p].lo, b->Outline[p].lo);
      EXPECT_EQ(a->Outline[p].la, b->Outline[p].la);
    }
  }
  CHeldRef<CAirspaceItem> ctr = Item(*plain.container.Get(), 0);
  EXPECT_EQ(ctr->Name, "Test CTR");
  EXPECT_EQ(ctr->Frequency, 118500);
  EXPECT_EQ(ctr->SecondText, "Zurich Tower");
  EXPECT_EQ(ctr->UpperKind, kLimitStd);
  EXPECT_EQ(ctr->LowerKind, kLimitAboveGround);
  EXPECT_EQ(ctr->UpperHeight, 1981);
  EXPECT_NEAR(ctr->Outline[0].lo, 8.0 * kDeg, 1e-6);
  EXPECT_NEAR(ctr->Outline[0].la, 47.0 * kDeg, 1e-6);
  CHeldRef<CAirspaceItem> uir = Item(*plain.container.Get(), 1);
  EXPECT_EQ(uir->TypeCode, 33);  // extra type 1
  EXPECT_EQ(uir->Frequency, 0);
  EXPECT_EQ(uir->SecondText, "");
}

TEST(QzbReader, NamesNotInUtf8AreWindows1252) {
  Read r = ReadBytes(FixtureBytes("openair.qzb"));
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.container->GetSize(), 4);
  EXPECT_EQ(Item(*r.container.Get(), 0)->Name, "Z\xC3\xBCrich CTR");
  EXPECT_EQ(Item(*r.container.Get(), 1)->Name, "\xC5\x81\xC3\xB3" "d\xC5\xBA");  // stored as UTF-8
  EXPECT_EQ(Item(*r.container.Get(), 3)->Name, "\xE2\x82\xAC FIR");           // 0x80
}

TEST(QzbReader, RefusedStreamsAddNothing) {
  const std::string plain = FixtureBytes("plain.qzb");
  std::string noMagic = plain;
  noMagic[1] = 'X';
  std::string zeroPointSize = plain;
  PutLe32(zeroPointSize, 158, 0);
  std::string smallRecords = plain;
  PutLe32(smallRecords, 154, 29);
  std::string badFlag = plain;
  badFlag[132] = 2;
  struct Case {
    const char* what;
    std::string bytes;
    int32_t error;
  } const kCases[] = {
      {"no magic", noMagic, kQzbNotQzb},
      {"empty", std::string(), kQzbNotQzb},
      {"byte-order flag 2", badFlag, kQzbNotQzb},
      {"point records of 0 bytes", zeroPointSize, kQzbNotQzb},
      {"item records of 29 bytes", smallRecords, kQzbNotQzb},
      {"flag 0, first item at 200", FixtureBytes("offset200.qzb"), kQzbNormaliseFailed},
      {"flag 0, cut inside the points", FixtureBytes("flag0.qzb").substr(0, plain.size() - 30), kQzbNormaliseFailed},
  };
  for (const Case& c : kCases) {
    Read r = ReadBytes(c.bytes);
    EXPECT_FALSE(r.ok) << c.what;
    EXPECT_EQ(r.error, c.error) << c.what;
    EXPECT_EQ(r.container->GetSize(), 0) << c.what;
  }

  CHeldRef<CAirspaceContainer> container(new CAirspaceContainer());
  int32_t error = 0;
  EXPECT_FALSE(container->ReadQzb(nullptr, &error));
  EXPECT_EQ(error, kQzbNoStream);
  CHeldRef<CStreamFile> closed(new CStreamFile());
  error = 0;
  EXPECT_FALSE(container->ReadQzb(closed.Get(), &error));
  EXPECT_EQ(error, kQzbNoStream);
}

// An item record cut short answers false without an error value.
TEST(QzbReader, AShortItemRecordStopsWithoutAnErrorValue) {
  std::string bytes = FixtureBytes("plain.qzb");
  PutLe32(bytes, 198, static_cast<int32_t>(bytes.size()) - 20);
  Read r = ReadBytes(bytes);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, 12345);
  EXPECT_EQ(r.container->GetSize(), 0);
}

// Points offsets and sizes far outside the file are never followed: the
// in-memory copy does not grow, the items have no points.
TEST(QzbReader, OffsetsOutsideTheFileAreNotFollowed) {
  std::string bytes = FixtureBytes("plain.qzb");
  PutLe32(bytes, 202, 0x7FFFFF00);
  Read r = ReadBytes(bytes);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.container->GetSize(), 0);
}

TEST(QzbReader, ItemsOfOneFileLoadOnSeveralThreads) {
  Read r = ReadBytes(FixtureBytes("cases.qzb"));
  ASSERT_EQ(r.container->GetSize(), 7);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int32_t i = 0; i < 7; ++i) {
        CHeldRef<CAirspaceItem> item(r.container->GetAddRef((i + t) % 7));
        item->Load();
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(Item(*r.container.Get(), 0)->Outline.size(), 5u);
}
