// Replies of the flight exchanges: the XC Globe answer text and the XContest
// gate's JSON (a refused claim's form controls), over the same bytes.
#include "core/json_tree.h"
#include "services/exchange.h"
#include "services/exchange_controls.h"

using namespace cloud;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return -1;
  const CString text(reinterpret_cast<const char*>(data), static_cast<int32_t>(size));
  CString message;
  int32_t code = 0;
  XcGlobeOutcome(text, message, code);

  if (JsonTreePtr tree = ParseJsonText(text.view())) {
    auto* controls = new CExControls();
    ParseClaimControls(tree->Root(), *controls);
    for (int32_t i = 0; i < controls->GetSize(); ++i) controls->GetAt(i)->Options.GetNextSelectedIndex();
    controls->Release();
  }
  return 0;
}
