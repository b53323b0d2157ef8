/*
 * Writes a flight as an .igcx container. Each photo that exists is read, optionally scaled down
 * and re-encoded, and zipped under "Pics/". The flight's IGC text is then written to memory and
 * zipped as a second archive appended after the first. The resize question lives in a process-wide
 * std::function; it is asked once before any photo is read and can cancel the save. Re-encoded
 * JPEGs get their EXIF, IPTC and comment copied back through exiv2, and the whole byte stream is
 * written through one QSaveFile.
 */
#include "flights/igcx_writer.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QSaveFile>
#include <exiv2/exiv2.hpp>

#include "core/app_error.h"
#include "core/image_utils.h"
#include "core/prompt.h"
#include "core/save_file.h"
#include "flights/flight.h"
#include "flights/flight_pics.h"
#include "flights/flight_settings.h"

namespace {

TIgcxResizeQuestion& Question() {
  static TIgcxResizeQuestion question;
  return question;
}

QString Tr(const char* text) { return QCoreApplication::translate("TFlight", text); }

// The format is judged by the bytes, not by the file extension.
bool IsJpeg(const QByteArray& bytes) { return bytes.startsWith("\xFF\xD8"); }

// The source's EXIF, IPTC and comment carried into a re-encoded JPEG; the
// encoded bytes as they are when the source has none or exiv2 refuses.
QByteArray WithMetadataOf(const QString& source, const QByteArray& jpeg) {
  try {
    // Muted so that exiv2 prints no warnings for files it cannot fully parse.
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    auto src = Exiv2::ImageFactory::open(QFile::encodeName(source).toStdString());
    src->readMetadata();
    if (src->exifData().empty() && src->iptcData().empty() && src->comment().empty()) return jpeg;
    auto dst = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(jpeg.constData()),
                                         static_cast<long>(jpeg.size()));
    dst->setExifData(src->exifData());
    dst->setIptcData(src->iptcData());
    dst->setComment(src->comment());
    dst->writeMetadata();
    Exiv2::BasicIo& io = dst->io();
    io.open();
    io.seek(0, Exiv2::BasicIo::beg);
    const Exiv2::DataBuf buf = io.read(static_cast<long>(io.size()));
    io.close();
    return QByteArray(reinterpret_cast<const char*>(buf.pData_), buf.size_);
  } catch (const std::exception&) {
    return jpeg;
  }
}

// The entry data of one photo. An undecodable file, and one kept as it is,
// travels with its own bytes.
QByteArray PhotoData(const QString& file, bool resize, int maxWidth, int maxHeight) {
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) return {};
  const QByteArray original = f.readAll();
  if (!resize) return original;
  QImage image;
  if (!image.loadFromData(original)) return original;
  // A limit of 0 or less means no limit on that side.
  const bool tooWide = maxWidth > 0 && image.width() > maxWidth;
  const bool tooHigh = maxHeight > 0 && image.height() > maxHeight;
  const bool jpeg = IsJpeg(original);
  // A non-JPEG within the limits keeps its bytes. A JPEG is re-encoded at quality 70 even when it
  // already fits.
  if (!tooWide && !tooHigh && !jpeg) return original;
  if (tooWide || tooHigh) {
    // A missing limit uses the image's own size. For example, 4000x3000 with maxWidth 1600 and no
    // height limit becomes 1600x1200.
    const int w = maxWidth > 0 ? maxWidth : image.width();
    const int h = maxHeight > 0 ? maxHeight : image.height();
    image = image.scaled(w, h, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }
  QByteArray encoded;
  QBuffer buffer(&encoded);
  buffer.open(QIODevice::WriteOnly);
  const QByteArray format = jpeg ? QByteArray("JPEG") : GraphicFormatOfExtension(QFileInfo(file).suffix());
  // An unknown extension falls back to PNG.
  QImageWriter writer(&buffer, format.isEmpty() ? QByteArray("PNG") : format);
  if (jpeg) writer.setQuality(70);
  if (!writer.write(image)) return original;
  return jpeg ? WithMetadataOf(file, encoded) : encoded;
}

}  // namespace

void SetIgcxResizeQuestion(TIgcxResizeQuestion question) { Question() = std::move(question); }
const TIgcxResizeQuestion& IgcxResizeQuestion() { return Question(); }

QString IgcxEntryName(const QString& fileName) {
  QString name = QFileInfo(fileName).fileName();
  return name.replace(QLatin1String("igcx"), QLatin1String("igc"), Qt::CaseSensitive);
}

bool SaveFlightAsIgcx(TFlight& flight, const QString& fileName, const TIgcxProgress& progress) {
  auto* pics = dynamic_cast<TFlightPics*>(&flight.Photos());
  // A null pointer makes QMutexLocker lock nothing, for photo lists that are not TFlightPics.
  QMutexLocker lock(pics ? &pics->Lock() : nullptr);
  const int count = pics ? pics->Count() : 0;
  bool resize = false;
  int maxWidth = FlightSettings().IgcXImageWidth, maxHeight = FlightSettings().IgcXImageHeight;
  if (count > 0) {
    // Without an installed question the answer is mrNo, so photos are kept. Any answer other than
    // Yes or No cancels before anything is written.
    const int answer = Question() ? Question()(maxWidth, maxHeight) : mrNo;
    if (answer != mrYes && answer != mrNo) return false;
    // The sizes are stored even when the user chose No.
    FlightSettings().IgcXImageWidth = maxWidth;
    FlightSettings().IgcXImageHeight = maxHeight;
    resize = answer == mrYes;
  }
  const QString text = Tr("Saving to IGCX file");
  const auto report = [&](int percent, const QString& t) {
    if (progress) progress(percent, t);
  };
  report(0, text);
  // Ends the progress with an empty text on every way out, including exceptions.
  struct TEnd {
    const std::function<void(int, const QString&)>& report;
    ~TEnd() { report(0, QString()); }
  } end{report};

  TZipEntryList photos;
  for (int i = 0; i < count; ++i) {
    report(i * 100 / count, text);
    const QString name = pics->Items()[static_cast<size_t>(i)]->FileName.section(u';', 0, 0);
    const QString file = FlightPicPath(name);
    if (!QFileInfo(file).isFile()) continue;
    const QByteArray data = PhotoData(file, resize, maxWidth, maxHeight);
    photos.push_back({QStringLiteral("Pics/") + QFileInfo(file).fileName(), data});
  }
  QByteArray bytes = ZipListToStream(photos);
  QByteArray igc;
  {
    QBuffer buffer(&igc);
    buffer.open(QIODevice::WriteOnly);
    // FullPathsInRecords is off while the IGC text is written, so photo records name bare files
    // that match the Pics/ entries. It is restored afterwards, also when the save throws.
    const bool fullPaths = pics ? pics->FullPathsInRecords : true;
    if (pics) pics->FullPathsInRecords = false;
    try {
      flight.SaveToStream(buffer, fileName, true);
    } catch (...) {
      if (pics) pics->FullPathsInRecords = fullPaths;
      throw;
    }
    if (pics) pics->FullPathsInRecords = fullPaths;
  }
  bytes += ZipListToStream({{IgcxEntryName(fileName), igc}});

  QSaveFile out(fileName);
  // The old file stays unless the whole stream is written and committed.
  if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !CommitWhole(out))
    throw EAppError(Tr("Cannot write file %1.").arg(fileName));
  return true;
}
