// A photo file as the flight photos read it (EXIF time and GPS position,
// through exiv2; the EXIF lines of the properties dialog; the preview and
// thumbnail the loader decodes), and the same bytes as a photo record of an
// IGC file.
#include <QFile>
#include <QStandardPaths>

#include "flights/flight.h"
#include "flights/flight_hooks.h"
#include "flights/flight_pics.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartQt();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > fuzz::MaxInput) return -1;
  static const QString path = QStandardPaths::writableLocation(QStandardPaths::TempLocation) + "/photo-fuzz.jpg";
  {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return 0;
    f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
  }
  TFlight flight(TFlightSettings{}, TFlightServices::None());
  TPhotoQuestion question;
  ReadPictureFix(flight, path, false, question);
  TFlightPics pics(flight);
  pics.AddFromIgcLine(QStringLiteral("LQZ::P") + QString::fromLatin1(fuzz::Bytes(data, size)));
  pics.Add(path, false, true);
  PhotoExifText(path);
  QImage preview, thumbnail;
  MakePhotoPictures(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)), path, preview,
                    thumbnail);
  return 0;
}
