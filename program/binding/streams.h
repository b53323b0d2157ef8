// Wrappers of the library's byte streams, through which files, downloads and
// database images cross the boundary. TCStreamBase is abstract: it is only
// adopted (a stream held by a record, a stream argument) and never owns.
#pragma once

#include <QString>
#include <cstdint>

#include "binding/counted.h"

class TCStreamBase : public TCNBase {
 public:
  // Adopts a stream without owning it; asking to own it is refused (logged).
  TCStreamBase(HostObj cObj, bool ownObj) noexcept;
  ~TCStreamBase() override;

  HostObj GetCObjPtr() const noexcept { return FCStreamBasePtr; }

  bool IsOpen() const noexcept;
  // The whole content and its length in bytes; the buffer stays the
  // stream's until it is written, resized or destroyed. nil and size 0 for
  // a stream without a content block (a file, a closed memory stream).
  void* GetContentPtr(int32_t& size) const noexcept;
  // The stream's write of `size` bytes: a pointer stream attaches the buffer
  // without copying, any other stream copies the bytes in at its position.
  // Returns the library's status (0 success).
  int32_t SetContentPtr(const void* buffer, int32_t size) noexcept;

 protected:
  TCStreamBase(HostObj cObj, bool ownObj, TLevel) noexcept;
  const char* NonDisposingClass() const noexcept override { return "TCStreamBase"; }

 private:
  HostObj FCStreamBasePtr;
};

class TCStreamMemory : public TCStreamBase {
 public:
  // A new, empty memory stream that this wrapper owns.
  TCStreamMemory();
  TCStreamMemory(HostObj cObj, bool ownObj) noexcept;
  ~TCStreamMemory() override;

  HostObj GetCObjPtr() const noexcept { return FCStreamMemoryPtr; }

 protected:
  const char* NonDisposingClass() const noexcept override { return nullptr; }

 private:
  HostObj FCStreamMemoryPtr;
};

class TCStreamPtrMemory : public TCStreamBase {
 public:
  // A new pointer stream (nothing attached) that this wrapper owns.
  TCStreamPtrMemory();
  TCStreamPtrMemory(HostObj cObj, bool ownObj) noexcept;
  ~TCStreamPtrMemory() override;

  HostObj GetCObjPtr() const noexcept { return FCStreamPtrMemoryPtr; }

 protected:
  const char* NonDisposingClass() const noexcept override { return nullptr; }

 private:
  HostObj FCStreamPtrMemoryPtr;
};

class TCStreamFile : public TCStreamBase {
 public:
  // Opens the named file in the library with the library's access mode
  // bits; IsOpen tells whether that worked.
  TCStreamFile(const QString& csFile, uint32_t dwAccess);
  TCStreamFile(HostObj cObj, bool ownObj) noexcept;
  ~TCStreamFile() override;

  HostObj GetCObjPtr() const noexcept { return FCStreamFilePtr; }

 protected:
  const char* NonDisposingClass() const noexcept override { return nullptr; }

 private:
  HostObj FCStreamFilePtr;
};
