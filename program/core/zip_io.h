// minizip reading and writing through a QIODevice (a file or a QBuffer), so
// archives can live in memory.
#pragma once

#include <minizip/ioapi.h>
#include <minizip/unzip.h>
#include <minizip/zip.h>

#include <QBuffer>
#include <QByteArray>

class QIODevice;

struct TZipIo {
  QIODevice* Device;
  bool Failed = false;  // a read or write of the device failed
};

// The minizip function table over io; io must outlive the archive handle.
zlib_filefunc64_def ZipIoFunctions(TZipIo& io);

// Entry information stamped with the local time now.
zip_fileinfo ZipFileInfoNow();

// An archive in memory opened for reading; the handle is closed with the
// reader. Handle() is null when the bytes hold no archive directory.
class TZipReader {
 public:
  explicit TZipReader(const QByteArray& archive);
  // The archive of an open, seekable device (a file), read where it lies;
  // the device must outlive the reader.
  explicit TZipReader(QIODevice& device);
  ~TZipReader();
  TZipReader(const TZipReader&) = delete;
  TZipReader& operator=(const TZipReader&) = delete;

  unzFile Handle() const noexcept { return FHandle; }
  explicit operator bool() const noexcept { return FHandle != nullptr; }

 private:
  QByteArray FBytes;
  QBuffer FBuffer;
  TZipIo FIo{&FBuffer};
  zlib_filefunc64_def FFunctions;
  unzFile FHandle = nullptr;
};

// An archive made in memory; the handle is closed with the writer unless
// Close() closed it first.
class TZipWriter {
 public:
  TZipWriter();
  ~TZipWriter();
  TZipWriter(const TZipWriter&) = delete;
  TZipWriter& operator=(const TZipWriter&) = delete;

  zipFile Handle() const noexcept { return FHandle; }
  explicit operator bool() const noexcept { return FHandle != nullptr; }
  // Writes the archive's directory; false when that or any write failed.
  bool Close();
  // The archive, whole once Close() succeeded.
  const QByteArray& Bytes() const noexcept { return FBytes; }

 private:
  QByteArray FBytes;
  QBuffer FBuffer;
  TZipIo FIo{&FBuffer};
  zlib_filefunc64_def FFunctions;
  zipFile FHandle = nullptr;
};
