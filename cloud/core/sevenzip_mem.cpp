#include "core/sevenzip_mem.h"

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <climits>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/conversions.h"
#include "core/sevenzip_iface.h"
#include "core/streams.h"

namespace cloud {

using namespace sevenzip;

// Calls into the plugin's objects: their dynamic types live in the plugin,
// so the sanitizer's type check of member calls cannot know them.
#define SEVENZIP_FOREIGN __attribute__((noinline, no_sanitize("vptr")))

namespace {

// ---- the plugin -------------------------------------------------------------

struct Plugin {
  CString path;
  void* handle = nullptr;
  CreateObjectFn createObject = nullptr;
  SysAllocStringFn sysAllocString = nullptr;
  SysFreeStringFn sysFreeString = nullptr;
  VariantClearFn variantClear = nullptr;
  GUID format7z{};
};

struct PluginState {
  std::mutex lock;
  CString libPath{CSevenZipMem::kDefaultLibPath};
  // Loaded plugins stay loaded: their worker threads may outlive a call.
  std::vector<Plugin*> loaded;
};

PluginState& State() {
  static PluginState* state = new PluginState();  // used until the process ends
  return *state;
}

template <class Fn>
bool Resolve(void* handle, const char* name, Fn& fn, CString& error, const CString& path) {
  fn = reinterpret_cast<Fn>(::dlsym(handle, name));
  if (!fn) error = CString::Formatted("7-Zip library \"%s\" lacks the function \"%s\"", path.c_str(), name);
  return fn != nullptr;
}

uint32_t BstrBytes(BSTR text) noexcept { return text ? reinterpret_cast<const uint32_t*>(text)[-1] : 0; }

// Loads and checks the plugin once per path; null with a message on failure.
const Plugin* LoadPlugin(const CString& path, CString& error) {
  PluginState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  for (const Plugin* p : state.loaded)
    if (p->path == path) return p;

  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = ::dlerror();
    error = CString::Formatted("7-Zip library \"%s\" cannot be loaded: %s", path.c_str(), why ? why : "?");
    return nullptr;
  }
  Plugin plugin;
  plugin.path = path;
  plugin.handle = handle;
  GetNumberOfFormatsFn numberOfFormats = nullptr;
  GetHandlerProperty2Fn handlerProperty = nullptr;
  GetModulePropFn moduleProp = nullptr;
  bool ok = Resolve(handle, "CreateObject", plugin.createObject, error, path) &&
            Resolve(handle, "GetNumberOfFormats", numberOfFormats, error, path) &&
            Resolve(handle, "GetHandlerProperty2", handlerProperty, error, path) &&
            Resolve(handle, "GetModuleProp", moduleProp, error, path) &&
            Resolve(handle, "SysAllocString", plugin.sysAllocString, error, path) &&
            Resolve(handle, "SysFreeString", plugin.sysFreeString, error, path) &&
            Resolve(handle, "VariantClear", plugin.variantClear, error, path);
  if (ok) {
    // Only the layout without virtual-destructor slots in IUnknown is declared here.
    PROPVARIANT layout{};
    layout.vt = VT_EMPTY;
    ok = moduleProp(kModuleInterfaceType, &layout) == S_OK && layout.vt == VT_UI4 && layout.ulVal == 0;
    plugin.variantClear(&layout);
    if (!ok) error = CString::Formatted("7-Zip library \"%s\" has an unsupported interface layout", path.c_str());
  }
  if (ok) {
    uint32_t formats = 0;
    bool found = false;
    if (numberOfFormats(&formats) != S_OK) formats = 0;
    for (uint32_t i = 0; i < formats && !found; ++i) {
      PROPVARIANT name{};
      name.vt = VT_EMPTY;
      if (handlerProperty(i, kHandlerName, &name) == S_OK && name.vt == VT_BSTR && name.bstrVal &&
          std::wcscmp(name.bstrVal, L"7z") == 0) {
        PROPVARIANT id{};
        id.vt = VT_EMPTY;
        if (handlerProperty(i, kHandlerClassID, &id) == S_OK && id.vt == VT_BSTR &&
            BstrBytes(id.bstrVal) == sizeof(GUID)) {
          std::memcpy(&plugin.format7z, id.bstrVal, sizeof(GUID));
          found = true;
        }
        plugin.variantClear(&id);
      }
      plugin.variantClear(&name);
    }
    ok = found;
    if (!ok) error = CString::Formatted("7-Zip library \"%s\" offers no 7z format", path.c_str());
  }
  if (!ok) {
    ::dlclose(handle);
    return nullptr;
  }
  state.loaded.push_back(new Plugin(plugin));
  return state.loaded.back();
}

// ---- our COM objects ----------------------------------------------------------

// Counted the COM way; the plugin may hold references from its own threads.
class RefCounted {
 protected:
  virtual ~RefCounted() = default;
  ULONG DoAddRef() noexcept { return ++FRefs; }
  ULONG DoRelease() noexcept {
    const ULONG n = --FRefs;
    if (n == 0) delete this;
    return n;
  }

 private:
  std::atomic<ULONG> FRefs{1};
};

#define SEVENZIP_UNKNOWN_BODY                                  \
  ULONG AddRef() noexcept override { return DoAddRef(); }     \
  ULONG Release() noexcept override { return DoRelease(); }

// Read-only view of one block; keeps the stream that owns the block alive.
class InStream final : public IInStream, public IStreamGetSize, private RefCounted {
 public:
  InStream(CStreamBase* owner, const void* data, int32_t size) noexcept
      : FOwner(owner), FData(static_cast<const uint8_t*>(data)), FSize(size > 0 ? static_cast<uint64_t>(size) : 0) {
    FOwner->AddRef();
  }
  SEVENZIP_UNKNOWN_BODY

  HRESULT QueryInterface(const GUID& iid, void** out) noexcept override {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_ISequentialInStream || iid == IID_IInStream)
      *out = static_cast<IInStream*>(this);
    else if (iid == IID_IStreamGetSize)
      *out = static_cast<IStreamGetSize*>(this);
    else
      return E_NOINTERFACE;
    DoAddRef();
    return S_OK;
  }
  HRESULT Read(void* data, uint32_t size, uint32_t* processed) noexcept override {
    const uint64_t left = FPos < FSize ? FSize - FPos : 0;
    const uint32_t n = static_cast<uint32_t>(left < size ? left : size);
    if (n) std::memcpy(data, FData + FPos, n);
    FPos += n;
    if (processed) *processed = n;
    return S_OK;
  }
  HRESULT Seek(int64_t offset, uint32_t origin, uint64_t* newPosition) noexcept override {
    int64_t base;
    switch (origin) {
      case 0: base = 0; break;
      case 1: base = static_cast<int64_t>(FPos); break;
      case 2: base = static_cast<int64_t>(FSize); break;
      default: return E_INVALIDARG;
    }
    if (offset < -base) return static_cast<HRESULT>(0x80070083u);  // negative seek
    FPos = static_cast<uint64_t>(base + offset);
    if (newPosition) *newPosition = FPos;
    return S_OK;
  }
  HRESULT GetSize(uint64_t* size) noexcept override {
    if (size) *size = FSize;
    return S_OK;
  }

 private:
  ~InStream() override { FOwner->Release(); }

  CStreamBase* FOwner;
  const uint8_t* FData;
  uint64_t FSize;
  uint64_t FPos = 0;  // moved only by the plugin, one thread at a time
};

// The entry bytes one extraction may still take in, shared by its output
// streams; the plugin may write from its own threads, one at a time.
struct ByteBudget {
  std::atomic<int64_t> left{0};
  std::atomic<bool> exceeded{false};

  // Takes n bytes; false (and marked) when they do not fit.
  bool Take(uint32_t n) noexcept {
    int64_t have = left.load();
    do {
      if (static_cast<int64_t>(n) > have) {
        exceeded.store(true);
        return false;
      }
    } while (!left.compare_exchange_weak(have, have - static_cast<int64_t>(n)));
    return true;
  }
};

// Writes one item into a memory stream or a sink, within the extraction's budget.
class OutStream final : public ISequentialOutStream, private RefCounted {
 public:
  OutStream(CStreamMemory* target, ByteBudget& budget) noexcept : FTarget(target), FBudget(budget) {
    FTarget->AddRef();
  }
  OutStream(CSevenZipSink* sink, ByteBudget& budget) noexcept : FSink(sink), FBudget(budget) {}
  SEVENZIP_UNKNOWN_BODY

  HRESULT QueryInterface(const GUID& iid, void** out) noexcept override {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    if (!(iid == IID_IUnknown || iid == IID_ISequentialOutStream)) return E_NOINTERFACE;
    *out = static_cast<ISequentialOutStream*>(this);
    DoAddRef();
    return S_OK;
  }
  HRESULT Write(const void* data, uint32_t size, uint32_t* processed) noexcept override {
    if (processed) *processed = 0;
    if (size > static_cast<uint32_t>(INT32_MAX)) return E_OUTOFMEMORY;
    // Beyond the bound the plugin is stopped: nothing more is kept.
    if (!FBudget.Take(size)) return E_ABORT;
    int32_t written = 0;
    try {
      if (FSink) {
        if (!FSink->WriteItem(data, size)) return E_ABORT;
        written = static_cast<int32_t>(size);
      } else if (FTarget->Write(data, static_cast<int32_t>(size), &written) != kStreamOk) {
        return E_OUTOFMEMORY;
      }
    } catch (...) {
      return E_OUTOFMEMORY;
    }
    if (processed) *processed = static_cast<uint32_t>(written);
    return S_OK;
  }

 private:
  ~OutStream() override {
    if (FTarget) FTarget->Release();
  }
  CStreamMemory* FTarget = nullptr;
  CSevenZipSink* FSink = nullptr;
  ByteBudget& FBudget;
};

// The password as the plugin wants it: UTF-16 units, each widened to a
// 32-bit character (characters beyond U+FFFF travel as surrogates).
class Password {
 public:
  explicit Password(const CString& utf8) {
    const CWString units = Utf8ToWide(utf8);
    FText.reserve(static_cast<size_t>(units.GetLength()) + 1);
    for (char16_t u : units.view()) FText.push_back(static_cast<wchar_t>(u));
    FText.push_back(L'\0');
  }
  ~Password() { ::explicit_bzero(FText.data(), FText.size() * sizeof(wchar_t)); }
  Password(const Password&) = delete;
  Password& operator=(const Password&) = delete;

  // A fresh string of the plugin's allocator: the plugin frees it.
  HRESULT Answer(const Plugin& plugin, BSTR* out) const noexcept {
    if (!out) return E_INVALIDARG;
    *out = plugin.sysAllocString(FText.data());
    return *out ? S_OK : E_OUTOFMEMORY;
  }

 private:
  std::vector<wchar_t> FText;
};

class OpenCallback final : public IArchiveOpenCallback, public ICryptoGetTextPassword, private RefCounted {
 public:
  OpenCallback(const Plugin& plugin, const Password& password) noexcept : FPlugin(plugin), FPassword(password) {}
  SEVENZIP_UNKNOWN_BODY

  HRESULT QueryInterface(const GUID& iid, void** out) noexcept override {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IArchiveOpenCallback)
      *out = static_cast<IArchiveOpenCallback*>(this);
    else if (iid == IID_ICryptoGetTextPassword)
      *out = static_cast<ICryptoGetTextPassword*>(this);
    else
      return E_NOINTERFACE;
    DoAddRef();
    return S_OK;
  }
  HRESULT SetTotal(const uint64_t*, const uint64_t*) noexcept override { return S_OK; }
  HRESULT SetCompleted(const uint64_t*, const uint64_t*) noexcept override { return S_OK; }
  HRESULT CryptoGetTextPassword(BSTR* password) noexcept override {
    FAsked = true;
    return FPassword.Answer(FPlugin, password);
  }
  bool PasswordAsked() const noexcept { return FAsked; }

 private:
  ~OpenCallback() override = default;
  const Plugin& FPlugin;
  const Password& FPassword;
  std::atomic<bool> FAsked{false};
};

constexpr uint64_t kMaxPresize = uint64_t{64} << 20;  // bytes

// ---- decoder memory the archive declares ------------------------------------
//
// The plugin's decoders allocate what the archive declares (an LZMA
// dictionary, PPMd's model, the size of a packed header) before a byte is
// decoded. No decoder needs more than the bytes the extraction may take in,
// so an archive declaring more is refused before the plugin sets one up:
// the packed header's coders from the archive's first bytes, the entries'
// coders from their method texts once the archive is open.

uint32_t Le32(const uint8_t* p) noexcept {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// The memory a coder's properties ask for: LZMA's and LZMA2's dictionary,
// PPMd's model; 0 for the others.
uint64_t CoderMemory(const uint8_t* id, size_t idSize, const uint8_t* props, size_t propsSize) noexcept {
  static const uint8_t kLzma[] = {3, 1, 1}, kPpmd[] = {3, 4, 1}, kLzma2[] = {0x21};
  auto is = [&](const uint8_t* want, size_t n) { return idSize == n && std::memcmp(id, want, n) == 0; };
  if ((is(kLzma, 3) || is(kPpmd, 3)) && propsSize >= 5) return Le32(props + 1);
  if (is(kLzma2, 1) && propsSize >= 1) {
    const unsigned p = props[0];
    if (p >= 40) return UINT32_MAX;
    return static_cast<uint64_t>(2 | (p & 1)) << (p / 2 + 11);
  }
  return 0;
}

// Reads the numbers of a 7z header; any read past the end marks it failed.
class HeaderReader {
 public:
  HeaderReader(const uint8_t* at, const uint8_t* end) noexcept : FAt(at), FEnd(end) {}
  bool Ok() const noexcept { return FOk; }
  uint8_t Byte() noexcept {
    if (FAt >= FEnd) {
      FOk = false;
      return 0;
    }
    return *FAt++;
  }
  // The format's variable-length number: the first byte's leading 1 bits
  // count the bytes that follow.
  uint64_t Number() noexcept {
    const uint8_t first = Byte();
    uint64_t value = 0;
    uint8_t mask = 0x80;
    for (int i = 0; i < 8; ++i, mask >>= 1) {
      if ((first & mask) == 0) return value | static_cast<uint64_t>(first & (mask - 1)) << (8 * i);
      value |= static_cast<uint64_t>(Byte()) << (8 * i);
    }
    return value;
  }
  const uint8_t* Take(uint64_t n) noexcept {
    if (n > static_cast<uint64_t>(FEnd - FAt)) {
      FOk = false;
      FAt = FEnd;
      return nullptr;
    }
    const uint8_t* at = FAt;
    FAt += n;
    return at;
  }

 private:
  const uint8_t* FAt;
  const uint8_t* FEnd;
  bool FOk = true;
};

// The format's markers of the header parts read here.
enum : uint8_t {
  kNidEnd = 0, kNidHeader = 1, kNidArchiveProperties = 2, kNidAdditionalStreamsInfo = 3, kNidPackInfo = 6,
  kNidUnpackInfo = 7, kNidSize = 9, kNidCrc = 0x0A, kNidFolder = 0x0B, kNidCodersUnpackSize = 0x0C,
  kNidEncodedHeader = 0x17
};

// Skips the CRCs of n items (a defined-flag vector unless all are).
void SkipDigests(HeaderReader& r, uint64_t n) noexcept {
  uint64_t defined = n;
  if (r.Byte() == 0) {
    const uint8_t* bits = r.Take(n / 8 + (n % 8 != 0));  // null for more bits than bytes left
    defined = 0;
    for (uint64_t i = 0; bits && i < n; ++i) defined += (bits[i / 8] >> (7 - i % 8)) & 1;
  }
  if (defined > UINT64_MAX / 4) defined = UINT64_MAX / 4;
  r.Take(defined * 4);
}

// The largest memory a packed-streams description declares for decoding:
// coder memory and unpacked sizes. 0 when it is not read to its sizes.
uint64_t PackedStreamsMemory(HeaderReader& r) noexcept {
  if (r.Byte() != kNidPackInfo) return 0;
  r.Number();  // where the packed streams start
  const uint64_t packStreams = r.Number();
  for (uint8_t t = r.Byte(); t != kNidEnd && r.Ok(); t = r.Byte()) {
    if (t == kNidSize) {
      for (uint64_t i = 0; i < packStreams && r.Ok(); ++i) r.Number();
    } else if (t == kNidCrc) {
      SkipDigests(r, packStreams);
    } else {
      return 0;
    }
  }
  if (r.Byte() != kNidUnpackInfo || r.Byte() != kNidFolder) return 0;
  const uint64_t folders = r.Number();
  if (r.Byte() != 0) return 0;  // folders kept elsewhere
  uint64_t most = 0, outputs = 0;
  for (uint64_t f = 0; f < folders && r.Ok(); ++f) {
    const uint64_t coders = r.Number();
    uint64_t inputs = 0, outs = 0;
    for (uint64_t c = 0; c < coders && r.Ok(); ++c) {
      const uint8_t flags = r.Byte();
      const size_t idSize = flags & 0x0F;
      const uint8_t* id = r.Take(idSize);
      uint64_t in = 1, out = 1;
      if (flags & 0x10) {
        in = r.Number();
        out = r.Number();
      }
      if (in > (1u << 20) || out > (1u << 20)) return most;  // no real folder
      inputs += in;
      outs += out;
      if (flags & 0x20) {
        const uint64_t propsSize = r.Number();
        const uint8_t* props = r.Take(propsSize);
        if (id && props) most = std::max(most, CoderMemory(id, idSize, props, static_cast<size_t>(propsSize)));
      }
    }
    if (outs == 0 || inputs + 1 < outs) return most;
    for (uint64_t b = 0; b + 1 < outs && r.Ok(); ++b) {  // bind pairs
      r.Number();
      r.Number();
    }
    const uint64_t packed = inputs + 1 - outs;
    for (uint64_t k = 0; packed > 1 && k < packed && r.Ok(); ++k) r.Number();
    outputs += outs;
  }
  if (!r.Ok() || r.Byte() != kNidCodersUnpackSize) return most;
  for (uint64_t k = 0; k < outputs && r.Ok(); ++k) most = std::max(most, r.Number());
  return r.Ok() ? most : 0;
}

// The largest memory that opening an archive makes the plugin set up for
// packed header parts (a packed header, or additional streams of a plain
// one); 0 when there are none or they are not read as far (the plugin then
// judges the archive itself); nothing for an empty start header.
std::optional<uint64_t> PackedHeaderMemory(const uint8_t* data, size_t size) noexcept {
  static const uint8_t kSignature[6] = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C};
  if (size < 32 || std::memcmp(data, kSignature, sizeof kSignature) != 0) return 0;
  // An empty start header makes the plugin search the whole archive for a
  // header: only a damaged archive has one, and it is not taken.
  if (std::all_of(data + 8, data + 32, [](uint8_t b) { return b == 0; })) return std::nullopt;
  uint64_t offset = 0, length = 0;
  for (int i = 7; i >= 0; --i) {
    offset = offset << 8 | data[12 + i];
    length = length << 8 | data[20 + i];
  }
  if (offset > size - 32 || length > size - 32 - offset) return 0;
  HeaderReader r(data + 32 + offset, data + 32 + offset + length);
  const uint8_t kind = r.Byte();
  if (kind == kNidEncodedHeader) return PackedStreamsMemory(r);
  if (kind != kNidHeader) return 0;
  uint8_t part = r.Byte();
  if (part == kNidArchiveProperties) {
    for (uint8_t t = r.Byte(); t != kNidEnd && r.Ok(); t = r.Byte()) r.Take(r.Number());
    part = r.Byte();
  }
  return part == kNidAdditionalStreamsInfo && r.Ok() ? PackedStreamsMemory(r) : 0;
}

// The largest size in a method text of the plugin ("LZMA2:24 7zAES:19",
// "LZMA:3m", "PPMD:o6:mem16"): a dictionary or model size given as a power
// of two (plain digits) or as a number with b, k or m.
uint64_t MethodMemory(const CString& methods) {
  uint64_t most = 0;
  const std::string text(methods.view());
  size_t start = 0;
  while (start < text.size()) {
    size_t stop = text.find(' ', start);
    if (stop == std::string::npos) stop = text.size();
    const std::string token = text.substr(start, stop - start);
    start = stop + 1;
    const bool lzma = token.rfind("LZMA", 0) == 0, ppmd = token.rfind("PPMD", 0) == 0;
    if (!lzma && !ppmd) continue;
    size_t at = token.find(':');
    while (at != std::string::npos) {
      size_t end = token.find(':', at + 1);
      std::string param = token.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
      at = end;
      if (ppmd) {
        if (param.rfind("mem", 0) != 0) continue;
        param = param.substr(3);
      }
      if (param.empty() || !std::isdigit(static_cast<unsigned char>(param[0]))) continue;
      size_t digits = 0;
      uint64_t n = 0;
      while (digits < param.size() && std::isdigit(static_cast<unsigned char>(param[digits])) && n < (1ULL << 40))
        n = n * 10 + static_cast<uint64_t>(param[digits++] - '0');
      const std::string unit = param.substr(digits);
      const int shift = unit == "k" ? 10 : unit == "m" ? 20 : unit == "g" ? 30 : 0;
      uint64_t bytes = 0;
      if (unit.empty()) bytes = n < 64 ? uint64_t{1} << n : UINT64_MAX;
      else if (unit == "b" || shift > 0) bytes = n > (UINT64_MAX >> shift) ? UINT64_MAX : n << shift;
      most = std::max(most, bytes);
      if (lzma) break;  // only the dictionary follows the name
    }
  }
  return most;
}

// ---- calls into the plugin's objects ------------------------------------------

SEVENZIP_FOREIGN HRESULT ArchiveOpen(IInArchive* a, IInStream* in, IArchiveOpenCallback* cb) {
  const uint64_t maxStart = 0;  // the archive starts at the first byte
  return a->Open(in, &maxStart, cb);
}
SEVENZIP_FOREIGN HRESULT ArchiveCount(IInArchive* a, uint32_t* count) { return a->GetNumberOfItems(count); }
SEVENZIP_FOREIGN HRESULT ArchiveExtract(IInArchive* a, IArchiveExtractCallback* cb) {
  return a->Extract(nullptr, UINT32_MAX, 0, cb);
}
SEVENZIP_FOREIGN HRESULT ArchiveProperty(IInArchive* a, uint32_t index, PROPID id, PROPVARIANT* value) {
  return a->GetProperty(index, id, value);
}
SEVENZIP_FOREIGN void ArchiveCloseRelease(IInArchive* a) {
  a->Close();
  a->Release();
}

CString BstrToUtf8(BSTR text);

// A text property of an item; empty when it has none.
CString ItemText(const Plugin& plugin, IInArchive* archive, uint32_t index, PROPID id) {
  PROPVARIANT value{};
  value.vt = VT_EMPTY;
  CString text;
  if (ArchiveProperty(archive, index, id, &value) == S_OK && value.vt == VT_BSTR) text = BstrToUtf8(value.bstrVal);
  plugin.variantClear(&value);
  return text;
}

CString BstrToUtf8(BSTR text) {
  CWString units;
  const size_t n = text ? std::wcslen(text) : 0;
  char16_t* out = units.PrepareWrite(static_cast<int32_t>(n * 2));
  size_t k = 0;
  for (size_t i = 0; i < n; ++i) {
    const uint32_t c = static_cast<uint32_t>(text[i]);
    if (c > 0xFFFF && c <= 0x10FFFF) {
      out[k++] = static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      out[k++] = static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out[k++] = static_cast<char16_t>(c > 0x10FFFF ? 0xFFFD : c);
    }
  }
  units.ReleaseBuffer(static_cast<int32_t>(k));
  return WideToUtf8(units);
}

class ExtractCallback final : public IArchiveExtractCallback, public ICryptoGetTextPassword, private RefCounted {
 public:
  ExtractCallback(const Plugin& plugin, const Password& password, IInArchive* archive, uint32_t count,
                  std::vector<CSevenZipMem::Item>& items, CSevenZipMem* owner, CDelegate* progress,
                  ByteBudget& budget, CSevenZipSink* sink) noexcept
      : FPlugin(plugin), FPassword(password), FArchive(archive), FCount(count), FItems(items), FOwner(owner),
        FProgress(progress), FBudget(budget), FSink(sink) {}
  SEVENZIP_UNKNOWN_BODY

  HRESULT QueryInterface(const GUID& iid, void** out) noexcept override {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IArchiveExtractCallback || iid == IID_IProgress)
      *out = static_cast<IArchiveExtractCallback*>(this);
    else if (iid == IID_ICryptoGetTextPassword)
      *out = static_cast<ICryptoGetTextPassword*>(this);
    else
      return E_NOINTERFACE;
    DoAddRef();
    return S_OK;
  }
  HRESULT SetTotal(uint64_t) noexcept override { return S_OK; }
  HRESULT SetCompleted(const uint64_t*) noexcept override { return S_OK; }
  HRESULT CryptoGetTextPassword(BSTR* password) noexcept override {
    FAsked = true;
    return FPassword.Answer(FPlugin, password);
  }

  HRESULT GetStream(uint32_t index, ISequentialOutStream** stream, int32_t mode) noexcept override {
    if (!stream) return E_INVALIDARG;
    *stream = nullptr;
    FCurrent = -1;
    try {
      FCurrentPath = ItemPath(index);
      if (mode != kAskExtract || IsDirectory(index)) return S_OK;
      // Room for the item at once (growing by doubling would copy it
      // repeatedly), but no more than a bound: the size is the archive's word.
      const int64_t left = std::max<int64_t>(FBudget.left.load(), 0);
      const uint64_t size = std::min<uint64_t>({ItemSize(index), kMaxPresize, static_cast<uint64_t>(left)});
      if (FSink) {
        if (!FSink->BeginItem(FCurrentPath, static_cast<int64_t>(size))) return E_ABORT;
        FItems.push_back({FCurrentPath, nullptr, -1});
        *stream = new OutStream(FSink, FBudget);
      } else {
        auto* memory = new CStreamMemory();
        FItems.push_back({FCurrentPath, memory, -1});
        if (size > 0) memory->SetSize(static_cast<int32_t>(size));
        memory->Seek(0, 0, nullptr);  // the position then counts the bytes written
        *stream = new OutStream(memory, FBudget);
      }
      FCurrent = static_cast<int32_t>(FItems.size()) - 1;
      ReportProgress(index);
    } catch (...) {
      return E_OUTOFMEMORY;
    }
    return S_OK;
  }
  HRESULT PrepareOperation(int32_t mode) noexcept override {
    FCurrentMode = mode;
    return S_OK;
  }
  HRESULT SetOperationResult(int32_t result) noexcept override {
    if (FCurrent >= 0) FItems[static_cast<size_t>(FCurrent)].result = result;
    if (result != kOpOK && FCurrentMode != kAskSkip && FFailure == kOpOK) {
      FFailure = result;
      FFailurePath = FCurrentPath;
    }
    FCurrent = -1;
    return S_OK;
  }

  bool PasswordAsked() const noexcept { return FAsked; }
  int32_t Failure() const noexcept { return FFailure; }
  const CString& FailurePath() const noexcept { return FFailurePath; }

 private:
  ~ExtractCallback() override = default;

  CString ItemPath(uint32_t index) { return ItemText(FPlugin, FArchive, index, kpidPath); }
  uint64_t ItemSize(uint32_t index) {
    PROPVARIANT value{};
    value.vt = VT_EMPTY;
    uint64_t size = 0;
    if (ArchiveProperty(FArchive, index, kpidSize, &value) == S_OK)
      size = value.vt == VT_UI8 ? value.uhVal : value.vt == VT_UI4 ? value.ulVal : 0;
    FPlugin.variantClear(&value);
    return size;
  }
  bool IsDirectory(uint32_t index) {
    PROPVARIANT value{};
    value.vt = VT_EMPTY;
    const bool dir = ArchiveProperty(FArchive, index, kpidIsDir, &value) == S_OK && value.vt == VT_BOOL &&
                     value.boolVal != 0;
    FPlugin.variantClear(&value);
    return dir;
  }
  void ReportProgress(uint32_t index) {
    if (!FProgress || FCount == 0) return;
    auto* args = new CProgressEventArgs(static_cast<int64_t>(index) * 100 / FCount, -1);
    try {
      FProgress->Invoke(reinterpret_cast<intptr_t>(static_cast<CNBase*>(FOwner)), reinterpret_cast<intptr_t>(args));
    } catch (...) {
    }
    args->Release();
  }

  const Plugin& FPlugin;
  const Password& FPassword;
  IInArchive* FArchive;
  uint32_t FCount;
  std::vector<CSevenZipMem::Item>& FItems;
  CSevenZipMem* FOwner;
  CDelegate* FProgress;
  ByteBudget& FBudget;
  CSevenZipSink* FSink;
  int32_t FCurrent = -1;  // index in FItems of the item being written
  int32_t FCurrentMode = kAskExtract;
  CString FCurrentPath;
  std::atomic<bool> FAsked{false};
  int32_t FFailure = kOpOK;
  CString FFailurePath;
};

const char* OperationText(int32_t result) noexcept {
  static const char* const kTexts[] = {"ok",         "unsupported method",    "data error",
                                       "CRC error",  "unavailable data",      "unexpected end of data",
                                       "data after the end", "not an archive", "headers error",
                                       "wrong password"};
  return result >= 0 && result <= kOpWrongPassword ? kTexts[result] : "unknown error";
}

}  // namespace

CSevenZipMem::~CSevenZipMem() { Clear(); }

void CSevenZipMem::SetLibPath(const CString& path) {
  PluginState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  state.libPath = path.IsEmpty() ? CString(kDefaultLibPath) : path;
}

CString CSevenZipMem::GetLibPath() {
  PluginState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  return state.libPath;
}

void CSevenZipMem::Clear() noexcept {
  for (Item& item : FItems)
    if (item.stream) item.stream->Release();
  FItems.clear();
}

CString CSevenZipMem::GetPath(int32_t index) const {
  return index >= 0 && index < GetCount() ? FItems[static_cast<size_t>(index)].path : CString::Null();
}

CStreamMemory* CSevenZipMem::GetStream(int32_t index) const noexcept {
  return index >= 0 && index < GetCount() ? FItems[static_cast<size_t>(index)].stream : nullptr;
}

bool CSevenZipMem::Extract(CStreamBase* source, const CString& password, CDelegate* progress) noexcept {
  return Extract(source, password, progress, nullptr);
}

bool CSevenZipMem::Extract(CStreamBase* source, const CString& password, CDelegate* progress,
                           CSevenZipSink* sink) noexcept {
  try {
    Clear();
    FLastError.Empty();
    FBytesTaken = 0;
    if (!source) {
      FLastError = "Open archive: no source stream";
      return false;
    }

    // The archive as one block: a stream that has one lends it; any other is
    // copied from its current position.
    CStreamBase* block = nullptr;
    void* data = nullptr;
    int32_t size = 0;
    if (source->GetContentPtr(&data, &size) == kStreamOk && data) {
      block = source;
      block->AddRef();
    } else {
      auto* copy = new CStreamMemory();
      if (source->CopyTo(copy, INT32_MAX, nullptr, nullptr) != kStreamOk ||
          copy->GetContentPtr(&data, &size) != kStreamOk) {
        copy->Release();
        FLastError = "Open archive: the source stream cannot be read";
        return false;
      }
      block = copy;
    }
    auto* input = new InStream(block, data, size);
    block->Release();

    CString error;
    const Plugin* plugin = LoadPlugin(GetLibPath(), error);
    if (!plugin) {
      input->Release();
      FLastError = error;
      return false;
    }

    const uint64_t memoryCap = static_cast<uint64_t>(std::max<int64_t>(FLimits.maxBytes, 0));
    const std::optional<uint64_t> headerMemory =
        PackedHeaderMemory(static_cast<const uint8_t*>(data), static_cast<size_t>(size));
    if (!headerMemory || *headerMemory > memoryCap) {
      input->Release();
      FLastError = headerMemory ? CString::Formatted("Open archive: its header asks for %llu bytes, more than %llu (code %d)",
                                                     static_cast<unsigned long long>(*headerMemory),
                                                     static_cast<unsigned long long>(memoryCap), -1)
                                : CString::Formatted("Open archive: the start header is empty, a damaged archive (code %d)", -1);
      return false;
    }

    const Password secret(password);
    IInArchive* archive = nullptr;
    HRESULT hr = plugin->createObject(&plugin->format7z, &IID_IInArchive, reinterpret_cast<void**>(&archive));
    if (hr != S_OK || !archive) {
      input->Release();
      FLastError = CString::Formatted("Open archive: the 7z handler cannot be created (code 0x%08X)",
                                      static_cast<unsigned>(hr));
      return false;
    }

    auto* openCallback = new OpenCallback(*plugin, secret);
    hr = ArchiveOpen(archive, input, openCallback);
    bool ok = hr == S_OK;
    if (!ok) {
      // With encrypted headers a wrong password looks like any damage: S_FALSE
      // after our password was asked.
      FLastError = CString::Formatted("Open archive: %s (code 0x%08X)",
                                      openCallback->PasswordAsked() ? "wrong password or damaged archive"
                                                                    : "not a 7z archive or damaged",
                                      static_cast<unsigned>(hr));
    }
    uint32_t count = 0;
    if (ok && ArchiveCount(archive, &count) != S_OK) count = 0;
    if (ok && static_cast<int64_t>(count) > FLimits.maxEntries) {
      ok = false;
      FLastError = CString::Formatted("Open archive: %u entries, more than %lld (code %d)", count,
                                      static_cast<long long>(FLimits.maxEntries), -1);
    }
    for (uint32_t i = 0; ok && i < count; ++i) {
      const uint64_t memory = MethodMemory(ItemText(*plugin, archive, i, kpidMethod));
      if (memory <= memoryCap) continue;
      ok = false;
      FLastError = CString::Formatted("Open archive: \"%s\" asks for %llu bytes to decode, more than %llu (code %d)",
                                      ItemText(*plugin, archive, i, kpidPath).c_str(),
                                      static_cast<unsigned long long>(memory),
                                      static_cast<unsigned long long>(memoryCap), -1);
    }

    ByteBudget budget;
    budget.left.store(std::max<int64_t>(FLimits.maxBytes, 0));
    ExtractCallback* extractCallback = nullptr;
    if (ok) {
      extractCallback = new ExtractCallback(*plugin, secret, archive, count, FItems, this, progress, budget, sink);
      hr = ArchiveExtract(archive, extractCallback);
      if (budget.exceeded.load()) {
        ok = false;
        FLastError = CString::Formatted("Extract archive: the entries expand beyond %lld bytes (code 0x%08X)",
                                        static_cast<long long>(FLimits.maxBytes), static_cast<unsigned>(hr));
      } else if (hr != S_OK) {
        ok = false;
        FLastError = CString::Formatted("Extract archive: failed (code 0x%08X)", static_cast<unsigned>(hr));
      } else if (extractCallback->Failure() != kOpOK) {
        // Without encrypted headers a wrong password shows only here, as a
        // data or CRC error of the first encrypted file.
        ok = false;
        const int32_t result = extractCallback->Failure();
        const bool hint = extractCallback->PasswordAsked() && (result == kOpDataError || result == kOpCRCError);
        FLastError = CString::Formatted("Extract archive: %s in \"%s\"%s (code %d)", OperationText(result),
                                        extractCallback->FailurePath().c_str(),
                                        hint ? ", wrong password?" : "", result);
      }
    }
    FBytesTaken = std::max<int64_t>(FLimits.maxBytes, 0) - budget.left.load();
    ArchiveCloseRelease(archive);  // the plugin lets go of the input here
    if (extractCallback) extractCallback->Release();
    openCallback->Release();
    input->Release();

    if (!ok) {
      Clear();
      return false;
    }
    for (Item& item : FItems) {
      if (!item.stream) continue;
      const int32_t written = item.stream->Position();
      item.stream->SetSize(written);
      if (written > 0) {
        item.stream->Seek(0, 0, nullptr);
      } else {
        item.stream->Release();
        item.stream = nullptr;
      }
    }
    return true;
  } catch (...) {
    Clear();
    FLastError = "Extract archive: out of memory";
    return false;
  }
}

}  // namespace cloud
