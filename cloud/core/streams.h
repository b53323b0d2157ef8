// Byte streams: the abstract base with status-code results, growable memory,
// a view of caller memory, files, a read-ahead buffer, and the whole-stream
// helpers (content block, copy with terminator, zlib compression).
#pragma once

#include <cstdint>

#include "core/nbase.h"

namespace cloud {

// Status codes of every stream operation.
enum : int32_t {
  kStreamOk = 0,
  kStreamEnd = 1,       // end of data (memory streams: nothing left to read)
  kStreamNoMemory = 2,
  kStreamBadArg = 3,    // bad argument or not supported by this stream
  kStreamIoError = 4,   // input/output error, or no data block available
};

// Open flags of file streams.
enum : uint32_t {
  kOpenRead = 0x1,
  kOpenWrite = 0x2,
  kShareRead = 0x10000,   // accepted for compatibility; Linux has no share modes
  kShareWrite = 0x20000,
  kOpenCreate = 0x1000000,  // create or truncate
};

// Positions and sizes are 32-bit. Out parameters may be null; they are set
// to 0 before any work.
class CStreamBase : public CNBase, public INLockable {
 public:
  CStreamBase() noexcept = default;
  ~CStreamBase() override = default;

  virtual int16_t Open(const char* path, uint32_t flags) = 0;
  virtual void Close() noexcept = 0;
  virtual int32_t Read(void* buffer, int32_t count, int32_t* bytesRead) = 0;
  virtual int32_t Write(const void* bytes, int32_t count, int32_t* bytesWritten) = 0;
  virtual int16_t IsOpen() const noexcept = 0;
  // origin: 0 start, 1 current position, 2 end.
  virtual int32_t Seek(int32_t offset, int32_t origin, int32_t* newPos) = 0;
  virtual int32_t SetSize(int32_t size) = 0;
  // The stream's bytes as one block, where it has one; `length` is required.
  virtual int32_t GetContentPtr(void** pointer, int32_t* length) = 0;
  virtual int32_t Flush() = 0;
  // Copies up to count bytes from the current position through a 10240-byte block.
  virtual int32_t CopyTo(CStreamBase* dest, int32_t count, int32_t* bytesRead, int32_t* bytesWritten);

  // Size by seeking to the end and back; 0 when the position cannot be read
  // or the end not reached; throws CNExcept 7 when the position is lost.
  int32_t GetSize();

  CCS* GetLock() noexcept override { return &FLock; }

 private:
  CCS FLock;
};

// Growable memory: starts with 4000 bytes, doubles when full.
class CStreamMemory : public CStreamBase {
 public:
  static constexpr int32_t kInitialCapacity = 4000;

  CStreamMemory() noexcept;
  ~CStreamMemory() override;

  int16_t Open(const char* path, uint32_t flags) override;
  void Close() noexcept override;
  int32_t Read(void* buffer, int32_t count, int32_t* bytesRead) override;
  int32_t Write(const void* bytes, int32_t count, int32_t* bytesWritten) override;
  int16_t IsOpen() const noexcept override { return FBuffer != nullptr; }
  int32_t Seek(int32_t offset, int32_t origin, int32_t* newPos) override;
  int32_t SetSize(int32_t size) override;
  int32_t GetContentPtr(void** pointer, int32_t* length) override;
  int32_t Flush() override { return kStreamOk; }

  int32_t Capacity() const noexcept { return FCapacity; }
  int32_t Position() const noexcept { return FPosition; }
  int32_t Size() const noexcept { return FSize; }
  // Size and position 0, keeping the buffer (the read-ahead buffer refills it).
  void Clear() noexcept { FSize = FPosition = 0; }

 private:
  // Makes room for `needed` bytes (max(needed, 2 x capacity)); false when out of memory.
  bool Reserve(int64_t needed) noexcept;
  // Sets the size to n >= size; new bytes are zero.
  int32_t Grow(int64_t n) noexcept;

  uint8_t* FBuffer = nullptr;
  int32_t FSize = 0;
  int32_t FPosition = 0;
  int32_t FCapacity = 0;
};

// A read-only view of caller memory; Write attaches bytes without copying.
// The caller keeps the bytes alive while the stream is used.
class CStreamPtrMemory : public CStreamBase {
 public:
  CStreamPtrMemory() noexcept = default;

  int16_t Open(const char* path, uint32_t flags) override;
  void Close() noexcept override;
  int32_t Read(void* buffer, int32_t count, int32_t* bytesRead) override;
  int32_t Write(const void* bytes, int32_t count, int32_t* bytesWritten) override;
  int16_t IsOpen() const noexcept override { return 1; }
  int32_t Seek(int32_t offset, int32_t origin, int32_t* newPos) override;
  int32_t SetSize(int32_t) override { return kStreamBadArg; }
  int32_t GetContentPtr(void** pointer, int32_t* length) override;
  int32_t Flush() override { return kStreamOk; }

 private:
  const uint8_t* FData = nullptr;
  int32_t FSize = 0;
  int32_t FPosition = 0;
};

// A file; paths are UTF-8.
class CStreamFile : public CStreamBase {
 public:
  CStreamFile() noexcept = default;
  ~CStreamFile() override;

  int16_t Open(const char* path, uint32_t flags) override;
  void Close() noexcept override;
  int32_t Read(void* buffer, int32_t count, int32_t* bytesRead) override;
  int32_t Write(const void* bytes, int32_t count, int32_t* bytesWritten) override;
  int16_t IsOpen() const noexcept override { return FHandle >= 0; }
  int32_t Seek(int32_t offset, int32_t origin, int32_t* newPos) override;
  int32_t SetSize(int32_t size) override;
  int32_t GetContentPtr(void** pointer, int32_t* length) override;
  int32_t Flush() override;

 private:
  int FHandle = -1;
};

// Opens a path for reading (others may read).
class CStreamFileR : public CStreamFile {
 public:
  explicit CStreamFileR(const char* path) { Open(path, kOpenRead | kShareRead); }
};

// Opens a path with the given flags.
class CStreamFileRW : public CStreamFile {
 public:
  CStreamFileRW(const char* path, uint32_t flags) { Open(path, flags); }
};

// Read-ahead buffer over another stream; every operation holds the stream's
// own section. Positions are the source's, which runs ahead of the bytes
// consumed by up to one refill.
class CStreamBuffer : public CStreamBase {
 public:
  static constexpr int32_t kRefill = 32768;

  CStreamBuffer() noexcept = default;
  ~CStreamBuffer() override;

  // Adds a reference to the source (null detaches); buffered bytes are dropped.
  void SetSource(CStreamBase* source) noexcept;
  CStreamBase* Source() const noexcept { return FSource; }

  int16_t Open(const char* path, uint32_t flags) override { return IsOpen(); }
  void Close() noexcept override;
  int32_t Read(void* buffer, int32_t count, int32_t* bytesRead) override;
  int32_t Write(const void* bytes, int32_t count, int32_t* bytesWritten) override;
  int16_t IsOpen() const noexcept override { return FSource != nullptr; }
  int32_t Seek(int32_t offset, int32_t origin, int32_t* newPos) override;
  int32_t SetSize(int32_t) override { return kStreamIoError; }
  int32_t GetContentPtr(void** pointer, int32_t* length) override;
  int32_t Flush() override;

 private:
  void Discard() noexcept;

  CStreamMemory FBuffer;
  CStreamBase* FSource = nullptr;
};

// Rewinds the stream and returns its whole content as one block. The result
// (the stream itself with a reference added, or a new memory copy) is
// released by the caller; null arguments give null.
CStreamBase* GetStreamBuffer(CStreamBase* stream, void** pointer, int32_t* length);

// Copies the stream (from its start when fromStart is set) into a new memory
// stream followed by one 0 byte; the reported length includes the 0 byte.
// The caller releases the result; null on failure.
CStreamMemory* CopyStreamWithNul(CStreamBase* stream, void** pointer, int32_t* length, bool fromStart);

// zlib format (header and Adler-32), level 6, in 60000-byte blocks. The
// optional dictionary stream's block becomes the preset dictionary.
bool CompressStream(CStreamBase* source, CStreamBase* dest, CStreamBase* dictionary = nullptr);
// Fails on corrupt or truncated data; a stream made with a preset dictionary
// needs the same dictionary here.
bool DecompressStream(CStreamBase* source, CStreamBase* dest, CStreamBase* dictionary = nullptr);

}  // namespace cloud
