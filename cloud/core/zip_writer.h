// Writing zip archives onto library streams: one entry per call, packed
// from a source stream (the flight-exchange upload packages).
#pragma once

#include <cstdint>

#include "core/cstring.h"

namespace cloud {

class CStreamBase;

// Results besides the zip library's own codes.
enum : int32_t {
  kZipOk = 0,
  kZipCannotOpen = -1,  // also: a write of entry data failed
  kZipBadSource = -102, // no source, source not open, or no buffer
};

// Opens a zip archive on dest (appending to the archive already there when
// append is set; otherwise dest is rewritten from its start), adds one entry
// named entryName with the bytes of source, and closes the archive. 0 on
// success; -1 when no archive can be opened on dest. level: deflate level
// 1 (fastest) to 9, -1 the zip library's default.
int32_t ZipStreamToStream(CStreamBase* dest, CStreamBase* source, const CString& entryName, bool append,
                          int32_t level = -1);

// Adds one deflated entry to an archive opened by the zip library (its
// zipFile handle) from the whole of source; "\" in the name becomes "/".
// The entry is dated with the local time now.
int32_t ZipAddStream(const CString& entryName, void* archive, CStreamBase* source, int32_t level = -1);

}  // namespace cloud
