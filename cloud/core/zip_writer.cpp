#include "core/zip_writer.h"

#include <minizip/zip.h>

#include <ctime>
#include <memory>

#include "core/streams.h"

namespace cloud {

namespace {

constexpr int32_t kBlock = 8192;

// The archive's "file" is the destination stream; the handle minizip keeps
// is this holder, which also remembers the last stream status.
struct ZipIo {
  CStreamBase* stream;
  int32_t status = kStreamOk;
};

voidpf ZCALLBACK IoOpen(voidpf opaque, const char*, int mode) {
  auto* stream = static_cast<CStreamBase*>(opaque);
  if (!stream) return nullptr;
  stream->Seek(0, 0, nullptr);
  // A new archive replaces what the stream held: a stale tail would end in
  // somebody else's central directory.
  if (mode & ZLIB_FILEFUNC_MODE_CREATE) stream->SetSize(0);
  return new (std::nothrow) ZipIo{stream};
}

uLong ZCALLBACK IoRead(voidpf, voidpf handle, void* buffer, uLong size) {
  auto* io = static_cast<ZipIo*>(handle);
  int32_t n = 0;
  io->status = io->stream->Read(buffer, static_cast<int32_t>(size), &n);
  // The end of a memory stream is no error for the zip library.
  if (io->status == kStreamEnd) io->status = kStreamOk;
  return io->status == kStreamOk ? static_cast<uLong>(n) : 0;
}

uLong ZCALLBACK IoWrite(voidpf, voidpf handle, const void* buffer, uLong size) {
  auto* io = static_cast<ZipIo*>(handle);
  int32_t n = 0;
  io->status = io->stream->Write(buffer, static_cast<int32_t>(size), &n);
  return io->status == kStreamOk ? static_cast<uLong>(n) : 0;
}

long ZCALLBACK IoTell(voidpf, voidpf handle) {
  auto* io = static_cast<ZipIo*>(handle);
  int32_t pos = 0;
  io->status = io->stream->Seek(0, 1, &pos);
  return io->status == kStreamOk ? pos : -1;
}

long ZCALLBACK IoSeek(voidpf, voidpf handle, uLong offset, int origin) {
  auto* io = static_cast<ZipIo*>(handle);
  int32_t mode;
  switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET: mode = 0; break;
    case ZLIB_FILEFUNC_SEEK_CUR: mode = 1; break;
    case ZLIB_FILEFUNC_SEEK_END: mode = 2; break;
    default: return -1;
  }
  io->status = io->stream->Seek(static_cast<int32_t>(offset), mode, nullptr);
  return io->status == kStreamOk ? 0 : -1;
}

int ZCALLBACK IoClose(voidpf, voidpf handle) {
  delete static_cast<ZipIo*>(handle);
  return 0;
}

int ZCALLBACK IoError(voidpf, voidpf handle) { return static_cast<ZipIo*>(handle)->status; }

}  // namespace

int32_t ZipAddStream(const CString& entryName, void* archive, CStreamBase* source, int32_t level) {
  if (!archive || !source || !source->IsOpen()) return kZipBadSource;
  source->Seek(0, 0, nullptr);
  CString name = entryName;
  name.Replace("\\", "/");

  std::unique_ptr<char[]> buffer(new (std::nothrow) char[kBlock]);
  if (!buffer) return kZipBadSource;

  zip_fileinfo info{};
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  info.tmz_date.tm_sec = static_cast<uInt>(local.tm_sec);
  info.tmz_date.tm_min = static_cast<uInt>(local.tm_min);
  info.tmz_date.tm_hour = static_cast<uInt>(local.tm_hour);
  info.tmz_date.tm_mday = static_cast<uInt>(local.tm_mday);
  info.tmz_date.tm_mon = static_cast<uInt>(local.tm_mon);
  info.tmz_date.tm_year = static_cast<uInt>(local.tm_year + 1900);

  zipFile zip = static_cast<zipFile>(archive);
  const int started = zipOpenNewFileInZip(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                          level);
  if (started != ZIP_OK) return started;
  int32_t status = kZipOk;
  for (;;) {
    int32_t n = 0;
    const int32_t read = source->Read(buffer.get(), kBlock, &n);
    if (read != kStreamOk && read != kStreamEnd) {
      status = kZipCannotOpen;  // a source that fails must not give a short entry
      break;
    }
    if (n <= 0) break;
    if (zipWriteInFileInZip(zip, buffer.get(), static_cast<unsigned>(n)) < 0) {
      status = kZipCannotOpen;
      break;
    }
  }
  const int closed = zipCloseFileInZip(zip);
  return status != kZipOk ? status : closed;
}

int32_t ZipStreamToStream(CStreamBase* dest, CStreamBase* source, const CString& entryName, bool append,
                          int32_t level) {
  if (!dest) return kZipCannotOpen;
  zlib_filefunc_def io{};
  io.zopen_file = IoOpen;
  io.zread_file = IoRead;
  io.zwrite_file = IoWrite;
  io.ztell_file = IoTell;
  io.zseek_file = IoSeek;
  io.zclose_file = IoClose;
  io.zerror_file = IoError;
  io.opaque = dest;
  // minizip wants a name; the stream in opaque is the file.
  zipFile zip = zipOpen2("stream", append ? APPEND_STATUS_ADDINZIP : APPEND_STATUS_CREATE, nullptr, &io);
  if (!zip) return kZipCannotOpen;
  const int32_t status = ZipAddStream(entryName, zip, source, level);
  const int closed = zipClose(zip, nullptr);
  // A central directory that was not written leaves no archive.
  return status != kZipOk ? status : closed;
}

}  // namespace cloud
