// Our declarations of the 7-Zip plugin's archive interfaces (7z.so of
// p7zip-full), enough to open an archive from memory and extract it.
//
// Layout contract, checked when the plugin is loaded: IUnknown has exactly
// its three methods (no virtual-destructor slots: GetModuleProp(0) answers
// 0), ordinary x86-64 virtual calls, 32-bit HRESULT/ULONG/PROPID, 32-bit
// wchar_t in BSTRs, 16-byte PROPVARIANT.
#pragma once

#include <cstdint>

namespace cloud::sevenzip {

using HRESULT = int32_t;
using ULONG = uint32_t;
using PROPID = uint32_t;
using VARTYPE = uint16_t;
using BSTR = wchar_t*;  // text after a 4-byte byte count, from the plugin's SysAllocString

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80004004u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);

struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};

inline bool operator==(const GUID& a, const GUID& b) noexcept {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i)
    if (a.Data4[i] != b.Data4[i]) return false;
  return true;
}

// 23170F69-40C1-278A-0000-00yy00xx0000
constexpr GUID Iid7z(uint8_t group, uint8_t sub) noexcept {
  return GUID{0x23170F69u, 0x40C1u, 0x278Au, {0, 0, 0, group, 0, sub, 0, 0}};
}

inline constexpr GUID IID_IUnknown{0x00000000u, 0x0000u, 0x0000u, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr GUID IID_IProgress = Iid7z(0x00, 0x05);
inline constexpr GUID IID_ISequentialInStream = Iid7z(0x03, 0x01);
inline constexpr GUID IID_ISequentialOutStream = Iid7z(0x03, 0x02);
inline constexpr GUID IID_IInStream = Iid7z(0x03, 0x03);
inline constexpr GUID IID_IStreamGetSize = Iid7z(0x03, 0x06);
inline constexpr GUID IID_ICryptoGetTextPassword = Iid7z(0x05, 0x10);
inline constexpr GUID IID_IArchiveOpenCallback = Iid7z(0x06, 0x10);
inline constexpr GUID IID_IArchiveExtractCallback = Iid7z(0x06, 0x20);
inline constexpr GUID IID_IInArchive = Iid7z(0x06, 0x60);

// PROPVARIANT: type at 0, value at 8.
enum : VARTYPE { VT_EMPTY = 0, VT_BSTR = 8, VT_BOOL = 11, VT_UI4 = 19, VT_UI8 = 21 };
struct PROPVARIANT {
  VARTYPE vt;
  uint16_t reserved1, reserved2, reserved3;
  union {
    int16_t boolVal;  // VARIANT_TRUE is -1
    uint32_t ulVal;
    uint64_t uhVal;
    BSTR bstrVal;
  };
};
static_assert(sizeof(PROPVARIANT) == 16, "PROPVARIANT layout");
static_assert(sizeof(wchar_t) == 4, "the plugin's BSTR holds 32-bit characters");

// Item properties.
enum : PROPID { kpidPath = 3, kpidIsDir = 6, kpidSize = 7, kpidMethod = 22 };
// Handler properties of a format.
enum : PROPID { kHandlerName = 0, kHandlerClassID = 1 };
// Module properties: the IUnknown layout (0 = no virtual destructor), version.
enum : PROPID { kModuleInterfaceType = 0, kModuleVersion = 1 };
// Extract modes and results.
enum : int32_t { kAskExtract = 0, kAskTest = 1, kAskSkip = 2 };
enum : int32_t {
  kOpOK = 0,
  kOpUnsupportedMethod = 1,
  kOpDataError = 2,
  kOpCRCError = 3,
  kOpUnavailable = 4,
  kOpUnexpectedEnd = 5,
  kOpDataAfterEnd = 6,
  kOpIsNotArc = 7,
  kOpHeadersError = 8,
  kOpWrongPassword = 9,
};

// The interfaces. No destructors in the tables: objects die through Release.
struct IUnknown {
  virtual HRESULT QueryInterface(const GUID& iid, void** out) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  ~IUnknown() = default;
};

struct ISequentialInStream : IUnknown {
  virtual HRESULT Read(void* data, uint32_t size, uint32_t* processed) = 0;

 protected:
  ~ISequentialInStream() = default;
};

struct ISequentialOutStream : IUnknown {
  virtual HRESULT Write(const void* data, uint32_t size, uint32_t* processed) = 0;

 protected:
  ~ISequentialOutStream() = default;
};

struct IInStream : ISequentialInStream {
  // origin: 0 start, 1 current, 2 end.
  virtual HRESULT Seek(int64_t offset, uint32_t origin, uint64_t* newPosition) = 0;

 protected:
  ~IInStream() = default;
};

struct IStreamGetSize : IUnknown {
  virtual HRESULT GetSize(uint64_t* size) = 0;

 protected:
  ~IStreamGetSize() = default;
};

struct IProgress : IUnknown {
  virtual HRESULT SetTotal(uint64_t total) = 0;
  virtual HRESULT SetCompleted(const uint64_t* completed) = 0;

 protected:
  ~IProgress() = default;
};

struct ICryptoGetTextPassword : IUnknown {
  // The answer must come from the plugin's SysAllocString: the plugin frees it.
  virtual HRESULT CryptoGetTextPassword(BSTR* password) = 0;

 protected:
  ~ICryptoGetTextPassword() = default;
};

struct IArchiveOpenCallback : IUnknown {
  virtual HRESULT SetTotal(const uint64_t* files, const uint64_t* bytes) = 0;
  virtual HRESULT SetCompleted(const uint64_t* files, const uint64_t* bytes) = 0;

 protected:
  ~IArchiveOpenCallback() = default;
};

struct IArchiveExtractCallback : IProgress {
  virtual HRESULT GetStream(uint32_t index, ISequentialOutStream** stream, int32_t askExtractMode) = 0;
  virtual HRESULT PrepareOperation(int32_t askExtractMode) = 0;
  virtual HRESULT SetOperationResult(int32_t result) = 0;

 protected:
  ~IArchiveExtractCallback() = default;
};

struct IInArchive : IUnknown {
  virtual HRESULT Open(IInStream* stream, const uint64_t* maxCheckStartPosition, IArchiveOpenCallback* callback) = 0;
  virtual HRESULT Close() = 0;
  virtual HRESULT GetNumberOfItems(uint32_t* count) = 0;
  virtual HRESULT GetProperty(uint32_t index, PROPID propID, PROPVARIANT* value) = 0;
  virtual HRESULT Extract(const uint32_t* indices, uint32_t count, int32_t testMode,
                          IArchiveExtractCallback* callback) = 0;
  virtual HRESULT GetArchiveProperty(PROPID propID, PROPVARIANT* value) = 0;
  virtual HRESULT GetNumberOfProperties(uint32_t* count) = 0;
  virtual HRESULT GetPropertyInfo(uint32_t index, BSTR* name, PROPID* propID, VARTYPE* varType) = 0;
  virtual HRESULT GetNumberOfArchiveProperties(uint32_t* count) = 0;
  virtual HRESULT GetArchivePropertyInfo(uint32_t index, BSTR* name, PROPID* propID, VARTYPE* varType) = 0;

 protected:
  ~IInArchive() = default;
};

// Exported functions of the plugin.
using CreateObjectFn = HRESULT (*)(const GUID* clsid, const GUID* iid, void** out);
using GetNumberOfFormatsFn = HRESULT (*)(uint32_t* count);
using GetHandlerProperty2Fn = HRESULT (*)(uint32_t format, PROPID propID, PROPVARIANT* value);
using GetModulePropFn = HRESULT (*)(PROPID propID, PROPVARIANT* value);
using SysAllocStringFn = BSTR (*)(const wchar_t* text);
using SysFreeStringFn = void (*)(BSTR text);
using VariantClearFn = HRESULT (*)(PROPVARIANT* value);

}  // namespace cloud::sevenzip
