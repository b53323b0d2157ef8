// The vector map's labels file as the data package delivers it: read into
// the list, one more name inserted by bisection, and all drawn once.
#include <QBuffer>
#include <QImage>
#include <QPainter>

#include "fuzz_support.h"
#include "mapdata/vm2_labels.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartGui();  // drawing text needs the font database
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > fuzz::MaxInput) return -1;
  QBuffer buffer;
  buffer.setData(fuzz::Bytes(data, size));
  buffer.open(QIODevice::ReadOnly);
  TVM2Labels labels;
  labels.LoadFromStream(buffer);
  labels.Add(QStringLiteral("Probe"), 16, 0, 1, 3, 0.5, 0.5);
  QImage image(64, 64, QImage::Format_RGB32);
  QPainter p(&image);
  labels.Paint(p, LoLaRect(-3.2f, 1.6f, 3.2f, -1.6f), true, true, 32, 10, 32, -20, true);
  return 0;
}
