// The library's airspace container: a locked array of airspace items that
// reads ".qzb" files and writes OpenAir text (the conversion the competition
// container makes for the scoring service).
//
// ".qzb": a 210-byte header, one record per item and a stream of compact
// point records. Numbers are little-endian, except that a file whose
// byte-order flag is 0 holds its integer fields big-endian; its floats and
// the frequency are stored little-endian whatever the flag says.
#pragma once

#include <cstdint>

#include "core/containers.h"
#include "core/cstring.h"
#include "core/streams.h"
#include "weather/airspace_item.h"
#include "weather/thrd_itf_array.h"

namespace cloud {

// Errors of CAirspaceContainer::ReadQzb.
enum : int32_t {
  kQzbNoStream = -1,       // null stream or not open
  kQzbNotQzb = -2,         // wrong magic, byte-order flag other than 1, or records too small for their fields
  kQzbNormaliseFailed = -3,  // a big-endian file that could not be converted
  kQzbCopyFailed = -4,     // the stream could not be copied into memory
};

// Header fields of the format.
constexpr int32_t kQzbHeaderBytes = 210;
constexpr int32_t kQzbMinItemRecord = 30;  // up to the item value at 26
constexpr int32_t kQzbMinPointRecord = 5;  // operation, dx, dy

struct CAirspaceFile {
  CString Name;
  int32_t Changed = 0;
};

class CAirspaceContainer : public CThrdItfArray<CAirspaceItem> {
 public:
  // Appends the items of a ".qzb" stream (read from its start). False with
  // *error set (may be null) on the failures of the enum above; false
  // without an error value when an item record is cut short (the items read
  // before it stay). Items without points are dropped. The items share one
  // in-memory copy of the file, from which outlines are decoded on demand.
  int16_t ReadQzb(CStreamBase* stream, int32_t* error);

  // Writes every item as OpenAir text (8-bit, CR LF) to the stream. False for
  // a null stream, when an item has no points (every item is still written)
  // or when a line could not be written.
  int16_t WriteOpenAir(CStreamBase* output);

  // Also clears the changed value of every file entry when the flag is 0.
  void SetChanged(int16_t changed) noexcept override;

  CPtrArray<CAirspaceFile>& Files() noexcept { return FFiles; }

 private:
  CPtrArray<CAirspaceFile> FFiles;
};

// Writes a little-endian copy of a big-endian ".qzb" source into memory:
// the header's and records' integer fields and the point steps swapped, the
// floats and frequencies left as stored. False when the header cannot
// describe its records (first item before byte 210, item records below 30
// or point records below 5 bytes) or on any short read or failed write.
bool NormaliseQzb(CStreamBase* source, CStreamBase* memory);

}  // namespace cloud
