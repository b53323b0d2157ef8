#include "weather/wx_documents.h"

#include "core/json_tree.h"

namespace cloud {

namespace {

constexpr const char* kSkySightRegions[] = {"EUROPE", "SA",        "EAST_US", "WEST_US",    "EAST_AUS", "WA",
                                            "ARGENTINA", "BRAZIL", "CENTRAL_US", "NZ", "JAPAN"};

// A time stamp's text: a JSON text as is, a JSON integer in decimal.
bool StampText(yajl_val node, CString& text) {
  if (YAJL_IS_STRING(node)) {
    text = CString(YAJL_GET_STRING(node));
    return true;
  }
  if (YAJL_IS_INTEGER(node)) {
    text = CString::Formatted("%lld", static_cast<long long>(YAJL_GET_INTEGER(node)));
    return true;
  }
  return false;
}

}  // namespace

bool ParseUpdatesByGroup(yajl_val root, CWxStampMap& stamps) {
  if (!YAJL_IS_OBJECT(root)) return false;
  for (const char* region : {"eu", "na", "usa"}) {
    CString text;
    if (!StampText(JsonTreeFind(root, region), text)) return false;
    stamps[region] = text;
  }
  return true;
}

bool ParseUpdatesByRegion(yajl_val root, CWxStampMap (&days)[3]) {
  if (!YAJL_IS_OBJECT(root)) return false;
  for (const char* region : kSkySightRegions) {
    yajl_val node = JsonTreeFind(root, region);
    if (!YAJL_IS_OBJECT(node)) continue;
    const size_t members = JsonTreeObjectSize(node);
    for (size_t i = 0; i < members; ++i) {
      CString text;
      if (!StampText(JsonTreeValueAt(node, i), text)) return false;
      if (i < 3) days[i][region] = text;
    }
  }
  return true;
}

bool ParseRegionsJson(yajl_val root, CStringList& regions) {
  if (!YAJL_IS_ARRAY(root)) return false;
  regions.RemoveAll();
  const size_t count = JsonTreeArraySize(root);
  for (size_t i = 0; i < count; ++i) {
    yajl_val item = JsonTreeArrayAt(root, i);
    CString region, name;
    if (!JsonTreeGetString(item, "region", region) || !JsonTreeGetString(item, "name", name)) continue;
    yajl_val box = JsonTreeFind(item, "bounding_box");
    if (JsonTreeArraySize(box) != 4) continue;
    const char* numbers[4] = {};
    bool usable = true;
    for (size_t k = 0; k < 4 && usable; ++k) {
      yajl_val n = JsonTreeArrayAt(box, k);
      usable = YAJL_IS_NUMBER(n) && n->u.number.r;
      if (usable) numbers[k] = n->u.number.r;
    }
    if (!usable) continue;
    name.Replace("\"", "\"\"");
    regions.Add(CString::Formatted("%s,\"%s\",%s,%s,%s,%s", region.c_str(), name.c_str(), numbers[0], numbers[1],
                                   numbers[2], numbers[3]));
  }
  return true;
}

}  // namespace cloud
