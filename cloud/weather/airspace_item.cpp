#include "weather/airspace_item.h"

#include <algorithm>
#include <cstring>

namespace cloud {

namespace {

constexpr uint8_t kOpMove = 0x81;
constexpr uint8_t kOpPoint = 0x01;
constexpr uint8_t kOpAttributes = 0x40;

int16_t I16(const uint8_t* p) noexcept {
  int16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

}  // namespace

int32_t ReadStreamAt(CStreamBase& stream, int64_t size, int64_t pos, void* buffer, int32_t n) {
  if (n <= 0 || pos < 0 || pos >= size) return 0;
  const int32_t take = static_cast<int32_t>(std::min<int64_t>(n, size - pos));
  if (stream.Seek(static_cast<int32_t>(pos), 0, nullptr) != kStreamOk) return 0;
  int32_t got = 0;
  stream.Read(buffer, take, &got);
  return std::max(got, 0);
}

CAirspaceItem::~CAirspaceItem() { SetSource(nullptr); }

void CAirspaceItem::SetSource(CStreamBase* stream) noexcept {
  if (stream) stream->AddRef();
  if (FSource) FSource->Release();
  FSource = stream;
}

void CQzbItem::Load() {
  if (!Source()) return;
  // The section of the shared copy also orders two loads of one item.
  CStreamBase& stream = *Source();
  CCSLock lock(stream.GetLock());
  if (Loaded || PointCount <= 0) return;
  Outline.assign(static_cast<size_t>(PointCount), CLoLaPoint{0, 0});
  Loaded = 1;
  double originLon = Bounds[0], originLat = Bounds[3];
  size_t decoded = 0;
  double area = 0;  // twice the signed area, x 100: negative when clockwise
  const int32_t take = std::min(PointRecordSize, 5);
  {
    const int64_t size = stream.GetSize();
    int64_t pos = PointsOffset;
    while (decoded < Outline.size()) {
      uint8_t record[5] = {};
      if (take <= 0 || ReadStreamAt(stream, size, pos, record, take) != take) break;
      pos += PointRecordSize;
      const uint8_t op = record[0];
      if (op & kOpAttributes) break;
      const double dx = I16(record + 1) * Scale, dy = I16(record + 3) * Scale;
      if (op == kOpMove) {
        originLon += dx;
        originLat += dy;
      } else if (op == kOpPoint) {
        CLoLaPoint& p = Outline[decoded];
        p = {originLon + dx, originLat + dy};
        if (decoded > 0) {
          const CLoLaPoint& q = Outline[decoded - 1];
          area += (q.lo + p.lo) * (p.la - q.la) * 100.0;
        }
        ++decoded;
      } else {
        break;
      }
    }
  }
  // Points the records did not deliver are not invented.
  Outline.resize(decoded);
  if (area < 0) std::reverse(Outline.begin(), Outline.end());
}

void CQzbItem::SetDefaultLetterClass() noexcept {
  if (LetterClass != 0) return;
  switch (TypeCode) {
    case 2: case 3: case 5: case 12: case 13: case 14: case 24:
      LetterClass = 4;  // D
      break;
    case 4:
      LetterClass = 1;  // A
      break;
    case 6: case 8:
      LetterClass = 5;  // E
      break;
    case 7:
      LetterClass = 3;  // C
      break;
    default:
      break;
  }
}

int32_t QzbTypeCode(uint8_t c, uint8_t e) noexcept {
  if (e >= 1 && e <= 8) return 32 + e;
  if (e == 10) return 42;
  const int32_t code = c & 0x8F;
  if (code >= 1 && code <= 12) return code + 1;
  if (code == 13) return 14;
  if (code == 15) return 16;
  if (code >= 128 && code <= 136) return code - 111;
  if (code == 137) return 14;
  if (code >= 138 && code <= 143) return code - 111;
  return 0;
}

int32_t QzbLetterClass(uint8_t c) noexcept { return (c >> 4) & 7; }

}  // namespace cloud
