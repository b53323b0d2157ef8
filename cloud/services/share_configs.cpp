#include "services/share_configs.h"

#include <yajl/yajl_gen.h>

#include <cstring>

#include "core/streams.h"
#include "services/cloud_client.h"

namespace cloud {

const char* const kShareConfigsRel = "http://cloud.ridgepost.example/rel/configs";

namespace {

bool IntegerMember(yajl_val object, const char* key, int64_t& value) {
  yajl_val node = JsonTreeFind(object, key);
  return node && YAJL_IS_INTEGER(node) && JsonTreeGetInt64(node, value);
}

bool GenKey(yajl_gen gen, const char* key) {
  return yajl_gen_string(gen, reinterpret_cast<const unsigned char*>(key), std::strlen(key)) == yajl_gen_status_ok;
}

// A text member, left out when it has no value.
bool GenText(yajl_gen gen, const char* key, const CString& text) {
  return text.IsEmpty() || JsonGenKeyString(gen, key, text);
}

}  // namespace

bool ReadShareConfig(yajl_val object, CJShareConfig& config) {
  if (!object || !YAJL_IS_OBJECT(object)) return false;
  JsonTreeGetDateTime(object, "updated_at", config.Updated);
  JsonTreeGetDateTime(object, "created_at", config.Created);
  ReadHalLinks(object, config.Links, true);
  if (!JsonTreeGetString(object, "plugin", config.Plugin)) return false;
  if (!IntegerMember(object, "version", config.Version) || !IntegerMember(object, "version_api", config.VersionApi))
    return false;
  config.Config = CString();
  config.Name = CString();
  JsonTreeGetString(object, "config", config.Config);
  JsonTreeGetString(object, "name", config.Name);
  return true;
}

bool ReadShareConfigList(CStreamBase* stream, CJsonConfigArray& configs) {
  configs.TotalCount = kJsonNoValue;
  configs.Pages = kJsonNoValue;
  configs.RemoveAll();
  if (!stream) return false;
  stream->Seek(0, 0, nullptr);
  JsonTreePtr tree = ParseJsonStream(stream);
  if (!tree) return false;
  yajl_val list = tree->Root();
  yajl_val embedded = JsonTreeFind(list, "_embedded");
  yajl_val relation = embedded && YAJL_IS_OBJECT(embedded) ? JsonTreeFind(embedded, kShareConfigsRel) : nullptr;
  if (relation && YAJL_IS_ARRAY(relation)) list = relation;
  if (!YAJL_IS_ARRAY(list)) return false;
  for (size_t i = 0; i < JsonTreeArraySize(list); ++i) {
    auto* config = new CJShareConfig();
    if (!ReadShareConfig(JsonTreeArrayAt(list, i), *config)) {
      config->Release();
      return false;
    }
    configs.Add(config);
  }
  return true;
}

bool WriteShareConfigList(const CJsonConfigArray& configs, CStreamBase* stream) {
  if (!stream) return false;
  CJsonGen gen(true);
  yajl_gen_config(gen, yajl_gen_validate_utf8, 1);
  bool ok = yajl_gen_map_open(gen) == yajl_gen_status_ok && GenKey(gen, "_embedded") &&
            yajl_gen_map_open(gen) == yajl_gen_status_ok && GenKey(gen, kShareConfigsRel) &&
            yajl_gen_array_open(gen) == yajl_gen_status_ok;
  for (int32_t i = 0; ok && i < configs.GetSize(); ++i) {
    const auto* config = dynamic_cast<const CJShareConfig*>(configs.GetAt(i));
    if (!config) continue;  // the array holds what it is given; only configurations are written
    ok = yajl_gen_map_open(gen) == yajl_gen_status_ok && JsonGenKeyDateTime(gen, "updated_at", config->Updated) &&
         JsonGenKeyDateTime(gen, "created_at", config->Created) && GenText(gen, "plugin", config->Plugin) &&
         JsonGenKeyInt(gen, "version", config->Version) && JsonGenKeyInt(gen, "version_api", config->VersionApi) &&
         GenText(gen, "config", config->Config) && GenText(gen, "name", config->Name) &&
         yajl_gen_map_close(gen) == yajl_gen_status_ok;
  }
  ok = ok && yajl_gen_array_close(gen) == yajl_gen_status_ok && yajl_gen_map_close(gen) == yajl_gen_status_ok &&
       yajl_gen_map_close(gen) == yajl_gen_status_ok;
  if (!ok) return false;
  const std::string_view text = gen.Text();
  if (text.size() > static_cast<size_t>(INT32_MAX)) return false;
  int32_t written = 0;
  return stream->Write(text.data(), static_cast<int32_t>(text.size()), &written) == kStreamOk &&
         written == static_cast<int32_t>(text.size());
}

// ---- the client's operations ----

CJsonConfigArray* CCloud::LoadShareConfigs(CStreamBase* stream) {
  auto* configs = new CJsonConfigArray();
  if (!ReadShareConfigList(stream, *configs)) {
    configs->Release();
    return nullptr;
  }
  for (int32_t i = 0; i < configs->GetSize(); ++i)
    if (auto* config = dynamic_cast<CJShareConfig*>(configs->GetAt(i))) config->LoadConfigXml();
  return configs;
}

bool CCloud::SaveShareConfig(const CJsonConfigArray* configs, CStreamBase* stream) {
  return configs && WriteShareConfigList(*configs, stream);
}

CJsonConfigArray* CCloud::GetShareConfigs(const CJAccount* account, int32_t& code, CString& errors) {
  code = 0;
  errors = account ? "Legacy share-config endpoint (Ridgepost cloud) retired" : "Unable to read share configs";
  return nullptr;
}

}  // namespace cloud
