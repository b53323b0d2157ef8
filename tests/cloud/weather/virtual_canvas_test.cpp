// The recording the weather tiles write: capacity, point formats, payloads
// and what a flush leaves.
#include "weather/virtual_canvas.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace cloud;

namespace {

struct Recorded {
  std::vector<CanvasOperation> ops;
  std::vector<uint8_t> points;
};

Recorded Snapshot(const CVirtualCanvas& c) {
  int32_t n = 0, size = 0;
  const CanvasOperation* ops = c.GetOperations(n, size);
  size_t bytes = 0;
  const uint8_t* pts = c.GetPoints(bytes);
  return {std::vector<CanvasOperation>(ops, ops + n), std::vector<uint8_t>(pts, pts + bytes)};
}

bool SameOps(const Recorded& a, const Recorded& b) {
  return a.ops.size() == b.ops.size() && a.points == b.points &&
         std::memcmp(a.ops.data(), b.ops.data(), a.ops.size() * sizeof(CanvasOperation)) == 0;
}

int32_t Get32(const uint8_t* at) {
  int32_t v;
  std::memcpy(&v, at, 4);
  return v;
}

// Every record's slots lie within the bytes GetPoints reports.
void ExpectOffsetsInside(const CVirtualCanvas& c) {
  int32_t n = 0, size = 0;
  const CanvasOperation* ops = c.GetOperations(n, size);
  size_t bytes = 0;
  c.GetPoints(bytes);
  for (int32_t i = 0; i < n; ++i) {
    EXPECT_EQ(ops[i].points % size_t(size), 0u) << i;
    EXPECT_LE(ops[i].points + size_t(ops[i].count) * size_t(size), bytes) << i;
  }
}

}  // namespace

TEST(VirtualCanvas, AnAddThatWouldFillThePointBufferFails) {
  for (int32_t type : {kCanvasPoints16, kCanvasPoints32}) {
    CVirtualCanvas c(type, 10, 5);
    ASSERT_TRUE(c.AddOperation(4, 1, OpPolyline));
    const Recorded before = Snapshot(c);
    EXPECT_FALSE(c.AddOperation(6, 2, OpPolyline)) << "4 + 6 = capacity";
    EXPECT_EQ(c.ReservePoints(6), nullptr);
    EXPECT_TRUE(SameOps(before, Snapshot(c)));
    EXPECT_EQ(c.PointsUsed(), 4);
    EXPECT_EQ(c.OperationsUsed(), 1);
    EXPECT_NE(c.ReservePoints(5), nullptr);
    EXPECT_TRUE(c.AddOperation(5, 2, OpPolygon)) << "one slot fewer";
    EXPECT_EQ(c.PointsUsed(), 9);
    ExpectOffsetsInside(c);
  }
}

TEST(VirtualCanvas, AddLineAndReservePointsAtTheEnd) {
  // A line fails once points used + 2 >= capacity; ReservePoints answers null
  // then.
  CVirtualCanvas c(kCanvasPoints32, 4, 10);
  ASSERT_TRUE(c.AddLine(1, 2, 3, 4, 0xFF000000u));  // 0 + 2 < 4
  const Recorded before = Snapshot(c);
  EXPECT_FALSE(c.AddLine(1, 2, 3, 4, 0));  // 2 + 2 >= 4
  EXPECT_EQ(c.ReservePoints(2), nullptr);
  EXPECT_TRUE(SameOps(before, Snapshot(c)));
  EXPECT_NE(c.ReservePoints(1), nullptr);
  EXPECT_EQ(c.PointsUsed(), 2);
}

TEST(VirtualCanvas, PointsInBothFormats) {
  CVirtualCanvas wide(kCanvasPoints32, 100, 10);
  ASSERT_TRUE(wide.AddLine(-70000, 5, 70000, -6, 0x80112233u));
  size_t bytes = 0;
  const uint8_t* p = wide.GetPoints(bytes);
  ASSERT_EQ(bytes, 16u);
  EXPECT_EQ(Get32(p), -70000);
  EXPECT_EQ(Get32(p + 4), 5);
  EXPECT_EQ(Get32(p + 8), 70000);
  EXPECT_EQ(Get32(p + 12), -6);
  int32_t n = 0, size = 0;
  const CanvasOperation* op = wide.GetOperations(n, size);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(size, 8);
  EXPECT_EQ(op->count, 2);
  EXPECT_EQ(op->color, 0x80112233u);
  EXPECT_EQ(op->kind, uint32_t(OpPolyline));

  CVirtualCanvas narrow(kCanvasPoints16, 100, 10);
  ASSERT_TRUE(narrow.AddLine(70000, -3, 1, 2, 0));  // 70000 keeps its low 16 bits: 4464
  p = narrow.GetPoints(bytes);
  ASSERT_EQ(bytes, 8u);
  const uint32_t first = uint32_t(Get32(p));
  EXPECT_EQ(int16_t(first & 0xFFFF), int16_t(70000 & 0xFFFF));
  EXPECT_EQ(int16_t(first >> 16), -3);
  narrow.GetOperations(n, size);
  EXPECT_EQ(size, 4);

  CVirtualCanvas none(7, 100, 10);  // no point buffer: nothing records
  EXPECT_FALSE(none.AddLine(0, 0, 1, 1, 0));
  EXPECT_FALSE(none.AddText(0, 0, "x"));
  none.GetOperations(n, size);
  EXPECT_EQ(size, 0);
}

TEST(VirtualCanvas, TextPayloadAndItsSlots) {
  struct Case {
    int32_t type, slots;
  } cases[] = {{kCanvasPoints32, 3}, {kCanvasPoints16, 6}};
  for (const Case& k : cases) {
    CVirtualCanvas c(k.type, 100, 10);
    ASSERT_TRUE(c.AddText(12, -4, "abcde"));
    int32_t n = 0, size = 0;
    const CanvasOperation* op = c.GetOperations(n, size);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(op->count, k.slots) << k.type;
    EXPECT_EQ(op->color, uint32_t(-16384));
    EXPECT_EQ(op->kind, uint32_t(OpText));
    size_t bytes = 0;
    const uint8_t* p = c.GetPoints(bytes);
    EXPECT_EQ(Get32(p), 12);
    EXPECT_EQ(Get32(p + 4), -4);
    EXPECT_EQ(uint32_t(Get32(p + 8)), 208u | (155u << 8) | (144u << 16));
    EXPECT_EQ(Get32(p + 12), 7);
    EXPECT_STREQ(reinterpret_cast<const char*>(p + 16), "abcde");
    ExpectOffsetsInside(c);
  }
  CVirtualCanvas c(kCanvasPoints32, 100, 10);
  ASSERT_TRUE(c.AddText(0, 0, ""));  // an empty label still records
  EXPECT_EQ(c.PointsUsed(), 3);
}

TEST(VirtualCanvas, BitmapsTakeTheirSlotsAndTwoFitTheProgramsCanvas) {
  std::vector<uint32_t> pixels(256 * 256);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint32_t(i * 2654435761u);
  CVirtualCanvas c(kCanvasPoints32, 80000, 1500);
  ASSERT_TRUE(c.AddBitmap(pixels.data(), 1, 2, 257, 258));
  ASSERT_TRUE(c.AddBitmap(pixels.data(), 0, 0, 256, 256));
  EXPECT_FALSE(c.AddBitmap(pixels.data(), 0, 0, 256, 256));
  int32_t n = 0, size = 0;
  const CanvasOperation* ops = c.GetOperations(n, size);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(ops[0].count, 32770);
  EXPECT_EQ(ops[1].points, 32770u * 8u);
  EXPECT_EQ(ops[0].color, uint32_t(-16384));
  EXPECT_EQ(ops[0].kind, uint32_t(OpBitmap));
  size_t bytes = 0;
  const uint8_t* p = c.GetPoints(bytes);
  EXPECT_EQ(Get32(p + 8), 257);
  EXPECT_EQ(std::memcmp(p + 16, pixels.data(), 4 * pixels.size()), 0);
  ExpectOffsetsInside(c);

  CVirtualCanvas narrow(kCanvasPoints16, 70000, 10);
  ASSERT_TRUE(narrow.AddBitmap(pixels.data(), 0, 0, 256, 256));
  EXPECT_EQ(narrow.GetOperations(n, size)->count, 65540);
}

TEST(VirtualCanvas, AFlushStartsAgainAtTheBeginning) {
  CVirtualCanvas c(kCanvasPoints32, 100, 2);
  ASSERT_TRUE(c.AddLine(1, 1, 2, 2, 0));
  ASSERT_TRUE(c.AddText(1, 1, "x"));
  EXPECT_FALSE(c.AddLine(1, 1, 2, 2, 0)) << "operation records used up";
  c.Flush();
  int32_t n = -1, size = 0;
  c.GetOperations(n, size);
  EXPECT_EQ(n, 0);
  size_t bytes = 1;
  const uint8_t* start = c.GetPoints(bytes);
  EXPECT_EQ(bytes, 0u);
  ASSERT_TRUE(c.AddLine(9, 8, 7, 6, 0));
  EXPECT_EQ(c.GetOperations(n, size)->points, 0u);
  EXPECT_EQ(Get32(start), 9);
}
