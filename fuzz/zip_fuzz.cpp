// The zip reader every archive of a user goes through (.qzpx, .igcx, data
// packages, competition containers read from their file), and the
// single-entry reader of password-protected archives.
#include <QBuffer>

#include "core/app_error.h"
#include "core/image_utils.h"
#include "core/protected_zip.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartQt();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > fuzz::MaxInput) return -1;
  const QByteArray bytes = fuzz::Bytes(data, size);
  try {
    UnzipStreamToList(bytes);
  } catch (const EAppError&) {
    // A damaged archive is refused as a whole: that is the answer sought.
  }
  // The same bytes read through a device, as a container file is read.
  QBuffer device;
  device.setData(bytes);
  device.open(QIODevice::ReadOnly);
  try {
    UnzipDeviceToList(device);
  } catch (const EAppError&) {
    // As above.
  }
  QByteArray content;
  ReadSingleZipEntry(bytes, QByteArray("secret"), content, 1 << 24);
  return 0;
}
