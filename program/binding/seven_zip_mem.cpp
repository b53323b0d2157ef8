/*
 * Each method forwards to one library CSevenZipMem object that lives as long as the wrapper.
 * Extract keeps the items with that object, to be read back through GetCount, GetPath and
 * GetStream. ExtractItems instead hands the library a callback sink that streams each item's path
 * and bytes into the caller's vector.
 */
#include "binding/seven_zip_mem.h"

#include <new>

#include "binding/host_text.h"
#include "binding/streams.h"
#include "cloud/cloud.h"

using namespace binding;

TCSevenZipMem::TCSevenZipMem() : FCObjPtr(Host_new_CSevenZipMem()) {}

TCSevenZipMem::~TCSevenZipMem() {
  if (FCObjPtr) Host_delete_CSevenZipMem(FCObjPtr);
}

void TCSevenZipMem::SetLibPath(QString& csLibPath) {
  binding::TInOutText path(csLibPath);
  // The slot carries csLibPath in and the path now in force out; csLibPath shows that path only
  // because CopyBack runs after the call.
  Host_CSevenZipMem_SetLibPath(path.Slot());
  path.CopyBack();
}

bool TCSevenZipMem::Extract(const TCStreamBase* source, const QString& csPassword) {
  // A null source fails at once without reaching the library.
  return source && Host_CSevenZipMem_Extract(FCObjPtr, source->GetCObjPtr(), TUtf8Arg(csPassword)) != 0;
}

namespace {

// Appends each item to the list, reserving the room the library announces.
struct TItemSink {
  // Base must stay the first member, because Self casts the HostItemSink pointer that the library
  // passes back into the whole TItemSink.
  HostItemSink Base;
  std::vector<std::pair<QString, QByteArray>>* Items;
  // This is the vector's size when the extraction starts; entries below it belong to the caller
  // and are never written to or dropped.
  size_t First;

  static TItemSink* Self(HostItemSink* self) { return reinterpret_cast<TItemSink*>(self); }
  static int32_t Begin(HostItemSink* self, const char* path, int64_t room) {
    try {
      QByteArray bytes;
      if (room > 0) bytes.reserve(static_cast<qsizetype>(room));
      Self(self)->Items->emplace_back(QString::fromUtf8(path), std::move(bytes));
      return 1;
    } catch (const std::bad_alloc&) {
      return 0;  // the extraction stops and fails
    }
  }
  static int32_t Write(HostItemSink* self, const void* data, int32_t size) {
    TItemSink* s = Self(self);
    // Bytes that arrive before any Begin of this extraction would land in one of the caller's
    // entries, so they are refused, as are negative sizes.
    if (s->Items->size() <= s->First || size < 0) return 0;
    try {
      s->Items->back().second.append(static_cast<const char*>(data), size);
      return 1;
    } catch (const std::bad_alloc&) {
      return 0;  // the extraction stops and fails
    }
  }
};

}  // namespace

bool TCSevenZipMem::ExtractItems(const TCStreamBase* source, const QString& csPassword,
                                 std::vector<std::pair<QString, QByteArray>>& items) {
  static const HostItemSinkFns kFns = {&TItemSink::Begin, &TItemSink::Write};
  TItemSink sink{{&kFns}, &items, items.size()};
  const bool ok =
      source && Host_CSevenZipMem_ExtractTo(FCObjPtr, source->GetCObjPtr(), TUtf8Arg(csPassword), &sink.Base) != 0;
  // Example: items held 2 entries, so First is 2; the library begins 3 items and then fails, and
  // erasing from index 2 leaves the caller's 2 entries.
  if (!ok) items.erase(items.begin() + static_cast<std::ptrdiff_t>(sink.First), items.end());
  return ok;
}

int32_t TCSevenZipMem::GetCount() const noexcept { return Host_CSevenZipMem_GetCount(FCObjPtr); }

QString TCSevenZipMem::GetPath(int32_t index) const { return TakeHostText(Host_CSevenZipMem_GetPath(FCObjPtr, index)); }

QByteArray TCSevenZipMem::GetStream(int32_t index) const {
  HostObj handle = Host_CSevenZipMem_GetStream(FCObjPtr, index);
  if (!handle) return {};
  // The handle is borrowed (false), so the stream stays with the extraction object and only its
  // bytes are copied out.
  const TCStreamBase stream(handle, false);
  int32_t size = 0;
  const void* data = stream.GetContentPtr(size);
  return data && size > 0 ? QByteArray(static_cast<const char*>(data), size) : QByteArray();
}

QString TCSevenZipMem::GetLastError() const { return TakeHostText(Host_CSevenZipMem_GetLastError(FCObjPtr)); }
