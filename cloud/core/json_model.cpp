#include "core/json_model.h"

#include <algorithm>
#include <vector>

#include "core/streams.h"
#include "core/xml_config.h"

namespace cloud {

CJLink* CJLinks::GetRel(const CString& name) const noexcept {
  for (int32_t i = 0; i < GetSize(); ++i) {
    CJLink* link = GetAt(i);
    if (link && CStringList::CompareNoCase(link->Rel.view(), name.view()) == 0) {
      link->AddRef();
      return link;
    }
  }
  return nullptr;
}

void CJsonConfigArray::DoSortByName() {
  const int32_t n = GetSize();
  if (n < 2) return;
  std::vector<CJsonHal*> items;
  items.reserve(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) items.push_back(GetAt(i));
  // Anything but a share configuration (the array takes what it is given)
  // sorts as an empty name.
  auto name = [](const CJsonHal* item) -> std::string_view {
    const auto* config = dynamic_cast<const CJShareConfig*>(item);
    return config ? config->Name.view() : std::string_view();
  };
  std::sort(items.begin(), items.end(),
            [&](const CJsonHal* a, const CJsonHal* b) { return CStringList::CompareNoCase(name(a), name(b)) < 0; });
  // Each item gets one extra reference before the slots are rewritten: the
  // release of its old slot then never drops it, and its new slot adopts the
  // extra reference (SetAt keeps an item stored over itself, so that one
  // gives its extra reference back). No slot is added: nothing can fail.
  for (CJsonHal* item : items)
    if (item) item->AddRef();
  for (int32_t i = 0; i < n; ++i) {
    CJsonHal* item = items[static_cast<size_t>(i)];
    const bool same = GetAt(i) == item;
    SetAt(i, item);
    if (same && item) item->Release();
  }
}

void CJsonFacet::CopyFrom(const CJsonFacet& source) {
  if (&source == this) return;
  Name = source.Name;
  Type = source.Type;
  From = source.From;
  To = source.To;
  FriendlyName = source.FriendlyName;
  Count = source.Count;
}

CJsonSearchResult::CJsonSearchResult() : FFacets(nullptr), FGroupedFacets(nullptr), FItems(nullptr) {
  try {
    FFacets = new CJsonFacetArray();
    FGroupedFacets = new CJsonFacetArray();
    FItems = new CJsonArray();
  } catch (...) {
    if (FFacets) FFacets->Release();
    if (FGroupedFacets) FGroupedFacets->Release();
    throw;
  }
}

CJsonSearchResult::~CJsonSearchResult() {
  if (FFacets) FFacets->Release();
  if (FGroupedFacets) FGroupedFacets->Release();
  if (FItems) FItems->Release();
}

CJFlightInfo::~CJFlightInfo() {
  if (FStream) FStream->Release();
}

void CJFlightInfo::SetStream(CStreamBase* stream) noexcept {
  if (stream) stream->AddRef();  // first: the old and new stream may be the same
  if (FStream) FStream->Release();
  FStream = stream;
}

void CopyHashListEntries(CHashList& target, const CHashList& source) {
  if (&target == &source) return;
  target.RemoveAll();
  for (int32_t i = 0; i < source.GetSize(); ++i) target.Add(source.GetKey(i), source.GetValueAt(i));
}

void CopyStringListEntries(CStringList& target, const CStringList& source) {
  if (&target == &source) return;
  target.RemoveAll();
  target.SetQuoteChar(source.GetQuoteChar());
  target.SetSeparator(source.GetSeparator());
  for (int32_t i = 0; i < source.GetSize(); ++i) target.Add(source.GetAt(i), source.GetObjAt(i));
}

bool CJShareConfig::LoadConfigXml() {
  // The settings version this library reads; a newer program's layout may
  // mean something else by the same elements.
  constexpr int32_t kSupportedVersion = 1;
  auto* text = new CStreamMemory();
  text->Write(Config.c_str(), Config.Size(), nullptr);
  text->Seek(0, 0, nullptr);
  CXmlCfg cfg;
  const bool parsed = cfg.Load(text);
  text->Release();
  if (!parsed) return false;
  int32_t version = 0;
  const bool hasVersion = cfg.EnterChild("version_conf");
  if (hasVersion) {
    cfg.GetInt(version);
    cfg.Leave();
  }
  if (version > kSupportedVersion) return false;
  const bool hasMail = cfg.EnterChild("mail");
  if (hasMail) {
    cfg.GetString(Username);
    cfg.Leave();
  }
  const bool hasPass = cfg.EnterChild("pass");
  if (hasPass) {
    cfg.GetString(Password);
    cfg.Leave();
  }
  if (cfg.EnterChild("settings")) {
    for (bool more = cfg.FirstChild("value"); more; more = cfg.NextSibling("value")) {
      CString key, value;
      cfg.GetAttrString("key", key);
      cfg.GetString(value);
      hlData.Add(key, value);
    }
    cfg.Leave();  // from the values
    cfg.Leave();  // from "settings"
  }
  return hasVersion && hasMail && hasPass;
}

}  // namespace cloud
