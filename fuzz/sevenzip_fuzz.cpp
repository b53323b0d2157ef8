// In-memory 7-Zip extraction (password-protected archives of data packages
// and weather products) through the plugin the program loads, within
// bounds of bytes and entries, into the object's own streams and into a
// taker's memory (the program's path).
#include <string>
#include <vector>

#include "core/cstring.h"
#include "core/sevenzip_mem.h"
#include "core/streams.h"

using namespace cloud;

namespace {

// Keeps what it is given, as the program's taker does.
struct Sink final : CSevenZipSink {
  std::vector<std::string> items;
  int64_t bytes = 0;
  bool BeginItem(const CString&, int64_t room) override {
    if (room < 0) __builtin_trap();
    items.emplace_back();
    return true;
  }
  bool WriteItem(const void* data, uint32_t size) override {
    if (items.empty()) __builtin_trap();  // bytes before any item
    items.back().append(static_cast<const char*>(data), size);
    bytes += size;
    return true;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return -1;
  auto* stream = new CStreamMemory();
  stream->Write(data, static_cast<int32_t>(size), nullptr);
  stream->Seek(0, 0, nullptr);
  // Small bounds: an archive that expands past them stops early, having
  // taken in no more than the bound.
  CSevenZipMem::Limits limits;
  limits.maxBytes = 4 << 20;
  limits.maxEntries = 256;
  auto* archive = new CSevenZipMem(limits);
  if (archive->Extract(stream, CString("secret"), nullptr)) {
    for (int32_t i = 0; i < archive->GetCount(); ++i) archive->GetPath(i);
  }
  if (archive->GetBytesTaken() > limits.maxBytes || archive->GetCount() > limits.maxEntries) __builtin_trap();
  Sink sink;
  archive->Extract(stream, CString("secret"), nullptr, &sink);
  if (sink.bytes > limits.maxBytes || static_cast<int64_t>(sink.items.size()) > limits.maxEntries) __builtin_trap();
  archive->Release();
  stream->Release();
  return 0;
}
