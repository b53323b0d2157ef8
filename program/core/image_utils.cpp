/*
 * Loads pictures by mapping a file extension to a Qt decoder format, then optionally shrinks or
 * width-scales them smoothly and converts them to 32-bit ARGB, with a null QImage marking every
 * failure. Screen capture paints each screen's share of a global rectangle onto a black picture.
 * Zip archives are read through TZipReader into a list of name and bytes entries, with the total
 * unpacked size capped and every minizip failure raised as EAppError. Lists are written back
 * through TZipWriter as deflated entries with UTF-8 names. FirstArchiveEnd scans raw bytes for the
 * end record of a first archive that another follows.
 */
#include "core/image_utils.h"
#include "core/zip_io.h"

#include <QCoreApplication>
#include <algorithm>
#include <QCursor>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QScreen>
#include <QStringDecoder>
#include <minizip/unzip.h>
#include <minizip/zip.h>

#include "core/ansi_text.h"
#include "core/app_error.h"

namespace {

// Translates under the "Globals" context, so these messages share translations with other code
// using that context.
QString Tr(const char* text) { return QCoreApplication::translate("Globals", text); }

// Gives the extension with its dot, taken after the last dot: "archive.tar.gz" gives ".gz", and a
// name without a suffix gives an empty string.
QString ExtensionOf(const QString& fileName) {
  const QString suffix = QFileInfo(fileName).suffix();
  return suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix;
}

// An empty format or no bytes give a null image, so callers need only check the result; fromData
// also gives null when the bytes do not decode as that format.
QImage Decode(const QByteArray& bytes, const QByteArray& format) {
  if (format.isEmpty() || bytes.isEmpty()) return {};
  return QImage::fromData(bytes, format.constData());
}

// A null source or an empty target size gives a null image, so an empty size from FitSize ends a
// load as failed; an equal size returns the picture unscaled.
QImage Scaled(const QImage& img, QSize size) {
  if (img.isNull() || size.isEmpty()) return {};
  if (img.size() == size) return img;
  return img.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}


// Bit 11 of an entry's general-purpose flags, which the zip format sets when the stored name is
// UTF-8.
constexpr uLong Utf8NameFlag = 1u << 11;
// Archives that unpack to more than this are refused rather than exhausting memory.
constexpr qint64 MaxUnpackedBytes = qint64(1) << 30;

// A flagged name is taken as UTF-8; an unflagged one is still tried as strict UTF-8, and only
// bytes that fail that decoding fall back to Windows-1252, so plain ASCII names read the same
// either way.
QString DecodeEntryName(const QByteArray& raw, uLong flags) {
  if (flags & Utf8NameFlag) return QString::fromUtf8(raw);
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString asUtf8 = utf8.decode(raw);
  if (!utf8.hasError()) return asUtf8;
  // Names from Windows-made archives.
  return DecodeWindows1252(raw);
}

// Every read failure goes through here, so callers get one EAppError with the detail filled in and
// never a partial list.
[[noreturn]] void Damaged(const QString& detail) {
  throw EAppError(Tr("The zip archive is damaged (%1).").arg(detail));
}

}  // namespace

// --- Pictures

QByteArray GraphicFormatOfExtension(const QString& extension) {
  // Lowercased and given a leading dot, so "PNG", ".png" and ".PNG" all find "png".
  QString ext = extension.toLower();
  if (!ext.startsWith(QLatin1Char('.'))) ext.prepend(QLatin1Char('.'));
  static const struct {
    const char* Ext;
    const char* Format;
  } Kinds[] = {{".bmp", "bmp"}, {".png", "png"},  {".jpg", "jpeg"}, {".jpeg", "jpeg"},
               {".gif", "gif"}, {".tif", "tiff"}, {".tiff", "tiff"}};
  for (const auto& k : Kinds)
    if (ext == QLatin1String(k.Ext)) return k.Format;
  return {};
}

// Null when the extension is unknown, count is zero or negative, or the seek fails; read may
// return fewer than count bytes, which then usually fail to decode.
QImage LoadGraphicFromStream(QIODevice& stream, qint64 offset, qint64 count, const QString& extension) {
  const QByteArray format = GraphicFormatOfExtension(extension);
  if (format.isEmpty() || count <= 0 || !stream.seek(offset)) return {};
  return Decode(stream.read(count), format);
}

// The format comes from the name alone, never from the content, so a PNG saved under ".jpg" is
// decoded as JPEG and fails.
QImage LoadGraphicFromFile(const QString& fileName) {
  const QByteArray format = GraphicFormatOfExtension(ExtensionOf(fileName));
  if (format.isEmpty()) return {};
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return Decode(file.readAll(), format);
}

QSize FitSize(QSize picture, int maxWidth, int maxHeight) noexcept {
  const int w = picture.width(), h = picture.height();
  // A picture already within both bounds comes back unchanged; pictures are never enlarged.
  if (w <= maxWidth && h <= maxHeight) return picture;
  // Non-positive bounds, or an empty picture that does not fit, give an empty size, which Scaled
  // turns into a null image.
  if (maxWidth <= 0 || maxHeight <= 0 || w <= 0 || h <= 0) return {};
  // Integer quotients on purpose: a near-equal aspect fits by height.
  if (maxWidth / maxHeight < w / h) return {maxWidth, static_cast<int>(int64_t(maxWidth) * h / w)};
  // Height-bound case: 100x400 into 200x200 gives 1 < 0, which is false, so the height stays 200
  // and the width is 200*100/400 = 50; the 64-bit product keeps large sizes from overflowing.
  return {static_cast<int>(int64_t(maxHeight) * w / h), maxHeight};
}

QImage LoadGraphicFit(const QString& fileName, int maxWidth, int maxHeight) {
  const QImage img = LoadGraphicFromFile(fileName);
  if (img.isNull()) return {};
  // Decoded at full size first and shrunk afterwards, so memory use follows the file's own
  // dimensions.
  return Scaled(img, FitSize(img.size(), maxWidth, maxHeight));
}

QImage LoadBitmap32Fit(const QString& fileName, int maxWidth, int maxHeight) {
  return LoadGraphicFit(fileName, maxWidth, maxHeight).convertToFormat(QImage::Format_ARGB32);
}

QImage LoadBitmapFromFile(const QString& fileName) {
  return LoadGraphicFromFile(fileName).convertToFormat(QImage::Format_ARGB32);
}

// TIFF files are refused here, although LoadGraphicFromFile accepts them.
QImage LoadGraphicWidth(const QString& fileName, int width) {
  const QByteArray format = GraphicFormatOfExtension(ExtensionOf(fileName));
  if (format.isEmpty() || format == "tiff" || width <= 0) return {};
  const QImage img = LoadGraphicFromFile(fileName);
  if (img.isNull()) return {};
  if (img.width() == width) return img;
  // The height follows the aspect: width 200 for a 400x300 picture gives 200*300/400 = 150.
  return Scaled(img, {width, static_cast<int>(int64_t(width) * img.height() / img.width())});
}

QImage LoadBitmap32Width(const QString& fileName, int width) {
  return LoadGraphicWidth(fileName, width).convertToFormat(QImage::Format_ARGB32);
}

void CaptureScreenRect(QImage& bitmap, const QRect& rect, bool withCursor) {
  // RGB32 has no alpha; an empty rectangle gives a null picture and nothing is drawn.
  bitmap = QImage(rect.size(), QImage::Format_RGB32);
  if (bitmap.isNull()) return;
  // Black remains wherever no screen covers the rectangle.
  bitmap.fill(Qt::black);
  QPainter painter(&bitmap);
  // Each screen contributes only its overlap with the rectangle; grabWindow takes coordinates
  // local to that screen, hence the translation, and the shot is drawn at the overlap's place
  // within the picture.
  for (QScreen* screen : QGuiApplication::screens()) {
    const QRect part = rect.intersected(screen->geometry());
    if (part.isEmpty()) continue;
    const QRect local = part.translated(-screen->geometry().topLeft());
    const QPixmap shot = screen->grabWindow(0, local.x(), local.y(), local.width(), local.height());
    if (!shot.isNull()) painter.drawPixmap(part.topLeft() - rect.topLeft(), shot);
  }
  const QCursor* over = QGuiApplication::overrideCursor();
  // The mark is left out while the application shows a blank override cursor, since the mouse is
  // then hidden.
  if (withCursor && !(over && over->shape() == Qt::BlankCursor)) {
    // The system cursor's picture is not available; draw a plain arrow at
    // its hot spot.
    const QPoint at = QCursor::pos() - rect.topLeft();
    // Drawn only when the hot spot lies inside the captured area.
    if (QRect(QPoint(0, 0), rect.size()).contains(at)) {
      // A fixed arrow outline, 16 pixels tall with its tip at the hot spot, filled white with a
      // black edge.
      QPainterPath arrow;
      arrow.moveTo(at);
      arrow.lineTo(at + QPoint(0, 16));
      arrow.lineTo(at + QPoint(4, 12));
      arrow.lineTo(at + QPoint(11, 11));
      arrow.closeSubpath();
      painter.setRenderHint(QPainter::Antialiasing);
      painter.setPen(Qt::black);
      painter.setBrush(Qt::white);
      painter.drawPath(arrow);
    }
  }
}

// --- Streams

std::unique_ptr<QBuffer> RawToMemStream(const QByteArray& raw) {
  auto buffer = std::make_unique<QBuffer>();
  buffer->setData(raw);
  // Opened read/write so callers can append to the bytes as well as read them.
  buffer->open(QIODevice::ReadWrite);
  return buffer;
}

void StreamToRawStr(QIODevice& stream, QByteArray& raw) {
  // Sequential devices cannot seek, so they are read from wherever they stand.
  if (!stream.isSequential()) stream.seek(0);
  raw = stream.readAll();
}

// --- Zip

TZipEntryList UnzipStreamToList(QIODevice& zipStream) {
  // The whole stream is loaded into memory, then read as bytes.
  QByteArray bytes;
  StreamToRawStr(zipStream, bytes);
  return UnzipStreamToList(bytes);
}

namespace {

// Every entry of the open archive; archiveSize bounds what a declared size
// may make it reserve.
TZipEntryList UnzipReaderToList(const TZipReader& reader, qint64 archiveSize) {
  // A reader that tests false cannot be walked and is reported as having no directory.
  if (!reader) Damaged(Tr("no archive directory"));
  unzFile zf = reader.Handle();

  TZipEntryList list;
  // Running sum of unpacked bytes across all entries, so the cap applies to the archive as a whole
  // rather than to each entry.
  qint64 total = 0;
  for (int rc = unzGoToFirstFile(zf); rc == UNZ_OK; rc = unzGoToNextFile(zf)) {
    unz_file_info64 info{};
    // The first call, without a name buffer, only learns the name's length; the second fills a
    // buffer of exactly that size.
    if (unzGetCurrentFileInfo64(zf, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) Damaged(Tr("entry header"));
    QByteArray rawName(static_cast<qsizetype>(info.size_filename), '\0');
    if (unzGetCurrentFileInfo64(zf, &info, rawName.data(), static_cast<uLong>(rawName.size()), nullptr, 0, nullptr,
                                0) != UNZ_OK)
      Damaged(Tr("entry header"));
    TZipEntry entry{DecodeEntryName(rawName, info.flag), {}};

    if (unzOpenCurrentFile(zf) != UNZ_OK) Damaged(entry.Name);
    // The declared size saves regrowing the buffer; it is believed only as
    // far as deflate can expand what the archive holds.
    const qint64 expandable =
        static_cast<qint64>(std::min<ZPOS64_T>(info.compressed_size, static_cast<ZPOS64_T>(archiveSize))) * 1032 + 65536;
    // Example: an entry of 1000 compressed bytes declaring 5 GB reserves the least of 1 GiB,
    // 1000*1032 + 65536 = 1,097,536, and what remains of the cap; the compressed size is itself
    // clamped to the archive size first.
    entry.Data.reserve(static_cast<qsizetype>(
        std::min<qint64>({static_cast<qint64>(std::min<ZPOS64_T>(info.uncompressed_size, MaxUnpackedBytes)), expandable,
                          MaxUnpackedBytes - total})));
    // Data is appended in 64 KiB chunks as it arrives, so a declared size that is too small only
    // costs regrowth.
    char chunk[65536];
    for (;;) {
      const int n = unzReadCurrentFile(zf, chunk, sizeof chunk);
      // A negative result is a minizip error; the entry is closed before the throw so the reader
      // is not left with an open entry.
      if (n < 0) {
        unzCloseCurrentFile(zf);
        Damaged(entry.Name);
      }
      if (n == 0) break;
      total += n;
      // Checked before appending, so no chunk beyond the 1 GiB total is kept.
      if (total > MaxUnpackedBytes) {
        unzCloseCurrentFile(zf);
        Damaged(Tr("too large"));
      }
      entry.Data.append(chunk, n);
    }
    // Closing is where minizip reports a checksum failure of the data just read.
    if (unzCloseCurrentFile(zf) != UNZ_OK) Damaged(entry.Name);  // CRC mismatch
    list.push_back(std::move(entry));
  }
  return list;
}

}  // namespace

TZipEntryList UnzipStreamToList(const QByteArray& zipBytes) {
  // An archive without entries is only its end record, which minizip cannot
  // find at offset 0.
  if (zipBytes.startsWith("PK\x05\x06")) return {};
  const TZipReader reader(zipBytes);
  // The byte count bounds every declared compressed size when reserving.
  return UnzipReaderToList(reader, zipBytes.size());
}

TZipEntryList UnzipDeviceToList(QIODevice& device) {
  // The device is read from its start; a device that cannot seek is reported as damaged.
  if (!device.seek(0)) Damaged(Tr("no archive directory"));
  // peek leaves the position unchanged, so the reader still sees the archive from offset 0.
  if (device.peek(4) == QByteArray("PK\x05\x06", 4)) return {};
  const TZipReader reader(device);
  return UnzipReaderToList(reader, device.size());
}

QByteArray ZipListToStream(const TZipEntryList& list, int level) {
  TZipWriter writer;
  if (!writer) throw EAppError(Tr("Could not create the zip archive."));
  zipFile zf = writer.Handle();

  // One time stamp, taken once, serves every entry.
  zip_fileinfo fi = ZipFileInfoNow();

  bool ok = true;
  for (const TZipEntry& e : list) {
    const QByteArray name = e.Name.toUtf8();
    // Entries of at least 0xFFFFFFFF bytes need zip64 headers because 32-bit size fields cannot
    // hold them.
    const int zip64 = e.Data.size() >= 0xFFFFFFFFLL ? 1 : 0;
    // Raw deflate (negative window bits), as the zip format stores it, with the UTF-8 name flag
    // set because names are written as UTF-8.
    ok = zipOpenNewFileInZip4_64(zf, name.constData(), &fi, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                 level, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0,
                                 0, Utf8NameFlag, zip64) == ZIP_OK;
    for (qsizetype done = 0; ok && done < e.Data.size();) {
      // Pieces of at most 1 GiB fit the unsigned size parameter; 2.5 GiB goes out as 1 GiB, 1 GiB
      // and 0.5 GiB.
      const auto n = static_cast<unsigned>(std::min<qsizetype>(e.Data.size() - done, 1 << 30));
      ok = zipWriteInFileInZip(zf, e.Data.constData() + done, n) == ZIP_OK;
      done += n;
    }
    if (ok) ok = zipCloseFileInZip(zf) == ZIP_OK;
    if (!ok) break;
  }
  // The writer is closed even after a failure, and only then is the error raised; bytes are
  // returned only when every step succeeded.
  const bool closed = writer.Close();
  if (!ok || !closed) throw EAppError(Tr("Could not create the zip archive."));
  return writer.Bytes();
}

bool AddFileToZipList(const QString& fileName, TZipEntryList* list, const QString& entryName) {
  // A missing file, a failed open or a read error each return false and leave the list unchanged.
  if (list == nullptr || !QFileInfo::exists(fileName)) return false;
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) return false;
  QByteArray data = file.readAll();
  if (file.error() != QFileDevice::NoError) return false;
  // Without an entry name, the file's name without its folders becomes the entry name.
  list->push_back({entryName.isEmpty() ? QFileInfo(fileName).fileName() : entryName, std::move(data)});
  return true;
}

qsizetype FirstArchiveEnd(const QByteArray& bytes) noexcept {
  constexpr qsizetype endRecordSize = 22;
  // Little-endian fields are read byte by byte, as the zip format stores them.
  const auto u16 = [&](qsizetype at) {
    return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8;
  };
  const auto u32 = [&](qsizetype at) { return u16(at) | u16(at + 2) << 16; };
  static const QByteArray endSig("PK\x05\x06", 4);
  static const QByteArray dirSig("PK\x01\x02", 4);
  // Each occurrence of the end signature is tried in order, and the first to pass every check is
  // taken.
  for (qsizetype p = bytes.indexOf(endSig); p >= 0; p = bytes.indexOf(endSig, p + 1)) {
    // A signature too close to the end to hold a whole 22-byte record stops the scan.
    if (p + endRecordSize > bytes.size()) break;
    // Fields read: total entries at +10, directory size at +12, directory offset at +16, comment
    // length at +20; below, the disk numbers at +4 and +6 and this disk's entries at +8.
    const uint32_t entries = u16(p + 10);
    const qint64 dirSize = u32(p + 12);
    const qint64 dirOffset = u32(p + 16);
    // The archive ends after the record and its comment: a record at 1000 with no comment ends at
    // 1022.
    const qsizetype end = p + endRecordSize + u16(p + 20);
    // One disk only, and a directory that ends where the record starts.
    if (u16(p + 4) != 0 || u16(p + 6) != 0 || u16(p + 8) != entries) continue;
    // Offsets count from the start of bytes: a 100-byte directory at 900 fits a record at 1000.
    if (dirOffset + dirSize != p || end > bytes.size()) continue;
    // A non-empty directory must begin with a central directory header signature.
    if (entries > 0 && bytes.mid(dirOffset, 4) != dirSig) continue;
    return end;
  }
  return -1;
}
