// Speed of the scoring-script interpreter: a hot floating-point loop,
// compiling a 300-line script, and binding lazily exposed fixes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "pascalscript/interpreter.h"
#include "pascalscript/scoring_library.h"

namespace {

using namespace pascalscript;

// The handler is called for each unit. Only SYSTEM gets the scoring functions and types; every
// other unit returns at once.
void registerPilots(Registrar& r) {
  if (r.unit() != "SYSTEM") return;
  registerScoringFunctions(r, nullptr);
  r.addType("TLeg", "record Start,Finish,d,crs,disToTp: Double;td1,td2: Double;end;");
  // Field order matters: HostFixes below fills field(0) and field(1) by index, which are Tsec and
  // AltQnh here.
  r.addType("TFix",
            "record Tsec: Integer;AltQnh: Double;AltQne: Double;Gsp: Double;DoT: Double;Cur: Double;Vol: Double;"
            "Enl: Double;Mop: Double;EngineOn: Boolean;end;");
  r.addType("TPilot",
            "record sStart,sFinish,sDis,sSpeed,Points: Double;Hcap,Penalty,Start,Finish,Dis,Speed: Double;"
            "erentid: Integer;Tag: String;PointString: String;Leg: Array of TLeg;Fixes: array of TFix;end;");
  r.addType("TPilots", "array of TPilot");
  // Pilots is the global array that the scripts read and write, and that the lazy-fix benchmark
  // resizes from the host side.
  r.addVariable("Pilots", "TPilots");
  r.addVariable("info1", "string");
}

// 10 million iterations of a floating-point expression with a host function.
void BM_FloatLoop10M(benchmark::State& state) {
  Interpreter ip;
  ip.setUnitHandler(registerPilots);
  const char* script =
      "var i: Integer; x: Double;\r\n"
      "begin\r\n"
      "  x := 0;\r\n"
      "  for i := 1 to 10000000 do\r\n"
      "    x := x + Sqrt(i) * 0.5 - i / 3.0;\r\n"
      "  info1 := FloatToStr(x);\r\n"
      "end.\r\n";
  // The script is compiled once, outside the loop, so only run is timed.
  if (!ip.compile(script)) state.SkipWithError(ip.error().message.c_str());
  RunOptions opt;
  // The step budget of 100,000,000 allows ten steps for each of the loop's 10,000,000 iterations.
  opt.stepBudget = 100'000'000;
  for (auto _ : state) {
    if (!ip.run(opt)) state.SkipWithError(ip.error().message.c_str());
  }
  // One item is one loop iteration of the script.
  state.SetItemsProcessed(state.iterations() * 10'000'000);
}
BENCHMARK(BM_FloatLoop10M)->Unit(benchmark::kMillisecond);

std::string script300() {
  std::string s = "program Bench300;\r\nconst Scale = 1000;\r\nvar total: Double; n: Integer;\r\n";
  int k = 0;
  while (true) {
    std::string f = std::to_string(k);
    s += "function Score" + f + "(const p: TPilot; best: Double): Double;\r\n"
         "var d, v: Double; i: Integer;\r\n"
         "begin\r\n"
         "  d := p.Dis * 100 / p.Hcap;\r\n"
         "  v := 0;\r\n"
         "  for i := 0 to High(p.Leg) do\r\n"
         "    if p.Leg[i].d > 0 then v := v + p.Leg[i].d / (p.Leg[i].Finish - p.Leg[i].Start + 1);\r\n"
         "  case i mod 3 of\r\n"
         "    0: Result := Scale * d / best;\r\n"
         "    1..2: Result := Scale * (d + v) / (best + 1);\r\n"
         "  else Result := 0;\r\n"
         "  end;\r\n"
         "  if Result < 0 then Result := 0 else Result := Round(Result * 10) / 10;\r\n"
         "end;\r\n\r\n";
    ++k;
    // Each function block adds 15 newlines after a 3-line header, so the loop stops at k = 19 with
    // 288 lines. The main block then adds 10 more, for 298.
    if (std::count(s.begin(), s.end(), '\n') > 280) break;
  }
  // The main block calls only Score0, but all nineteen functions are still compiled.
  s += "begin\r\n  total := 0;\r\n  for n := 0 to High(Pilots) do\r\n  begin\r\n"
       "    Pilots[n].Points := Score0(Pilots[n], 1000);\r\n"
       "    total := total + Pilots[n].Points;\r\n"
       "    Pilots[n].PointString := FormatFloat('0.0', Pilots[n].Points);\r\n"
       "  end;\r\n"
       "  info1 := 'Total ' + FloatToStr(total);\r\nend.\r\n";
  return s;
}

// Compiling a 300-line script (no cache) including the host registrations.
void BM_Compile300Lines(benchmark::State& state) {
  const std::string text = script300();
  state.counters["lines"] = double(std::count(text.begin(), text.end(), '\n'));
  for (auto _ : state) {
    // A fresh interpreter is built each iteration, so host registration and compilation are timed
    // together, with nothing reused.
    Interpreter ip;
    ip.setUnitHandler(registerPilots);
    if (!ip.compile(text)) state.SkipWithError(ip.error().message.c_str());
  }
}
BENCHMARK(BM_Compile300Lines)->Unit(benchmark::kMillisecond);

class HostFixes : public LazyArraySource {
 public:
  // Each element is filled on demand from its index alone. For example, index 17,999 gets Tsec
  // 53,999 and AltQnh 599.
  void fill(size_t index, const ValueRef& e) override {
    e.field(0).setInt(int64_t(36000 + index));
    e.field(1).setDouble(500.0 + double(index % 100));
  }
};

// Exposing 100 pilots x 18,000 fixes through lazy arrays and reading a few.
void BM_BindLazyFixes100x18000(benchmark::State& state) {
  Interpreter ip;
  ip.setUnitHandler(registerPilots);
  if (!ip.compile("var i: Integer; s: Double;\r\n"
                  "begin for i := 0 to High(Pilots) do s := s + Pilots[i].Fixes[High(Pilots[i].Fixes)].AltQnh; end."))
    state.SkipWithError(ip.error().message.c_str());
  auto source = std::make_shared<HostFixes>();
  for (auto _ : state) {
    // Each iteration resets the state and then binds again, so binding is timed together with the
    // run.
    ip.resetState();
    ValueRef pilots = ip.variable("Pilots");
    pilots.setLength(100);
    // The field index is looked up by name once, on the first pilot, and reused for all 100, since
    // every element has the TPilot layout.
    int fixes = pilots.at(0).fieldIndex("Fixes");
    // One source object serves all 100 pilots, each exposing 18,000 fixes, while the script reads
    // only the last one of each.
    for (size_t k = 0; k < 100; ++k) pilots.at(k).field(fixes).bindLazy(source, 18000);
    if (!ip.run()) state.SkipWithError(ip.error().message.c_str());
  }
}
BENCHMARK(BM_BindLazyFixes100x18000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
