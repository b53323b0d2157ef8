/*
 * Reads and writes airspaces in a binary layout: a fixed header, one fixed-size record per item,
 * then a region of point data. LoadQzbBytes checks the header and undoes the optional additive key
 * scramble. It then turns each record and its point steps into a TAirspaceItem, which goes to the
 * container. SaveToQzbBytes does the reverse for the active items, measuring the records first so
 * the header can hold the point-data offset and the union of the boxes. Type and class share one
 * style byte, each limit is a 16-bit value with a 4-bit reference, and points are 16-bit steps
 * from an origin at the box's left and bottom edges. The header's byte-order flag governs only the
 * integer fields, through TReader and TWriter.
 */
#include "planning/airspace_qzb.h"

#include <QIODevice>
#include <QRandomGenerator>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>

#include "core/ansi_text.h"
#include "core/binary_record.h"
#include "core/coordinates.h"
#include "planning/airspace_container.h"

namespace {

constexpr uint8_t kMagic[4] = {0xC2, 'Q', 'Z', 'B'};
// Offsets of header fields; the values at kFirstRecordOffset and kPointDataOffset are themselves
// offsets from the start of the file.
constexpr int kTextOffset = 4, kOrderOffset = 132, kScrambleOffset = 133, kKeyOffset = 138;
constexpr int kRecSizeOffset = 154, kPointRecSizeOffset = 158, kCountOffset = 162, kMaxPointsOffset = 166;
constexpr int kBoxOffset = 170, kMaxWidthOffset = 186, kMaxHeightOffset = 190, kUnitOffset = 194;
constexpr int kFirstRecordOffset = 198, kPointDataOffset = 202, kBlockSizeOffset = 206;

// The byte-order flag of the file converts the integer fields only; the
// floats and the frequency stay little-endian.
class TReader {
 public:
  TReader(QByteArrayView bytes, bool bigEndian) noexcept : FRec(bytes), FBig(bigEndian) {}
  bool Has(int64_t pos, int64_t len) const noexcept { return FRec.Has(pos, len); }
  uint8_t U8(int64_t pos) const noexcept { return FRec.U8(pos); }
  int32_t I32(int64_t pos) const noexcept { return FBig ? FRec.GetBE<int32_t>(pos) : FRec.Get<int32_t>(pos); }
  int16_t I16(int64_t pos) const noexcept { return FBig ? FRec.GetBE<int16_t>(pos) : FRec.Get<int16_t>(pos); }
  float F32(int64_t pos) const noexcept { return FRec.Get<float>(pos); }
  int32_t RawI32(int64_t pos) const noexcept { return FRec.Get<int32_t>(pos); }
  QByteArray Bytes(int64_t pos, int64_t len) const { return FRec.Slice(pos, len).toByteArray(); }

 private:
  TRecordReader FRec;
  bool FBig;
};

uint8_t TypeFromCodes(uint8_t style, uint8_t extended) noexcept {
  if (extended >= 1 && extended <= 10) return static_cast<uint8_t>(32 + extended);
  const uint8_t code = style & 0x8F;
  if (code >= 1 && code <= 12) return static_cast<uint8_t>(code + 1);
  if (code == 13 || code == 0x89) return atRmz;
  if (code >= 0x80 && code <= 0x8F) return static_cast<uint8_t>(code - 0x80 + 17);
  return atOther;
}

// Style byte type code and extended type of a type.
std::pair<uint8_t, uint8_t> CodesFromType(uint8_t type) noexcept {
  // Inverse of TypeFromCodes. Type 26 would land on 0x89, which reads back as RMZ, so the range
  // skips it; types without a code give {0, 0}, which reads back as atOther.
  if (type >= 2 && type <= 13) return {static_cast<uint8_t>(type - 1), 0};
  if (type == atRmz) return {13, 0};
  if (type == atNotam) return {15, 0};
  if ((type >= 17 && type <= 25) || (type >= 27 && type <= 32)) return {static_cast<uint8_t>(0x80 + type - 17), 0};
  if (type >= 33 && type <= 42) return {0, static_cast<uint8_t>(type - 32)};
  return {0, 0};
}

// Indexed by the 4-bit reference stored in the file; nibbles 6..15 read as lkUnknown, and
// RefFromKind writes any kind not listed as reference 0.
constexpr uint8_t kKindFromRef[6] = {lkUnknown, lkGround, lkMsl, lkFlightLevel, lkUnlimited, lkNotam};
uint8_t KindFromRef(uint8_t ref) noexcept { return ref < 6 ? kKindFromRef[ref] : uint8_t{lkUnknown}; }
uint8_t RefFromKind(uint8_t kind) noexcept {
  for (uint8_t r = 0; r < 6; ++r)
    if (kKindFromRef[r] == kind) return r;
  return 0;
}

// The text ends at the first zero byte; without one, the whole slice is decoded.
QString NameFrom(const QByteArray& bytes) {
  const qsizetype zero = bytes.indexOf('\0');
  return DecodeWindows1252(zero < 0 ? bytes : bytes.left(zero));
}

// Reads one item's point data from pos; false when nothing usable.
void ReadPoints(const TReader& r, int64_t pos, float unit, TAirspaceItem& item) {
  // The origin starts at the box's left and bottom edges and moves only with 0x81 steps. A 0x01
  // step adds a point at origin plus offsets times unit, so offsets (100, -20) give origin +
  // (100·unit, -20·unit).
  double originLon = item.Box.l, originLat = item.Box.b;
  while (r.Has(pos, 1)) {
    const uint8_t flag = r.U8(pos);
    // Bit 0x40 marks the name record: the low six bits give the name length, the name follows four
    // bytes after the flag, and this record always ends the item's data.
    if (flag & 0x40) {
      const int64_t n = flag % 64;
      if (!r.Has(pos + 5, n)) return;
      item.Name = NameFrom(r.Bytes(pos + 5, n));
      pos += 5 + n;
      if (r.Has(pos, 6)) {
        const uint8_t f2 = r.U8(pos);
        // After the name, a record with both top bits set carries the raw frequency in its next
        // four bytes, then the station name; it is looked at only when at least six bytes remain.
        if ((f2 & 0xC0) == 0xC0) {
          const int64_t m = f2 % 64;
          item.Frequency = r.RawI32(pos + 1);  // never converted
          if (r.Has(pos + 5, m)) item.StationName = NameFrom(r.Bytes(pos + 5, m));
        }
      }
      return;
    }
    // Any other flag, or a step cut short by the end of the data, ends reading and keeps the
    // points read so far.
    if (flag != 0x01 && flag != 0x81) return;
    if (!r.Has(pos + 1, 4)) return;
    const double dx = r.I16(pos + 1) * static_cast<double>(unit);
    const double dy = r.I16(pos + 3) * static_cast<double>(unit);
    pos += 5;
    if (flag == 0x81) {
      originLon += dx;
      originLat += dy;
    } else {
      item.Points.push_back({static_cast<float>(originLon + dx), static_cast<float>(originLat + dy)});
    }
  }
}

}  // namespace

void LoadQzbBytes(TAirspaceContainer& container, const QByteArray& source) {
  // A source that is too short or lacks the magic bytes loads nothing; scramble values above 1 are
  // also refused.
  if (source.size() < kQzbHeaderSize || std::memcmp(source.constData(), kMagic, 4) != 0) return;
  const uint8_t scramble = static_cast<uint8_t>(source[kScrambleOffset]);
  if (scramble >= 2) return;
  // Only an order flag of 1 means little-endian integers; every other value reads them big-endian.
  const bool big = static_cast<uint8_t>(source[kOrderOffset]) != 1;
  // Descrambling writes into this copy, since data() detaches it from source.
  QByteArray bytes = source;
  // The header fields are read before descrambling, which starts only at the first record.
  const TReader header(bytes, big);
  const int32_t recSize = header.I32(kRecSizeOffset);
  const int32_t count = header.I32(kCountOffset);
  const int32_t first = header.I32(kFirstRecordOffset);
  const int32_t pointData = header.I32(kPointDataOffset);
  const float unit = header.F32(kUnitOffset);
  // The point-data offset is not checked here; positions outside the data are stopped by Has in
  // ReadPoints.
  if (recSize <= 0 || count <= 0 || first < 0 || !std::isfinite(unit)) return;
  if (scramble == 1) {
    const QByteArray key = bytes.mid(kKeyOffset, 16);
    char* d = bytes.data();
    // From the first record on, each byte has the key byte at its file position modulo 16
    // subtracted, undoing the addition in SaveToQzbBytes.
    for (qsizetype p = first; p < bytes.size(); ++p) d[p] = static_cast<char>(d[p] - key[p % 16]);
  }
  const TReader r(bytes, big);
  // Records longer than kQzbRecordSize are read only up to that size, while recSize still sets the
  // stride between records.
  const int64_t take = std::min(recSize, kQzbRecordSize);
  for (int64_t i = 0; i < count; ++i) {
    const int64_t at = first + i * static_cast<int64_t>(recSize);
    if (!r.Has(at, take)) break;
    // A shorter record reads as if padded with zeros.
    QByteArray rec(kQzbRecordSize, '\0');
    TRecordWriter(rec).PutBytes(0, r.Bytes(at, take));
    const TReader rr(rec, big);
    auto item = std::make_unique<TAirspaceItem>();
    // Record layout: box floats at 0..15, style byte at 16, reference nibbles at 17 (lower nibble
    // for the lower limit), limits at 18 and 20, point offset at 22, extended type at 42.
    item->Box = {rr.F32(0), rr.F32(4), rr.F32(8), rr.F32(12)};
    item->AsType = TypeFromCodes(rr.U8(16), rr.U8(42));
    // Bits 4..6 hold the class; SetDefaultClass then gives an item without a class the usual class
    // of its type.
    item->AsClass = static_cast<uint8_t>((rr.U8(16) / 16) % 8);
    item->SetDefaultClass();
    item->LowerKind = KindFromRef(rr.U8(17) & 0x0F);
    item->UpperKind = KindFromRef(rr.U8(17) >> 4);
    item->Lower = rr.I16(18);
    item->Upper = rr.I16(20);
    // The record's offset counts from the header's point-data start.
    const int64_t pos = static_cast<int64_t>(pointData) + rr.I32(22);
    ReadPoints(r, pos, unit, *item);
    container.AddItem(std::move(item));  // an item without points is skipped
  }
}

// Reads the rest of the device in one piece and parses it exactly like a byte array.
void LoadQzbStream(TAirspaceContainer& container, QIODevice& stream) { LoadQzbBytes(container, stream.readAll()); }

namespace {

class TWriter {
 public:
  explicit TWriter(bool bigEndian) noexcept : FBig(bigEndian) {}
  void I32(QByteArray& b, qsizetype pos, int32_t v) const {
    FBig ? TRecordWriter(b).PutBE<int32_t>(pos, v) : TRecordWriter(b).Put<int32_t>(pos, v);
  }
  void I16(QByteArray& b, qsizetype pos, int16_t v) const {
    FBig ? TRecordWriter(b).PutBE<int16_t>(pos, v) : TRecordWriter(b).Put<int16_t>(pos, v);
  }
  // Floats and RawI32 ignore the order flag, as TReader does when reading.
  static void F32(QByteArray& b, qsizetype pos, float v) { TRecordWriter(b).Put<float>(pos, v); }
  static void RawI32(QByteArray& b, qsizetype pos, int32_t v) { TRecordWriter(b).Put<int32_t>(pos, v); }
  // A 5-byte point or origin record.
  void Step(QByteArray& b, uint8_t flag, int16_t dx, int16_t dy) const {
    const qsizetype at = b.size();
    b.resize(at + 5);
    b[at] = static_cast<char>(flag);
    I16(b, at + 1, dx);
    I16(b, at + 3, dy);
  }

 private:
  bool FBig;
};

// Pads with 0xFF so that a block of len bytes at file offset base + b.size()
// does not cross a multiple of blockSize.
void Pad(QByteArray& b, int64_t base, int64_t len, int32_t blockSize) {
  // A block size of zero or less turns padding off.
  if (blockSize <= 0) return;
  const int64_t p = base + b.size();
  // With blockSize 4096, p 4000 and len 216, 4000/4096 is 0 but 4216/4096 is 1, so 96 bytes of
  // 0xFF move the block to 4096. A block ending exactly on a multiple is padded too.
  if (p / blockSize != (p + len) / blockSize) b.append(QByteArray(static_cast<qsizetype>(blockSize - p % blockSize), '\xFF'));
}

int16_t Limit16(double m) noexcept {
  // Rounds to whole metres and clamps to ±32767, so -32768 is never written.
  return static_cast<int16_t>(std::clamp(std::nearbyint(m), -32767.0, 32767.0));
}

// An item's extent clipped to the globe before the point loops (points off
// the globe are left out), so that the origin steps towards one point stay
// within one round of the earth, whatever a damaged source held.
constexpr double kPi = std::numbers::pi;
double ClipLon(double lonRad) noexcept { return std::clamp(lonRad, -kPi, kPi); }
double ClipLat(double latRad) noexcept { return std::clamp(latRad, -kPi / 2, kPi / 2); }
TLoLaRect ClipBox(const TLoLaRect& b) noexcept {
  return {static_cast<float>(ClipLon(b.l)), static_cast<float>(ClipLat(b.t)), static_cast<float>(ClipLon(b.r)),
          static_cast<float>(ClipLat(b.b))};
}

QByteArray AnsiField(const QString& text) {
  QByteArray b = EncodeWindows1252(text);
  // The length is stored in the low six bits of a flag byte, so a text is cut to 63 bytes.
  return b.size() > 62 ? b.left(63) : b;
}

}  // namespace

int64_t SaveToQzbBytes(const TAirspaceContainer& container, QByteArray& out, uint8_t scramble, int32_t blockSize,
                       uint8_t byteOrder) {
  // Cleared first, so with no active items the result is an empty array and 0.
  out.clear();
  std::vector<const TAirspaceItem*> items;
  for (int i = 0; i < container.Count(); ++i)
    if (container.Item(i)->Active) items.push_back(container.Item(i));
  if (items.empty()) return 0;
  // Same rule as the reader: only byteOrder 1 writes integers little-endian.
  const TWriter w(byteOrder != 1);
  QByteArray header(kQzbHeaderSize, '\0');
  TRecordWriter head(header);
  head.PutBytes(0, QByteArrayView(kMagic, 4));
  head.PutBytes(kTextOffset, "Volantis Airspace Pelmora");
  head.Put<uint8_t>(kOrderOffset, byteOrder);
  head.Put<uint8_t>(kScrambleOffset, scramble);
  QByteArray key(16, '\0');
  // A new random key on each save, stored unscrambled in the header so the reader can undo the
  // scramble.
  for (char& k : key) k = static_cast<char>(QRandomGenerator::global()->bounded(256));
  head.PutBytes(kKeyOffset, key);
  w.I32(header, kRecSizeOffset, kQzbRecordSize);
  w.I32(header, kPointRecSizeOffset, 5);
  w.I32(header, kFirstRecordOffset, kQzbHeaderSize);
  w.I32(header, kCountOffset, static_cast<int32_t>(items.size()));

  // Measuring: the records region and the union of the boxes.
  QByteArray records;
  bool haveBox = false;
  TLoLaRect box{};
  float maxW = 0, maxH = 0;
  int32_t maxPoints = 0;
  for (const TAirspaceItem* item : items) {
    // This padding mirrors the writing pass below step for step, since out also starts with
    // kQzbHeaderSize bytes; that keeps pointOffset equal to where the points really begin.
    Pad(records, kQzbHeaderSize, kQzbRecordSize, blockSize);
    records.append(QByteArray(kQzbRecordSize, '\0'));
    // Items with fewer than two points still get a record, but they add nothing to the box, the
    // extents or the point count.
    if (item->Points.size() < 2) continue;
    const TLoLaRect b = ClipBox(item->Box);
    // The union starts from the first measured item; when there is none, the header box stays all
    // zero.
    if (!haveBox) box = b, haveBox = true;
    box.l = std::min(box.l, b.l);
    box.t = std::max(box.t, b.t);
    box.r = std::max(box.r, b.r);
    box.b = std::min(box.b, b.b);
    maxW = std::max(maxW, b.r - b.l);
    maxH = std::max(maxH, b.t - b.b);
    maxPoints = std::max(maxPoints, static_cast<int32_t>(item->Points.size()));
  }
  const int32_t pointOffset = kQzbHeaderSize + static_cast<int32_t>(records.size());
  w.I32(header, kMaxPointsOffset, maxPoints);
  TWriter::F32(header, kBoxOffset, box.l);
  TWriter::F32(header, kBoxOffset + 4, box.t);
  TWriter::F32(header, kBoxOffset + 8, box.r);
  TWriter::F32(header, kBoxOffset + 12, box.b);
  TWriter::F32(header, kMaxWidthOffset, maxW);
  TWriter::F32(header, kMaxHeightOffset, maxH);
  TWriter::F32(header, kUnitOffset, kQzbUnit);
  w.I32(header, kPointDataOffset, pointOffset);
  w.I32(header, kBlockSizeOffset, blockSize);

  out = header;
  QByteArray points;
  const double unit = kQzbUnit;
  for (const TAirspaceItem* item : items) {
    const TLoLaRect itemBox = ClipBox(item->Box);
    QByteArray rec(kQzbRecordSize, '\0');
    const int32_t high = 0x03FFFFFF, low = static_cast<int32_t>(0x80000000u);
    TWriter::RawI32(rec, 34, high);
    TWriter::RawI32(rec, 38, low);
    TWriter::F32(rec, 0, itemBox.l);
    TWriter::F32(rec, 4, itemBox.t);
    TWriter::F32(rec, 8, itemBox.r);
    TWriter::F32(rec, 12, itemBox.b);
    const auto [code, extended] = CodesFromType(item->AsType);
    // The class takes bits 4..6 (class mod 8) and the type code takes the rest; codes from 0x80 on
    // also set bit 7.
    rec[16] = static_cast<char>(((item->AsClass % 8) * 16) | code);
    rec[42] = static_cast<char>(extended);
    rec[17] = static_cast<char>(RefFromKind(item->LowerKind) | (RefFromKind(item->UpperKind) << 4));
    // Unlimited limits go out as the field's ends; the item keeps its own.
    w.I16(rec, 18, item->LowerKind == lkUnlimited ? -32767 : Limit16(item->Lower));
    w.I16(rec, 20, item->UpperKind == lkUnlimited ? 32767 : Limit16(item->Upper));

    QByteArray block;
    // The origin starts at the clipped box's left and bottom edges, as ReadPoints expects.
    double originLon = itemBox.l, originLat = itemBox.b;
    for (const TLoLaPoint& p : item->Points) {
      // Points off the globe are left out entirely.
      if (!IsLatRad(p.la) || !IsLonRad(p.lo)) continue;
      double dx = (p.lo - originLon) / unit, dy = (p.la - originLat) / unit;
      if (!std::isfinite(dx) || !std::isfinite(dy)) continue;  // a box of no place
      // While an offset exceeds 16 bits, origin steps of ±32767 units on each axis that is too far
      // move towards the point. For example, dx 70000 and dy 10 give two steps of (32767, 0) and
      // leave dx 4466 for the point.
      while (std::abs(dx) > 32767 || std::abs(dy) > 32767) {
        const int mx = std::abs(dx) > 32767 ? (dx > 0 ? 32767 : -32767) : 0;
        const int my = std::abs(dy) > 32767 ? (dy > 0 ? 32767 : -32767) : 0;
        w.Step(block, 0x81, static_cast<int16_t>(mx), static_cast<int16_t>(my));
        originLon += mx * unit;
        originLat += my * unit;
        dx -= mx;
        dy -= my;
      }
      // Only the point's own offsets are rounded; the origin moves by whole steps, so the rounding
      // error, at most half a unit, does not build up.
      w.Step(block, 0x01, static_cast<int16_t>(std::nearbyint(dx)), static_cast<int16_t>(std::nearbyint(dy)));
    }
    // Every block ends with a name record, even for an empty name, because that record is what
    // stops the reader's loop.
    const QByteArray name = AnsiField(item->Name);
    block.append(static_cast<char>(0x40 + name.size()));
    block.append(QByteArray(4, '\0'));
    block.append(name);
    // A station record follows only when the name is non-empty and there is a frequency: 0xC0 plus
    // the station length, the raw frequency, then the station text.
    if (!name.isEmpty() && item->Frequency != 0) {
      const QByteArray station = AnsiField(item->StationName);
      block.append(static_cast<char>(0xC0 + station.size()));
      QByteArray frequency(4, '\0');
      TWriter::RawI32(frequency, 0, item->Frequency);  // never converted
      block.append(frequency);
      block.append(station);
    }
    // Each block is kept within one block of the file, and the record stores its offset from the
    // start of the point data.
    Pad(points, pointOffset, block.size(), blockSize);
    w.I32(rec, 22, static_cast<int32_t>(points.size()));
    points.append(block);
    Pad(out, 0, kQzbRecordSize, blockSize);
    out.append(rec);
  }
  out.append(points);
  // The key byte at each position modulo 16 is added from the header's end on, where the first
  // record begins, matching the reader's subtraction.
  if (scramble == 1) {
    char* d = out.data();
    for (qsizetype p = kQzbHeaderSize; p < out.size(); ++p)
      d[p] = static_cast<char>(d[p] + key[p % 16]);
  }
  return out.size();
}
