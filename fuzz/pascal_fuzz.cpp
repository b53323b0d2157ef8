// The scoring-script compiler, and a short run of whatever compiles: the
// step budget and the call depth bound the run.
#include <string_view>

#include "pascalscript/interpreter.h"
#include "pascalscript/scoring_library.h"

using namespace pascalscript;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (64 << 10)) return -1;
  Interpreter ip;
  ip.setUnitHandler([](Registrar& r) {
    if (r.unit() == "SYSTEM") registerScoringFunctions(r, nullptr);
  });
  if (ip.compile(std::string_view(reinterpret_cast<const char*>(data), size))) {
    RunOptions options;
    options.stepBudget = 20'000;
    options.maxCallDepth = 200;
    options.maxHeapBytes = int64_t(64) << 20;
    ip.run(options);
  }
  if (ip.hasError()) ip.error().dialogText();
  ip.clean();
  return 0;
}
