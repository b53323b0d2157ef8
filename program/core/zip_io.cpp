/*
 * Adapts minizip's file-function table to a QIODevice so archives can be read and written through
 * a buffer or file. The TZipIo given as opaque comes back from the open callback as the stream,
 * and each other callback reads, writes, tells or seeks on its Device. A failed read or write is
 * recorded in Failed, which the error callback reports and Close() checks. The reader and writer
 * keep the buffer, the TZipIo and the table as members, so these live as long as the handle that
 * uses them.
 */
#include "core/zip_io.h"

#include <QDateTime>
#include <QIODevice>

namespace {

// The opaque TZipIo becomes the stream that every other callback receives; the name and mode are
// ignored.
voidpf ZCALLBACK IoOpen(voidpf opaque, const void*, int) { return opaque; }

uLong ZCALLBACK IoRead(voidpf, voidpf stream, void* buf, uLong size) {
  auto* io = static_cast<TZipIo*>(stream);
  const qint64 n = io->Device->read(static_cast<char*>(buf), static_cast<qint64>(size));
  // A negative count sets Failed and reports zero bytes, so minizip sees a short read and IoError
  // then answers 1.
  if (n < 0) {
    io->Failed = true;
    return 0;
  }
  return static_cast<uLong>(n);
}

uLong ZCALLBACK IoWrite(voidpf, voidpf stream, const void* buf, uLong size) {
  auto* io = static_cast<TZipIo*>(stream);
  const qint64 n = io->Device->write(static_cast<const char*>(buf), static_cast<qint64>(size));
  if (n < 0) {
    io->Failed = true;
    return 0;
  }
  return static_cast<uLong>(n);
}

ZPOS64_T ZCALLBACK IoTell(voidpf, voidpf stream) {
  return static_cast<ZPOS64_T>(static_cast<TZipIo*>(stream)->Device->pos());
}

long ZCALLBACK IoSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  QIODevice* dev = static_cast<TZipIo*>(stream)->Device;
  const auto off = static_cast<qint64>(offset);
  qint64 target = off;
  if (origin == ZLIB_FILEFUNC_SEEK_CUR) target = dev->pos() + off;
  else if (origin == ZLIB_FILEFUNC_SEEK_END) target = dev->size() + off;
  // The target is computed from the start, the current position or the size; one before 0 or past
  // the end gives -1 without moving. For example, on a 100-byte device SEEK_END with offset 0 goes
  // to 100, while offset 1 fails.
  if (target < 0 || target > dev->size()) return -1;
  return dev->seek(target) ? 0 : -1;
}

// Closing does nothing here: the device is owned by the reader, the writer or the caller.
int ZCALLBACK IoClose(voidpf, voidpf) { return 0; }

int ZCALLBACK IoError(voidpf, voidpf stream) { return static_cast<TZipIo*>(stream)->Failed ? 1 : 0; }

}  // namespace

zlib_filefunc64_def ZipIoFunctions(TZipIo& io) {
  zlib_filefunc64_def f{};
  f.zopen64_file = IoOpen;
  f.zread_file = IoRead;
  f.zwrite_file = IoWrite;
  f.ztell64_file = IoTell;
  f.zseek64_file = IoSeek;
  f.zclose_file = IoClose;
  f.zerror_file = IoError;
  f.opaque = &io;
  return f;
}

TZipReader::TZipReader(const QByteArray& archive) : FBytes(archive), FBuffer(&FBytes) {
  // The buffer has to be open before unzOpen2_64, which reads the archive directory at once;
  // FHandle stays null when that fails.
  FBuffer.open(QIODevice::ReadOnly);
  FFunctions = ZipIoFunctions(FIo);
  FHandle = unzOpen2_64("memory", &FFunctions);
}

TZipReader::TZipReader(QIODevice& device) : FIo{&device} {
  FFunctions = ZipIoFunctions(FIo);
  FHandle = unzOpen2_64("device", &FFunctions);
}

TZipReader::~TZipReader() {
  if (FHandle) unzClose(FHandle);
}

TZipWriter::TZipWriter() : FBuffer(&FBytes) {
  FBuffer.open(QIODevice::ReadWrite);
  FFunctions = ZipIoFunctions(FIo);
  FHandle = zipOpen2_64("memory", APPEND_STATUS_CREATE, nullptr, &FFunctions);
}

TZipWriter::~TZipWriter() {
  if (FHandle) zipClose(FHandle, nullptr);
}

bool TZipWriter::Close() {
  if (!FHandle) return false;
  const bool closed = zipClose(FHandle, nullptr) == ZIP_OK;
  // The handle is cleared even when zipClose fails, so the destructor never closes it a second
  // time.
  FHandle = nullptr;
  return closed && !FIo.Failed;
}

zip_fileinfo ZipFileInfoNow() {
  const QDateTime now = QDateTime::currentDateTime();
  zip_fileinfo fi{};
  fi.tmz_date.tm_sec = static_cast<uInt>(now.time().second());
  fi.tmz_date.tm_min = static_cast<uInt>(now.time().minute());
  fi.tmz_date.tm_hour = static_cast<uInt>(now.time().hour());
  fi.tmz_date.tm_mday = static_cast<uInt>(now.date().day());
  // Months count from zero as in tm_mon, so June is stored as 5; the year is stored whole.
  fi.tmz_date.tm_mon = static_cast<uInt>(now.date().month() - 1);
  fi.tmz_date.tm_year = static_cast<uInt>(now.date().year());
  return fi;
}
