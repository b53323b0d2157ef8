// Hand-held receivers' tracks: CouTraCi binary (.ctc) and Garmin text (.trk).
// The first byte chooses the reader.
#include "core/app_error.h"
#include "flights/conv_text_tracks.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartQt();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > fuzz::MaxInput) return -1;
  const QByteArrayView track(data + 1, static_cast<qsizetype>(size - 1));
  QStringList lines;
  try {
    if (data[0] & 1)
      ConvertGarminData(track, QStringLiteral("fuzz.trk"), lines);
    else
      ConvertCouTraCiData(track, lines);
  } catch (const EAppError&) {
  }
  return 0;
}
