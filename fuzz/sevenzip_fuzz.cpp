// In-memory 7-Zip extraction (password-protected archives of data packages
// and weather products) through the plugin the program loads, within
// bounds of bytes and entries.
#include "core/cstring.h"
#include "core/sevenzip_mem.h"
#include "core/streams.h"

using namespace cloud;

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
  archive->Release();
  stream->Release();
  return 0;
}
