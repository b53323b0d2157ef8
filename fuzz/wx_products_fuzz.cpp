// A downloaded product archive as the weather store takes it: extracted in
// memory within small bounds, its entries looked up by name for a day's
// hours and read as TopMeteo or SkySight grids into an in-memory cache.
//
// As in wx_netcdf_grid_fuzz, entries carrying the HDF5 signature are not
// read as SkySight grids: that parser is the system's.
#include <cstring>

#include "core/containers.h"
#include "core/conversions.h"
#include "core/sevenzip_mem.h"
#include "core/streams.h"
#include "weather/wx_container.h"
#include "weather/wx_product_set.h"

using namespace cloud;

namespace {

bool HasHdf5Signature(CStreamBase* stream) {
  static const uint8_t kSignature[8] = {0x89, 'H', 'D', 'F', '\r', '\n', 0x1a, '\n'};
  void* p = nullptr;
  int32_t n = 0;
  if (!stream || stream->GetContentPtr(&p, &n) != kStreamOk || !p) return false;
  const auto* data = static_cast<const uint8_t*>(p);
  for (size_t at = 0; at + sizeof kSignature <= static_cast<size_t>(n); at = at ? at * 2 : 512)
    if (std::memcmp(data + at, kSignature, sizeof kSignature) == 0) return true;
  return false;
}

CWxContainer& Container() {
  static CWxContainer* wx = [] {
    auto* c = new CWxContainer();
    double day = 0;
    EncodeDate(2024, 5, 1, day);
    c->SetNow(day + 10 / 24.0, day + 12 / 24.0);
    c->LoadFromFile(CString(":memory:"), false);
    CWxProductSet set;
    set.Add(12);
    set.Add(13);
    c->SetMinimumProductSet(set);
    return c;
  }();
  return *wx;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return -1;
  CWxContainer& wx = Container();
  auto* archive = new CStreamMemory();
  archive->Write(data, static_cast<int32_t>(size), nullptr);
  auto* products = new CStringList();
  products->Add(CString("9007"), static_cast<CStreamBase*>(archive));
  auto* entries = new CStringList();
  CSevenZipMem::Limits limits;
  limits.maxBytes = 8 << 20;
  limits.maxEntries = 256;
  CString errors;
  CWxContainer::ExtractProducts(products, CString("pw"), entries, errors, nullptr, limits);
  wx.SaveStreams(entries, kWxTopMeteo, 0, 1, errors, nullptr);
  bool hdf5 = false;
  for (int32_t i = 0; i < entries->GetSize(); ++i)
    hdf5 = hdf5 || HasHdf5Signature(static_cast<CStreamBase*>(entries->GetObjAt(i)));
  if (!hdf5) wx.SaveStreams(entries, kWxSkySight, 0, 1, errors, nullptr);
  CWxContainer::ReleaseStreams(entries);
  CWxContainer::ReleaseStreams(products);
  entries->Release();
  products->Release();
  return 0;
}
