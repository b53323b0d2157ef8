// The cloud library's JSON reader (server answers): parse, walk the tree with
// the typed getters, and read the base record and its links from every object.
#include <string>

#include "core/json_model.h"
#include "core/json_tree.h"
#include "core/nbase.h"

using namespace cloud;

namespace {

void Walk(yajl_val node, int depth) {
  if (node == nullptr || depth > 64) return;
  int64_t n = 0;
  JsonTreeGetInt64(node, n);
  const size_t members = JsonTreeObjectSize(node);
  if (members > 0) {
    auto* record = new CJsonBase();
    ReadJsonBaseRecord(node, *record);
    record->Release();
    for (size_t i = 0; i < members && i < 256; ++i) {
      const CString key = JsonTreeKeyAt(node, i);
      CString s;
      int16_t b = 0;
      double when = 0;
      JsonTreeGetString(node, key.c_str(), s);
      JsonTreeGetBool(node, key.c_str(), b);
      JsonTreeGetDateTime(node, key.c_str(), when);
      Walk(JsonTreeValueAt(node, i), depth + 1);
    }
  }
  for (size_t i = 0; i < JsonTreeArraySize(node) && i < 256; ++i) Walk(JsonTreeArrayAt(node, i), depth + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return -1;
  JsonTreePtr tree = ParseJsonText(std::string_view(reinterpret_cast<const char*>(data), size));
  if (tree) Walk(tree->Root(), 0);
  return 0;
}
