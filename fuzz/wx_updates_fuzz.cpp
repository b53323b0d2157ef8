// The weather services' documents: updates.json of both providers and
// TopMeteo's regions.json, with the time stamps they carry.
#include <string_view>

#include "core/containers.h"
#include "core/json_tree.h"
#include "weather/wx_areas.h"
#include "weather/wx_documents.h"

using namespace cloud;

// The input bytes are parsed as one JSON text, and the same root is handed to each reader in turn.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Inputs over 1 MiB are rejected with -1, which keeps libFuzzer from adding them to its corpus.
  if (size > (1 << 20)) return -1;
  const JsonTreePtr tree = ParseJsonText(std::string_view(reinterpret_cast<const char*>(data), size));
  // A failed parse leaves root null, and every reader below is still called with it.
  const yajl_val root = tree ? tree->Root() : nullptr;
  CWxStampMap stamps;
  if (ParseUpdatesByGroup(root, stamps))
    for (const auto& [region, text] : stamps) ParseWxDateTime(text);
  // ParseUpdatesByRegion is given an array of three maps to fill.
  CWxStampMap days[3];
  if (ParseUpdatesByRegion(root, days))
    for (const CWxStampMap& day : days)
      for (const auto& [region, text] : day) ParseWxDateTime(text);
  // The list is given back through Release, not delete.
  auto* regions = new CStringList();
  ParseRegionsJson(root, *regions);
  regions->Release();
  return 0;
}
