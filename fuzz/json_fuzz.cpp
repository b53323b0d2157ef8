// The program's JSON reader: parse, then look up every member by its own key
// as a path (keys are the awkward paths: quotes, dots, blanks, U+0000), and
// write the tree back.
#include "core/json_utils.h"
#include "fuzz_support.h"

namespace {

void Walk(const TJSONObject* object, int depth) {
  if (depth > 64) return;
  for (int i = 0; i < object->Count() && i < 256; ++i) {
    const TJSONObject::TPair& p = object->Pair(i);
    QString s;
    double d = 0;
    bool b = false;
    JsonGetString(object, p.Key, s);
    JsonGetDouble(object, p.Key, d);
    JsonGetBool(object, p.Key, b);
    const TJSONArray* a = nullptr;
    JsonGetArray(object, p.Key, a);
    const TJSONObject* sub = nullptr;
    if (JsonGetObject(object, p.Key, sub)) Walk(sub, depth + 1);
    if (p.Value->Kind() == TJSONKind::Object) Walk(static_cast<const TJSONObject*>(p.Value.get()), depth + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > fuzz::MaxInput) return -1;
  const QByteArray text = fuzz::Bytes(data, size);
  if (auto v = JsonParseValue(text)) {
    const QByteArray again = v->ToJSON();
    if (!JsonParseValue(again)) __builtin_trap();  // our own output must read back
  }
  if (auto o = JsonParseObject(text)) Walk(o.get(), 0);
  // The input as a path into a small fixed tree.
  static const auto tree = JsonParseObject(QByteArray(R"({"a":{"b":[1,{"c":"x"}]},"a b":true})"));
  QString s;
  JsonGetString(tree.get(), QString::fromUtf8(text), s);
  JsonSplitPath(QString::fromUtf8(text));
  return 0;
}
