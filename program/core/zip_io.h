// minizip reading and writing through a QIODevice (a file or a QBuffer), so
// archives can live in memory.
#pragma once

#include <minizip/ioapi.h>
#include <minizip/zip.h>

class QIODevice;

struct TZipIo {
  QIODevice* Device;
  bool Failed = false;  // a read or write of the device failed
};

// The minizip function table over io; io must outlive the archive handle.
zlib_filefunc64_def ZipIoFunctions(TZipIo& io);

// Entry information stamped with the local time now.
zip_fileinfo ZipFileInfoNow();
