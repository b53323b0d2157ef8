// The cloud library's XML configuration reader: load, then walk every element
// with the typed getters as a reader of settings does.
#include "core/cstring.h"
#include "core/streams.h"
#include "core/xml_config.h"

using namespace cloud;

namespace {

void Walk(CXmlCfg& cfg, int depth) {
  // Recursion stops below depth 32 and after 256 children per level, which bounds the work on deep
  // or wide inputs.
  if (depth > 32) return;
  int children = 0;
  // Every typed getter is called on each element and its result discarded, so each conversion path
  // runs on every element.
  for (bool ok = cfg.FirstChild(CString()); ok && children < 256; ok = cfg.NextSibling(CString()), ++children) {
    CString s;
    double d = 0;
    bool b = false;
    uint32_t u = 0;
    int32_t i = 0;
    cfg.GetName();
    cfg.GetString(s);
    cfg.GetDouble(d);
    cfg.GetBool(b);
    cfg.GetUInt(u);
    cfg.GetInt(i);
    cfg.GetAttrString(CString("name"), s);
    cfg.GetAttrDouble(CString("value"), d);
    cfg.GetAttrInt(CString("v"), i);
    Walk(cfg, depth + 1);
  }
  // Leave runs once per Walk call, whether or not a child was found.
  cfg.Leave();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return -1;
  auto* stream = new CStreamMemory();
  stream->Write(data, static_cast<int32_t>(size), nullptr);
  stream->Seek(0, 0, nullptr);
  CXmlCfg cfg;
  // Only a config that loaded is walked and then saved into a second stream, so the writer runs on
  // what the reader built.
  if (cfg.Load(stream)) {
    Walk(cfg, 0);
    auto* out = new CStreamMemory();
    cfg.Save(out, true);
    out->Release();
  }
  stream->Release();
  return 0;
}
