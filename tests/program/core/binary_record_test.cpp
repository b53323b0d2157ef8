// Fields of binary records: byte order, floats by their bits, and the bounds
// of the buffer for every read and write.
#include "core/binary_record.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

enum class TKind : int16_t { A = 1, B = -2 };

TEST(RecordReader, ReadsLittleAndBigEndianFields) {
  const QByteArray bytes("\x01\x02\x03\x04\x05\x06\x07\x08", 8);
  const TRecordReader r(bytes);
  EXPECT_EQ(r.Get<uint8_t>(7), 0x08);
  EXPECT_EQ(r.Get<uint16_t>(0), 0x0201);
  EXPECT_EQ(r.GetBE<uint16_t>(0), 0x0102);
  EXPECT_EQ(r.Get<uint32_t>(4), 0x08070605u);
  EXPECT_EQ(r.GetBE<int32_t>(0), 0x01020304);
  EXPECT_EQ(r.Get<uint64_t>(0), 0x0807060504030201ull);
  const QByteArray minus2("\xFE\xFF", 2);
  EXPECT_EQ(TRecordReader(minus2).Get<int16_t>(0), -2);
  EXPECT_EQ(TRecordReader(minus2).Get<TKind>(0), TKind::B);
  EXPECT_FALSE(r.Short());
}

TEST(RecordReader, FloatsAndDoublesRoundTripByTheirBits) {
  QByteArray bytes(16, '\0');
  TRecordWriter w(bytes);
  ASSERT_TRUE(w.Put<float>(0, -1.5f));
  ASSERT_TRUE(w.Put<double>(4, 6096.25));
  ASSERT_TRUE(w.PutBE<float>(12, 0.1f));
  EXPECT_EQ(bytes.left(4), QByteArray("\x00\x00\xC0\xBF", 4));  // IEEE single, least significant byte first
  const TRecordReader r(bytes);
  EXPECT_EQ(r.Get<float>(0), -1.5f);
  EXPECT_EQ(r.Get<double>(4), 6096.25);
  EXPECT_EQ(r.GetBE<float>(12), 0.1f);
  const float nan = std::nanf("");
  ASSERT_TRUE(w.Put<float>(0, nan));
  EXPECT_TRUE(std::isnan(TRecordReader(bytes).Get<float>(0)));
}

TEST(RecordReader, BytesBeyondTheEndReadZeroAndMarkTheRecordShort) {
  const QByteArray bytes("\x01\x02\x03", 3);
  struct TCase {
    qsizetype At;
    bool Fits;
  };
  for (const TCase& c : {TCase{0, true}, TCase{-1, false}, TCase{1, true}, TCase{2, false}, TCase{3, false},
                         TCase{std::numeric_limits<qsizetype>::max() - 1, false},
                         TCase{std::numeric_limits<qsizetype>::min(), false}}) {
    const TRecordReader r(bytes);
    r.Get<uint16_t>(c.At);
    EXPECT_EQ(r.Short(), !c.Fits) << c.At;
  }
  const TRecordReader r(bytes);
  EXPECT_EQ(r.Get<uint16_t>(-1), 0);
  EXPECT_EQ(r.Get<uint16_t>(3), 0);
  // A field cut by the end keeps the bytes it has, in either byte order.
  EXPECT_EQ(r.Get<uint32_t>(0), 0x030201u);
  EXPECT_EQ(r.GetBE<uint32_t>(1), 0x02030000u);
  EXPECT_EQ(r.Get<uint16_t>(2), 0x03);
  EXPECT_TRUE(r.Short());
  EXPECT_EQ(TRecordReader().Get<uint8_t>(0), 0);
  EXPECT_EQ(TRecordReader(nullptr, 10).Size(), 0);
}

TEST(RecordReader, SlicesAndRecordsStayInsideTheBuffer) {
  const QByteArray bytes("abcdef");
  const TRecordReader r(bytes);
  EXPECT_EQ(r.Slice(4, 10), QByteArrayView("ef"));
  EXPECT_TRUE(r.Slice(6, 1).isEmpty());
  EXPECT_TRUE(r.Slice(-1, 2).isEmpty());
  EXPECT_FALSE(r.Short());  // a slice says its length; it marks nothing
  const TRecordReader inner = r.Record(2, 3);
  EXPECT_EQ(inner.Size(), 3);
  EXPECT_EQ(inner.Get<uint8_t>(0), 'c');
  inner.Get<uint8_t>(3);  // "f" lies beyond the inner record
  EXPECT_TRUE(inner.Short());
  EXPECT_EQ(r.Record(4, 3).Size(), 0);
  EXPECT_TRUE(r.Short());
}

TEST(RecordWriter, WritesOnlyWholeFieldsInsideTheBuffer) {
  QByteArray bytes(6, '\0');
  const QByteArray shared = bytes;  // the writer detaches: the copy stays
  TRecordWriter w(bytes);
  EXPECT_TRUE(w.Put<int32_t>(0, -2));
  EXPECT_TRUE(w.PutBE<uint16_t>(4, 0x0102));
  EXPECT_EQ(bytes, QByteArray("\xFE\xFF\xFF\xFF\x01\x02", 6));
  EXPECT_EQ(shared, QByteArray(6, '\0'));
  EXPECT_FALSE(w.Put<uint32_t>(3, 0xFFFFFFFF));
  EXPECT_FALSE(w.Put<uint8_t>(-1, 1));
  EXPECT_FALSE(w.PutBytes(5, "xy"));
  EXPECT_EQ(bytes, QByteArray("\xFE\xFF\xFF\xFF\x01\x02", 6));
  EXPECT_TRUE(w.PutBytes(4, "xy"));
  EXPECT_EQ(bytes.right(2), QByteArray("xy"));
  EXPECT_TRUE(w.Put<TKind>(0, TKind::A));
  EXPECT_EQ(bytes.left(2), QByteArray("\x01\x00", 2));
}

}  // namespace
