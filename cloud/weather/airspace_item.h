// One airspace of the library's model, and the item of a ".qzb" file whose
// outline is decoded lazily from the in-memory copy of the file.
//
// Angles are radians, heights metres; -16384 is "no value". All items of one
// file share that copy; an outline is decoded under the copy's section, so
// items of one file may be loaded on several threads.
#pragma once

#include <cstdint>
#include <vector>

#include "core/cstring.h"
#include "core/geo.h"
#include "core/nbase.h"
#include "core/streams.h"
#include "weather/thrd_itf_array.h"

namespace cloud {

// What a limit height is measured from.
enum AirspaceLimitKind : int32_t {
  kLimitNone = 0,
  kLimitAboveGround = 1,  // height 0 is the ground itself
  kLimitMsl = 2,          // above mean sea level
  kLimitStd = 3,          // standard pressure: a flight level, held in metres
  kLimitUnlimited = 4,
  kLimitNotam = 5,
};

class CAirspaceItem : public CNBase {
 public:
  CAirspaceItem() noexcept = default;
  ~CAirspaceItem() override;  // releases the source stream

  // Decodes the outline once; the base item has none to decode.
  virtual void Load() { Loaded = 0; }

  // Takes a reference to the stream the outline is decoded from.
  void SetSource(CStreamBase* stream) noexcept;
  CStreamBase* Source() const noexcept { return FSource; }

  std::vector<CLoLaPoint> Outline;  // decoded points (lon, lat), rad
  int32_t Loaded = 0;
  CString Name;        // UTF-8
  int32_t Frequency = 0;  // kHz; 0 when none
  CString SecondText;  // UTF-8 ground-station name of the frequency; empty when none
  int32_t PointCount = 0;
  // The record's four bounding values; [0] is the longitude origin and [3]
  // the latitude origin of the outline.
  double Bounds[4] = {0, 0, 0, 0};
  int32_t TypeCode = 0;     // 0..42, QzbTypeCode
  int32_t LetterClass = 0;  // 0 none, 1..7 = A..G
  int32_t LowerKind = kLimitNone;
  int32_t UpperKind = kLimitNone;
  double LowerHeight = 0;  // m
  double UpperHeight = 0;  // m
  int32_t ItemValue = 0;     // the record's 32-bit value at offset 26, kept as read
  int64_t PointsOffset = 0;  // of the item's point records in the source stream

 private:
  CStreamBase* FSource = nullptr;
};

// An item read from a ".qzb" file.
class CQzbItem : public CAirspaceItem {
 public:
  // Decodes the point records into the outline, turned so that it runs
  // counter-clockwise (a clockwise outline comes out reversed). Nothing
  // happens when it is decoded already, has no points or no source.
  void Load() override;
  // A letter class from the type when the file gave none: CTR, R, Q, TMZ,
  // MATZ, RMZ and ATZ are D; P is A; TRA and TIZ are E; TMA is C.
  void SetDefaultLetterClass() noexcept;

  double Scale = 0;             // rad per coordinate unit
  int32_t PointRecordSize = 5;  // bytes
};

// The type code of a class byte and the extra type byte of an item record.
int32_t QzbTypeCode(uint8_t classByte, uint8_t extraType) noexcept;
// Bits 4..6 of the class byte: 0 none, 1..7 = A..G.
int32_t QzbLetterClass(uint8_t classByte) noexcept;

// Airspace items never copy or compare as arrays: both raise CNExcept 16 as
// soon as they meet an item.
template <>
struct CThrdItemOps<CAirspaceItem> {
  [[noreturn]] static CAirspaceItem* Copy(CAirspaceItem&) { throw CNExcept{16}; }
  [[noreturn]] static bool Equal(CAirspaceItem&, CAirspaceItem&) { throw CNExcept{16}; }
};

// Reads n bytes at pos of a stream whose size is known, without ever moving
// past the end (a memory stream would grow). Returns the bytes read: fewer
// than n at the end, 0 for a position outside 0..size.
int32_t ReadStreamAt(CStreamBase& stream, int64_t size, int64_t pos, void* buffer, int32_t n);

}  // namespace cloud
