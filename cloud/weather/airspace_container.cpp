#include "weather/airspace_container.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/conversions.h"

namespace cloud {

namespace {

constexpr uint8_t kMagic[4] = {0xC2, 'Q', 'Z', 'B'};
constexpr int32_t kOrderFlag = 132;
constexpr int32_t kItemRecordSize = 154, kPointRecordSize = 158, kItemCount = 162;
constexpr int32_t kScale = 194, kFirstItem = 198, kPointBase = 202;
// The header's 32-bit integers that a big-endian file stores swapped.
constexpr int32_t kHeaderIntegers[] = {154, 158, 162, 166, 198, 202, 206};
constexpr int32_t kItemBytesRead = 43;
constexpr int32_t kPointBytesRead = 5;
constexpr uint8_t kOpMove = 0x81, kOpPoint = 0x01, kOpAttributes = 0x40, kOpFrequency = 0xC0;

int32_t Le32(const uint8_t* p) noexcept {
  return static_cast<int32_t>(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24);
}
int16_t Le16(const uint8_t* p) noexcept { return static_cast<int16_t>(uint16_t{p[0]} | uint16_t(p[1] << 8)); }
float LeFloat(const uint8_t* p) noexcept {
  const uint32_t bits = static_cast<uint32_t>(Le32(p));
  float v;
  std::memcpy(&v, &bits, 4);
  return v;
}
void Swap16(uint8_t* p) noexcept { std::swap(p[0], p[1]); }
void Swap32(uint8_t* p) noexcept {
  std::swap(p[0], p[3]);
  std::swap(p[1], p[2]);
}

bool HasMagic(const uint8_t* header) noexcept { return std::memcmp(header, kMagic, 4) == 0; }

bool WriteAt(CStreamBase& stream, int64_t pos, const void* bytes, int32_t n) {
  if (stream.Seek(static_cast<int32_t>(pos), 0, nullptr) != kStreamOk) return false;
  int32_t written = 0;
  return stream.Write(bytes, n, &written) == kStreamOk && written == n;
}

// A text field of the point stream: n bytes up to the first NUL. Bytes that
// are not UTF-8 are the Windows-1252 text the program writes there.
CString ReadText(CStreamBase& stream, int64_t size, int64_t pos, int32_t n) {
  char bytes[64] = {};
  const int32_t got = ReadStreamAt(stream, size, pos, bytes, std::min(n, 63));
  CString text(bytes, static_cast<int32_t>(strnlen(bytes, static_cast<size_t>(got))));
  if (FindInvalidUtf8(text.c_str())) text = Windows1252ToUtf8(text);
  return text;
}

// Counts the item's points and reads the name, frequency and ground-station
// text that follow them.
void ScanPoints(CStreamBase& copy, int64_t size, CQzbItem& item) {
  CCSLock lock(copy.GetLock());
  const int32_t take = std::min(item.PointRecordSize, kPointBytesRead);
  int64_t pos = item.PointsOffset;
  for (;;) {
    uint8_t record[kPointBytesRead] = {};
    if (ReadStreamAt(copy, size, pos, record, take) != take) return;
    pos += item.PointRecordSize;
    const uint8_t op = record[0];
    if (op == kOpMove) continue;
    if (op == kOpPoint) {
      ++item.PointCount;
      continue;
    }
    if (!(op & kOpAttributes)) return;
    const int32_t nameBytes = op & 0x3F;
    item.Name = ReadText(copy, size, pos, nameBytes);
    pos += nameBytes;
    uint8_t next[kPointBytesRead] = {};
    if (ReadStreamAt(copy, size, pos, next, take) == take && (next[0] & kOpFrequency) == kOpFrequency) {
      item.Frequency = Le32(next + 1);  // stored little-endian in either byte order
      const int32_t textBytes = next[0] & 0x3F;
      if (textBytes > 0) item.SecondText = ReadText(copy, size, pos + item.PointRecordSize, textBytes);
    }
    return;
  }
}

int32_t KeptKind(int32_t kind) noexcept { return kind >= 1 && kind <= 5 ? kind : kLimitNone; }

}  // namespace

bool NormaliseQzb(CStreamBase* source, CStreamBase* memory) {
  if (!source || !memory) return false;
  const int64_t sourceSize = source->GetSize();
  uint8_t header[kQzbHeaderBytes] = {};
  if (ReadStreamAt(*source, sourceSize, 0, header, kQzbHeaderBytes) != kQzbHeaderBytes) return false;
  for (int32_t offset : kHeaderIntegers) Swap32(header + offset);
  const int32_t first = Le32(header + kFirstItem);
  const int32_t recordSize = Le32(header + kItemRecordSize);
  const int32_t pointSize = Le32(header + kPointRecordSize);
  // Records too small for their fields would have values swapped outside them.
  if (first < kQzbHeaderBytes || first > sourceSize || recordSize < kQzbMinItemRecord ||
      pointSize < kQzbMinPointRecord)
    return false;

  // The lead: the header and whatever precedes the first item record.
  std::vector<uint8_t> lead(static_cast<size_t>(first));
  if (ReadStreamAt(*source, sourceSize, 0, lead.data(), first) != first) return false;
  for (int32_t offset : kHeaderIntegers) Swap32(lead.data() + offset);
  if (!WriteAt(*memory, 0, lead.data(), first)) return false;

  int32_t read = 0, written = 0;
  if (source->Seek(0, 0, nullptr) != kStreamOk || memory->Seek(0, 0, nullptr) != kStreamOk) return false;
  if (source->CopyTo(memory, static_cast<int32_t>(sourceSize), &read, &written) != kStreamOk || read != sourceSize ||
      written != sourceSize)
    return false;

  const int64_t size = sourceSize;
  const int32_t count = Le32(lead.data() + kItemCount);
  const int64_t base = Le32(lead.data() + kPointBase);
  for (int64_t d = 0; d < count; ++d) {
    const int64_t at = first + d * recordSize;
    if (at + recordSize > size) return false;
    uint8_t record[kQzbMinItemRecord];
    if (ReadStreamAt(*memory, size, at, record, kQzbMinItemRecord) != kQzbMinItemRecord) return false;
    Swap16(record + 18);
    Swap16(record + 20);
    Swap32(record + 22);
    Swap32(record + 26);
    if (!WriteAt(*memory, at, record, kQzbMinItemRecord)) return false;
    // The point steps, up to and with the first record that is neither a
    // point nor a move.
    for (int64_t pos = base + Le32(record + 22);; pos += pointSize) {
      if (pos < 0 || pos + pointSize > size) return false;
      uint8_t point[kPointBytesRead];
      if (ReadStreamAt(*memory, size, pos, point, kPointBytesRead) != kPointBytesRead) return false;
      Swap16(point + 1);
      Swap16(point + 3);
      if (!WriteAt(*memory, pos, point, kPointBytesRead)) return false;
      if (point[0] != kOpMove && point[0] != kOpPoint) break;
    }
  }
  lead[kOrderFlag] = 1;
  return WriteAt(*memory, 0, lead.data(), first);
}

int16_t CAirspaceContainer::ReadQzb(CStreamBase* stream, int32_t* error) {
  auto fail = [error](int32_t code) -> int16_t {
    if (error) *error = code;
    return 0;
  };
  if (!stream || !stream->IsOpen()) return fail(kQzbNoStream);

  CHeldRef<CStreamMemory> copy(new CStreamMemory());
  const int32_t sourceSize = stream->GetSize();
  uint8_t header[kQzbHeaderBytes] = {};
  ReadStreamAt(*stream, sourceSize, 0, header, kQzbHeaderBytes);
  if (HasMagic(header) && header[kOrderFlag] == 0) {
    if (!NormaliseQzb(stream, copy.Get())) return fail(kQzbNormaliseFailed);
  } else {
    int32_t read = 0, written = 0;
    if (stream->Seek(0, 0, nullptr) != kStreamOk ||
        stream->CopyTo(copy.Get(), sourceSize, &read, &written) != kStreamOk || read != sourceSize ||
        written != sourceSize)
      return fail(kQzbCopyFailed);
  }

  const int64_t size = copy->Size();
  std::memset(header, 0, sizeof header);
  ReadStreamAt(*copy.Get(), size, 0, header, kQzbHeaderBytes);
  if (!HasMagic(header) || header[kOrderFlag] != 1) return fail(kQzbNotQzb);
  const int32_t recordSize = Le32(header + kItemRecordSize);
  const int32_t pointSize = Le32(header + kPointRecordSize);
  // Smaller records cannot hold their fields (and a size of 0 would read
  // the same record for ever).
  if (recordSize < kQzbMinItemRecord || pointSize < kQzbMinPointRecord) return fail(kQzbNotQzb);
  const int32_t count = Le32(header + kItemCount);
  const float scale = LeFloat(header + kScale);
  const int64_t first = Le32(header + kFirstItem);
  const int64_t base = Le32(header + kPointBase);
  const int32_t take = std::min(recordSize, kItemBytesRead);

  for (int64_t d = 0; d < count; ++d) {
    uint8_t record[kItemBytesRead] = {};
    if (ReadStreamAt(*copy.Get(), size, first + d * recordSize, record, take) != take) return 0;
    CHeldRef<CQzbItem> item(new CQzbItem());
    for (int i = 0; i < 4; ++i) item->Bounds[i] = LeFloat(record + 4 * i);
    item->TypeCode = QzbTypeCode(record[16], record[42]);
    item->LetterClass = QzbLetterClass(record[16]);
    item->SetDefaultLetterClass();
    item->LowerKind = KeptKind(record[17] & 0x0F);
    item->UpperKind = KeptKind(record[17] >> 4);
    item->LowerHeight = Le16(record + 18);
    item->UpperHeight = Le16(record + 20);
    item->ItemValue = Le32(record + 26);
    item->PointsOffset = base + Le32(record + 22);
    item->SetSource(copy.Get());
    item->Scale = scale;
    item->PointRecordSize = pointSize;
    ScanPoints(*copy.Get(), size, *item.Get());
    if (item->PointCount >= 1) Add(item.Detach());
  }
  return 1;
}

void CAirspaceContainer::SetChanged(int16_t changed) noexcept {
  CThrdItfArray<CAirspaceItem>::SetChanged(changed);
  if (changed != 0) return;
  CCSLock lock(GetLock());
  for (int32_t i = 0; i < FFiles.GetSize(); ++i) FFiles.GetAt(i)->Changed = 0;
}

}  // namespace cloud
