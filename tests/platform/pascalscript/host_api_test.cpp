// The host seam: registrations, host variables, lazy arrays, the compile
// cache, message prompts, cancellation and errors.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "scoring_interfaces.h"

namespace pascalscript {
namespace {

using testing::joinLines;
using testing::registerDayInterface;
using testing::registerTotalInterface;

// The template is run unchanged. Pilots comes from the host registration, so declaredByScript is
// false even though the program reads it.
TEST(HostApi, NewScriptTemplateRunsWithTheDayInterface) {
  Interpreter ip;
  ip.setUnitHandler([](Registrar& r) { registerDayInterface(r); });
  ASSERT_TRUE(ip.compile(joinLines(testing::newScriptTemplate()))) << ip.error().dialogText();
  EXPECT_EQ(ip.programName(), "Scoring_Script_1");
  ASSERT_TRUE(ip.run()) << ip.error().dialogText();
  EXPECT_TRUE(ip.variable("DoShowMessage").asBool());
  EXPECT_EQ(ip.variable("Pilots").typeName(), "TPilots");
  EXPECT_EQ(ip.variable("Task").field("Point").typeName(), "array of TTaskPoint");
  EXPECT_FALSE(ip.declaredByScript("Pilots"));
}

TEST(HostApi, EveryInterfaceTypeRegisters) {
  for (auto reg : {registerDayInterface, registerTotalInterface}) {
    Interpreter ip;
    // Both register functions also accept a second argument, the ShowMessage callback seen below;
    // nullptr is passed here.
    ip.setUnitHandler([reg](Registrar& r) { reg(r, nullptr); });
    ASSERT_TRUE(ip.compile("begin end.")) << ip.error().dialogText();
  }
  Interpreter ip;
  ip.setUnitHandler([](Registrar& r) { registerDayInterface(r); });
  ASSERT_TRUE(ip.compile("var p: TPilot; f: TFix; begin end."));
  // TPilot has 59 fields, so index 58 is the last, HasMop. EngineOn at index 9 is the slot that
  // CountingFixes fills.
  EXPECT_EQ(ip.variable("p").fieldCount(), 59);
  EXPECT_EQ(ip.variable("p").fieldName(58), "HasMop");
  EXPECT_EQ(ip.variable("f").fieldIndex("EngineOn"), 9);
  EXPECT_EQ(ip.variable("p").field("Leg").typeName(), "array of TLeg");
}

TEST(HostApi, BadRegistrationIsACompileErrorOfItsUnit) {
  Interpreter ip;
  // The handler is called per unit, and only the EXTRA unit registers the broken type. A program
  // without "uses Extra" compiles, and the error is reported against that unit's upper-case name.
  ip.setUnitHandler([](Registrar& r) {
    if (r.unit() == "EXTRA") r.addType("TBad", "record a: TMissing; end;");
  });
  EXPECT_TRUE(ip.compile("begin end."));
  ASSERT_FALSE(ip.compile("uses Extra; begin end."));
  EXPECT_EQ(ip.error().module, "EXTRA");
  EXPECT_NE(ip.error().message.find("Unknown type 'TMissing'"), std::string::npos);
}

// Host values go in before the run and come back after it; the script may
// reorder Pilots and every element keeps its own arrays.
TEST(HostApi, HostVariablesRoundTrip) {
  Interpreter ip;
  ip.setUnitHandler([](Registrar& r) { registerDayInterface(r); });
  const char* script =
      "var info5: string;\r\n"
      "var i: Integer; t: TPilot;\r\n"
      "begin\r\n"
      "  for i := 0 to Length(Pilots) - 1 do\r\n"
      "    Pilots[i].Points := Pilots[i].sDis / 1000 * Pilots[i].Hcap + Length(Pilots[i].Leg);\r\n"
      "  t := Pilots[0]; Pilots[0] := Pilots[1]; Pilots[1] := t;\r\n"
      "  info1 := DayTag + ' ' + Task.ClassName;\r\n"
      "  info5 := 'extra';\r\n"
      "  Task.AvailableTaskPoints := 1000;\r\n"
      "end.\r\n";
  ASSERT_TRUE(ip.compile(script)) << ip.error().dialogText();
  // Host data is filled through ValueRefs after compile and before run. The same ValueRef still
  // reads the script's changes afterwards.
  ValueRef pilots = ip.variable("Pilots");
  pilots.setLength(2);
  for (size_t k = 0; k < 2; ++k) {
    ValueRef p = pilots.at(k);
    p.field("erentid").setInt(int64_t(10 + k));
    p.field("sDis").setDouble(100000.0 * double(k + 1));
    p.field("Hcap").setDouble(k == 0 ? 1.0 : 0.5);
    p.field("Leg").setLength(k + 1);
  }
  ip.variable("DayTag").setString("D1");
  ip.variable("Task").field("ClassName").setString("Club");
  ASSERT_TRUE(ip.run()) << ip.error().dialogText();

  // Pilot 0 gets 100000 / 1000 * 1.0 + 1 leg = 101, and pilot 1 gets 200000 / 1000 * 0.5 + 2 legs
  // = 102. After the swap, index 0 holds erentid 11 with 102 and its two legs.
  EXPECT_EQ(pilots.at(0).field("erentid").asInt(), 11);
  EXPECT_DOUBLE_EQ(pilots.at(0).field("Points").asDouble(), 102.0);
  EXPECT_EQ(pilots.at(0).field("Leg").length(), 2u);
  EXPECT_EQ(pilots.at(1).field("erentid").asInt(), 10);
  EXPECT_DOUBLE_EQ(pilots.at(1).field("Points").asDouble(), 101.0);
  EXPECT_EQ(pilots.at(1).field("Leg").length(), 1u);
  EXPECT_EQ(ip.variable("info1").asString(), "D1 Club");
  EXPECT_DOUBLE_EQ(ip.variable("Task").field("AvailableTaskPoints").asDouble(), 1000.0);
  EXPECT_TRUE(ip.declaredByScript("info5"));
  EXPECT_EQ(ip.variable("info5").asString(), "extra");
  // info6 is declared neither by the host nor by the script, so the lookup gives an invalid
  // ValueRef instead of failing.
  EXPECT_FALSE(ip.variable("info6").valid());
}

TEST(HostApi, ScriptCannotRedeclareHostVariablesOrTypes) {
  Interpreter ip;
  ip.setUnitHandler([](Registrar& r) { registerDayInterface(r); });
  EXPECT_FALSE(ip.compile("var info1: string; begin end."));
  EXPECT_EQ(ip.error().message, "Duplicate identifier 'info1'");
  // Host variables and types occupy the global scope, so redeclaring either is rejected at compile
  // time.
  EXPECT_FALSE(ip.compile("type TPilot = record a: Integer; end; begin end."));
  // Host functions may be shadowed, as built-ins may.
  EXPECT_TRUE(ip.compile("function Power(a, b: Double): Double; begin Result := 1; end; begin end."));
}

TEST(HostApi, TotalInterfaceArrays) {
  Interpreter ip;
  ip.setUnitHandler([](Registrar& r) { registerTotalInterface(r); });
  const char* script =
      "var i, d: Integer;\r\n"
      "begin\r\n"
      "  for i := 0 to High(Pilots) do begin\r\n"
      "    Pilots[i].Total := 0;\r\n"
      "    for d := 0 to High(Pilots[i].DayPts) do\r\n"
      "      Pilots[i].Total := Pilots[i].Total + Pilots[i].DayPts[d] * AvailableTaskPoints[d] / 1000;\r\n"
      "    Pilots[i].TotalString := FormatFloat('0', Pilots[i].Total);\r\n"
      "  end;\r\n"
      "end.\r\n";
  ASSERT_TRUE(ip.compile(script)) << ip.error().dialogText();
  ValueRef atp = ip.variable("AvailableTaskPoints");
  atp.setLength(2);
  atp.at(0).setDouble(1000);
  atp.at(1).setDouble(500);
  ValueRef p = ip.variable("Pilots");
  p.setLength(1);
  ValueRef pts = p.at(0).field("DayPts");
  pts.setLength(2);
  pts.at(0).setDouble(800);
  pts.at(1).setDouble(900);
  ASSERT_TRUE(ip.run()) << ip.error().dialogText();
  // Total is 800 * 1000 / 1000 + 900 * 500 / 1000 = 800 + 450 = 1250, and FormatFloat('0') prints
  // it without decimals.
  EXPECT_EQ(p.at(0).field("TotalString").asString(), "1250");
}

TEST(HostApi, ShowMessageCancelSilencesTheRun) {
  std::vector<std::string> shown;
  Interpreter ip;
  ip.setUnitHandler([&](Registrar& r) {
    registerDayInterface(r, [&](const std::string& s) {
      shown.push_back(s);
      return false;  // Cancel
    });
  });
  ASSERT_TRUE(ip.compile("begin ShowMessage('one'); ShowMessage('two'); end."));
  ASSERT_TRUE(ip.run());
  // A false return from the callback suppresses every later ShowMessage and clears DoShowMessage.
  // The run itself still succeeds, so only "one" reaches the host.
  EXPECT_EQ(shown, std::vector<std::string>{"one"});
  EXPECT_FALSE(ip.variable("DoShowMessage").asBool());
}

TEST(HostApi, HostFunctionsWithVarParametersAndFailures) {
  Interpreter ip;
  ip.setUnitHandler([](Registrar& r) {
    r.addFunction("procedure Twice(var x: Double; const s: string)", [](HostCall& c) {
      // The var argument is written back before any failure. d goes 1.5 to 3 to 6, and the second
      // call still doubles it before c.fail raises a script exception that carries the given text
      // as ExceptionParam.
      c.arg(0).setDouble(c.argDouble(0) * 2);
      if (c.argString(1) == "fail") c.fail("host says no");
    });
    r.addFunction("function Greet(name: string): string",
                  [](HostCall& c) { c.setResultString("hi " + c.argString(0)); });
  });
  ASSERT_TRUE(ip.compile(
      "var d: Double; s: string;\r\nbegin d := 1.5; Twice(d, ''); s := Greet('x');\r\n"
      "try Twice(d, 'fail'); except s := s + ' ' + ExceptionParam; end; end."))
      << ip.error().dialogText();
  ASSERT_TRUE(ip.run()) << ip.error().dialogText();
  EXPECT_DOUBLE_EQ(ip.variable("d").asDouble(), 6.0);
  EXPECT_EQ(ip.variable("s").asString(), "hi x host says no");
}

// The lazy source fills one element whenever the script reads it and counts the calls. Field
// indices 0, 1 and 9 are Tsec, AltQnh and EngineOn.
class CountingFixes : public LazyArraySource {
 public:
  explicit CountingFixes(int base) : base_(base) {}
  void fill(size_t index, const ValueRef& e) override {
    ++fills;
    e.field(0).setInt(base_ + int64_t(index));       // Tsec
    e.field(1).setDouble(double(index) * 10.0);      // AltQnh
    e.field(9).setBool(index % 2 == 1);              // EngineOn
  }
  int fills = 0;

 private:
  int base_;
};

TEST(HostApi, LazyArraysAreReadWithoutCopyingAndCopiedOnWrite) {
  Interpreter ip;
  ip.setUnitHandler([](Registrar& r) { registerDayInterface(r); });
  ASSERT_TRUE(ip.compile(
      "var n: Integer; alt: Double; on: Boolean; f: TFix;\r\n"
      "begin\r\n"
      "  n := Length(Pilots[0].Fixes);\r\n"
      "  alt := Pilots[0].Fixes[n - 1].AltQnh + Pilots[0].Fixes[2].AltQnh;\r\n"
      "  on := Pilots[0].Fixes[3].EngineOn;\r\n"
      "  f := Pilots[0].Fixes[4]; f.AltQnh := -1;\r\n"
      "end."))
      << ip.error().dialogText();
  auto src = std::make_shared<CountingFixes>(36000);
  ValueRef pilots = ip.variable("Pilots");
  pilots.setLength(1);
  // The array reports 18000 elements but none is filled until read. Length alone triggers no fill.
  pilots.at(0).field("Fixes").bindLazy(src, 18000);
  ASSERT_TRUE(ip.run()) << ip.error().dialogText();
  EXPECT_EQ(ip.variable("n").asInt(), 18000);
  // Index 17999 gives 179990 and index 2 gives 20. Index 3 is odd, so EngineOn is true, and f
  // copies index 4 with Tsec 36000 + 4. That is four reads, hence four fills.
  EXPECT_DOUBLE_EQ(ip.variable("alt").asDouble(), 179990.0 + 20.0);
  EXPECT_TRUE(ip.variable("on").asBool());
  EXPECT_EQ(ip.variable("f").field("Tsec").asInt(), 36004);
  EXPECT_EQ(src->fills, 4);  // only the elements read
  // The copy in f was changed, not the host data.
  EXPECT_DOUBLE_EQ(pilots.at(0).field("Fixes").at(4).field("AltQnh").asDouble(), 40.0);

  // Writing into the array turns it into an ordinary one first.
  ASSERT_TRUE(ip.compile("begin Pilots[0].Fixes[1].AltQnh := 5; end."));
  // The new compile gives fresh variables, so Pilots must be sized and bound again.
  ip.variable("Pilots").setLength(1);
  auto src2 = std::make_shared<CountingFixes>(0);
  ip.variable("Pilots").at(0).field("Fixes").bindLazy(src2, 3);
  ASSERT_TRUE(ip.run()) << ip.error().dialogText();
  ValueRef fixes = ip.variable("Pilots").at(0).field("Fixes");
  EXPECT_DOUBLE_EQ(fixes.at(1).field("AltQnh").asDouble(), 5.0);
  // Index 1 keeps the script's write, and the untouched index 2 still holds its filled value, 2 *
  // 10.
  EXPECT_DOUBLE_EQ(fixes.at(2).field("AltQnh").asDouble(), 20.0);
}

TEST(HostApi, CompileCacheIsKeyedByTextAndRegistrations) {
  // The cache holds up to 4 programs. The key combines the program text with what the unit handler
  // registers.
  auto cache = std::make_shared<CompileCache>(4);
  const std::string text = "var x: Integer; begin x := x + 1; end.";
  for (int pass = 0; pass < 3; ++pass) {
    Interpreter ip(cache);
    ip.setUnitHandler([](Registrar& r) { registerDayInterface(r); });
    ASSERT_TRUE(ip.compile(text));
    // Only the first pass compiles; later passes hit the cache yet start with x at 0, so x is 1
    // each time.
    EXPECT_EQ(ip.lastCompileFromCache(), pass > 0);
    ASSERT_TRUE(ip.run());
    EXPECT_EQ(ip.variable("x").asInt(), 1);  // fresh globals on every pass
  }
  Interpreter other(cache);
  other.setUnitHandler([](Registrar& r) { registerTotalInterface(r); });
  ASSERT_TRUE(other.compile(text));
  // The total interface registers different names, so the same text misses and adds a second
  // entry.
  EXPECT_FALSE(other.lastCompileFromCache());
  EXPECT_EQ(cache->size(), 2u);
}

TEST(HostApi, CompiledProgramsAreSharedAcrossThreads) {
  auto cache = std::make_shared<CompileCache>();
  const std::string text =
      "var i: Integer; s: string; d: Double;\r\n"
      "begin for i := 1 to 2000 do begin s := s + 'x'; d := d + Sqrt(i); end; info1 := IntToStr(Length(s)); end.";
  {
    Interpreter warm(cache);
    warm.setUnitHandler([](Registrar& r) { registerDayInterface(r); });
    // Warming the cache first means every thread below must find the program there. Four threads
    // times 20 runs must all succeed, for 80.
    ASSERT_TRUE(warm.compile(text));
  }
  std::atomic<int> good{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int k = 0; k < 20; ++k) {
        Interpreter ip(cache);
        ip.setUnitHandler([](Registrar& r) { registerDayInterface(r); });
        if (ip.compile(text) && ip.lastCompileFromCache() && ip.run() && ip.variable("info1").asString() == "2000")
          ++good;
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(good.load(), 80);
}

TEST(HostApi, CancelFlagStopsARun) {
  Interpreter ip;
  ASSERT_TRUE(ip.compile("begin while true do ; end."));
  std::atomic<bool> cancel{false};
  RunOptions opt;
  opt.cancel = &cancel;
  // A budget of 2^60 steps keeps the step limit from ending the endless loop first, so only the
  // flag set 50 ms later on another thread can stop it.
  opt.stepBudget = int64_t(1) << 60;
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    cancel = true;
  });
  EXPECT_FALSE(ip.run(opt));
  stopper.join();
  EXPECT_EQ(ip.error().message, "Script cancelled");
  EXPECT_TRUE(ip.error().runtime);
}

// A host identity set per element travels with the record through every copy
// a script makes (swaps, assignments, Copy of the array, a sort) and is
// invisible to it; records the script makes itself carry none.
TEST(HostApi, HostIdentityFollowsTheElement) {
  Interpreter ip;
  ip.setUnitHandler([](Registrar& r) { registerTotalInterface(r); });
  // Totals start at 10, 20 and 30 with host ids 100 to 102. The exchange sort leaves 102 (30), 101
  // (20), 100 (10); c copies these before Pilots[0] becomes 31. SetLength adds elements with id 0,
  // index 4 gets 99, and c[2] brings id 100 with 10 into index 3.
  ASSERT_TRUE(ip.compile(
      "var i, j: Integer; t: TPilot; c: TPilots;\r\n"
      "begin\r\n"
      "  for i := 0 to High(Pilots) - 1 do\r\n"
      "    for j := i + 1 to High(Pilots) do\r\n"
      "      if Pilots[j].Total > Pilots[i].Total then begin t := Pilots[i]; Pilots[i] := Pilots[j]; Pilots[j] := t; end;\r\n"
      "  c := Copy(Pilots, 0, 3);\r\n"
      "  Pilots[0].Total := Pilots[0].Total + 1;\r\n"
      "  SetLength(Pilots, 5);\r\n"
      "  Pilots[4].Total := 99;\r\n"
      "  Pilots[3] := c[2];\r\n"
      "end."))
      << ip.error().dialogText();
  ValueRef pilots = ip.variable("Pilots");
  pilots.setLength(3);
  for (size_t k = 0; k < 3; ++k) {
    pilots.at(k).field("Total").setDouble(double(10 * (k + 1)));
    pilots.at(k).setHostId(100 + k);
  }
  ASSERT_TRUE(ip.run()) << ip.error().dialogText();
  ASSERT_EQ(pilots.length(), 5u);
  const std::pair<uint64_t, double> want[] = {{102, 31}, {101, 20}, {100, 10}, {100, 10}, {0, 99}};
  for (size_t k = 0; k < 5; ++k) {
    EXPECT_EQ(pilots.at(k).hostId(), want[k].first) << k;
    EXPECT_DOUBLE_EQ(pilots.at(k).field("Total").asDouble(), want[k].second) << k;
  }
  // A host id belongs to an element; setting one on a Double field throws.
  EXPECT_THROW(pilots.at(0).field("Total").setHostId(1), std::invalid_argument);
}

// A run's own heap limit ends a script that grows past it, at once and as
// a runtime error; the next run starts with the whole limit again.
TEST(HostApi, HeapLimitOfARun) {
  Interpreter ip;
  ASSERT_TRUE(ip.compile(
      "var a: array of Double; s: string; i: Integer;\r\n"
      "begin\r\n"
      "  if Length(s) = 0 then begin\r\n"
      "    for i := 1 to 100000 do SetLength(a, Length(a) + 1000);\r\n"
      "  end;\r\n"
      "end."));
  RunOptions opt;
  opt.maxHeapBytes = int64_t(1) << 20;
  EXPECT_FALSE(ip.run(opt));
  EXPECT_TRUE(ip.error().runtime);
  EXPECT_NE(ip.error().message.find("Out of memory"), std::string::npos) << ip.error().message;
  EXPECT_EQ(ip.error().line, 4);

  // Even a single request for 2e9 Integers is refused as out of memory rather than attempted.
  ASSERT_TRUE(ip.compile("var a: array of Integer; begin SetLength(a, 2000000000); end."));
  EXPECT_FALSE(ip.run(opt));
  EXPECT_NE(ip.error().message.find("Out of memory"), std::string::npos) << ip.error().message;

  ASSERT_TRUE(ip.compile("var a: array of Integer; begin SetLength(a, 10000); end."));
  EXPECT_TRUE(ip.run(opt)) << ip.error().dialogText();
  // 10000 Integers stays under the limit, and a second run succeeds too, so no usage carries over
  // between runs.
  EXPECT_TRUE(ip.run(opt)) << ip.error().dialogText();
}

// Each thread's run keeps its own limit: a tight one fails while a roomy one
// on another thread at the same time does not.
TEST(HostApi, RunHeapLimitsArePerThread) {
  // The final length of 200000 Doubles needs about 1.6 MB: above 1 MiB but well below 64 MiB.
  const std::string text = "var a: array of Double; i: Integer; begin for i := 1 to 200 do SetLength(a, i * 1000); end.";
  std::atomic<int> ok{0}, failed{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      Interpreter ip;
      if (!ip.compile(text)) return;
      RunOptions opt;
      // Odd threads (1 and 3) get 1 MiB and fail; even threads get 64 MiB and pass. Five runs each
      // give 10 and 10.
      opt.maxHeapBytes = t % 2 ? int64_t(1) << 20 : int64_t(64) << 20;
      for (int k = 0; k < 5; ++k) {
        // resetState clears the previous run's globals, so each of the five runs grows the array
        // from empty.
        ip.resetState();
        (ip.run(opt) ? ok : failed)++;
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(ok.load(), 10);
  EXPECT_EQ(failed.load(), 10);
}

TEST(HostApi, CleanDropsEverything) {
  Interpreter ip;
  ASSERT_TRUE(ip.compile("var x: Integer; begin end."));
  EXPECT_TRUE(ip.variable("x").valid());
  // clean drops the compiled program together with its variables, so a run without a new compile
  // returns false.
  ip.clean();
  EXPECT_FALSE(ip.compiled());
  EXPECT_FALSE(ip.variable("x").valid());
  EXPECT_FALSE(ip.run());
}

}  // namespace
}  // namespace pascalscript
