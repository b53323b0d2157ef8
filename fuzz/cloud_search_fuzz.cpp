// Replies of the cloud flight search (flights, paging figures, facet groups,
// then the grouping of what was read) and share-config list documents with
// each configuration's settings text, all over the same bytes.
#include "core/json_model.h"
#include "core/streams.h"
#include "services/cloud_client.h"
#include "services/cloud_search.h"

using namespace cloud;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return -1;
  auto* reply = new CStreamMemory();
  reply->Write(data, static_cast<int32_t>(size), nullptr);
  reply->Seek(0, 0, nullptr);

  auto* result = new CJsonSearchResult();
  ReadFlightPage(reply, *result->Items());
  ReadFacets(reply, *result->Facets());
  GroupFacets(*result->Facets(), *result->GroupedFacets());
  result->Release();

  if (CJsonConfigArray* configs = CCloud::LoadShareConfigs(reply)) {
    configs->DoSortByName();
    auto* saved = new CStreamMemory();
    CCloud::SaveShareConfig(configs, saved);
    saved->Release();
    configs->Release();
  }
  // The bytes as one configuration's settings text.
  auto* config = new CJShareConfig();
  config->Config = CString(reinterpret_cast<const char*>(data), static_cast<int32_t>(size));
  config->LoadConfigXml();
  config->Release();
  reply->Release();
  return 0;
}
