// In-memory extraction of (password-protected) 7z archives through the
// 7-Zip plugin loaded at run time: every file of the archive comes back as a
// path and a memory stream, nothing touches the disk.
#pragma once

#include <cstdint>
#include <vector>

#include "core/cstring.h"
#include "core/nbase.h"

namespace cloud {

class CStreamBase;
class CStreamMemory;

// Takes the items of an extraction as the plugin writes them, into memory
// of the taker's own: no stream of the extraction object holds them. Calls
// come one at a time, possibly from the plugin's threads, only during
// Extract.
class CSevenZipSink {
 public:
  virtual ~CSevenZipSink() = default;
  // A new item and the room worth keeping ready for it (the size the archive
  // declares, within the extraction's bounds; the bytes may differ). False
  // stops the extraction.
  virtual bool BeginItem(const CString& path, int64_t room) = 0;
  // The next bytes of the current item; false stops the extraction.
  virtual bool WriteItem(const void* data, uint32_t size) = 0;
};

class CSevenZipMem : public CNBase {
 public:
  // The plugin loaded unless the program sets another path.
  static constexpr const char* kDefaultLibPath = "/usr/lib/p7zip/7z.so";

  // Bounds of one extraction: the bytes of all entries together, counted as
  // the plugin writes them (the sizes an archive declares may lie), and the
  // number of entries the archive lists. An archive beyond either fails.
  struct Limits {
    int64_t maxBytes = int64_t{512} << 20;
    int64_t maxEntries = 10000;
  };

  CSevenZipMem() noexcept = default;
  explicit CSevenZipMem(const Limits& limits) noexcept : FLimits(limits) {}
  ~CSevenZipMem() override;

  const Limits& GetLimits() const noexcept { return FLimits; }

  // Process-wide path of the plugin that later extractions load.
  static void SetLibPath(const CString& path);
  static CString GetLibPath();

  // Replaces the result list with the archive's files (folders give no
  // entry). A wrong password, a damaged archive or a missing plugin give
  // false, an empty list and a message in GetLastError that begins with
  // "Open archive" or "Extract archive" (or names the plugin); nothing throws.
  // An archive beyond the limits fails the same way and keeps no more than
  // maxBytes of entry bytes at any time.
  // The delegate, when given, receives a CProgressEventArgs per file with
  // done = index x 100 / item count and total = -1.
  bool Extract(CStreamBase* source, const CString& password, CDelegate* progress) noexcept;
  // The same with every item's bytes handed to the sink instead: the list
  // then holds the paths with no streams. On false the sink's items are
  // incomplete and to be dropped.
  bool Extract(CStreamBase* source, const CString& password, CDelegate* progress, CSevenZipSink* sink) noexcept;

  const CString& GetLastError() const noexcept { return FLastError; }
  // Entry bytes the last extraction took in, at most maxBytes.
  int64_t GetBytesTaken() const noexcept { return FBytesTaken; }

  int32_t GetCount() const noexcept { return static_cast<int32_t>(FItems.size()); }
  // The item's path as stored (UTF-8); the null string outside the list.
  CString GetPath(int32_t index) const;
  // Borrowed, rewound stream of the item's bytes; null for an empty item.
  CStreamMemory* GetStream(int32_t index) const noexcept;

  struct Item {
    CString path;
    CStreamMemory* stream = nullptr;  // one reference held by the list; none with a sink
    int32_t result = -1;              // the plugin's operation result; 0 = complete
  };

 private:
  void Clear() noexcept;

  std::vector<Item> FItems;
  CString FLastError;
  Limits FLimits;
  int64_t FBytesTaken = 0;
};

}  // namespace cloud
