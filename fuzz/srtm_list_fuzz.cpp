// The terrain mirror list as it arrives from its server, and the check that
// a downloaded cell is a whole archive.
#include <QByteArray>

#include "core/ansi_text.h"
#include "fuzz_support.h"
#include "mapdata/srtm_download.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartQt();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > fuzz::MaxInput) return -1;
  const QByteArray bytes = fuzz::Bytes(data, size);
  THostList hosts;
  hosts.LoadFromStrings(SplitTextLines(DecodeWindows1252(bytes)));
  // Each mirror the downloader would try: the address it would fetch.
  for (int i = 0; i < hosts.Count(); ++i) {
    const THostItem& h = hosts.GetHost(i);
    (void)(h.Name + h.Folder + TSRTMDownload::TileFileName(14, 46)).size();
  }
  (void)TSRTMDownload::IsWholeZip(bytes);
  return 0;
}
