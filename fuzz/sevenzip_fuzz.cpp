// In-memory 7-Zip extraction (password-protected archives of data packages)
// through the plugin the program loads.
#include "core/cstring.h"
#include "core/sevenzip_mem.h"
#include "core/streams.h"

using namespace cloud;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return -1;
  auto* stream = new CStreamMemory();
  stream->Write(data, static_cast<int32_t>(size), nullptr);
  stream->Seek(0, 0, nullptr);
  auto* archive = new CSevenZipMem();
  if (archive->Extract(stream, CString("secret"), nullptr)) {
    for (int32_t i = 0; i < archive->GetCount(); ++i) archive->GetPath(i);
  }
  archive->Release();
  stream->Release();
  return 0;
}
