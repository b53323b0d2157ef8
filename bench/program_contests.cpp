// The contest search on a 36,000-fix flight (ten hours at one fix a second:
// a 600 km triangle flown with a thermal every 12 km): each result kind on
// its own, then the whole run over every default rule set, side by side and
// in order. Counters give the largest distance table of the run. Then seven
// real flights of the shared data folder, each loaded, optimised as a whole
// and kind by kind, the competition day evaluated, and the same work in
// child processes under the program's application object and under a
// QCoreApplication, side by side.
//
// Everything runs under the program's own application object (offscreen)
// unless --app=core is given.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "contests/contest_results.h"
#include "contests/optimise_pool.h"
#include "contests/optimise_search.h"
#include "contests/optimise_thread.h"
#include "core/cthread.h"
#include "flights/flight.h"
#include "planning/task.h"
#include "planning/task_eval.h"
#include "shell/volantis_application.h"
#include "../tests/support/shared_flights.h"
#if __has_include("contests/optimise_tables.h")
#include "contests/optimise_tables.h"
#define VOLANTIS_OPT_TABLES 1
#endif

namespace {

constexpr double Deg = std::numbers::pi / 180;
constexpr int FixCount = 36000;

struct TPos {
  double lat, lon;
};

TPos Offset(const TPos& p, double distM, double courseRad) {
  TPos r = p;
  DestinationPoint(p.lat, p.lon, distM, courseRad, r.lat, r.lon, dfSphere);
  return r;
}

const TOptRunInput& Input() {
  static const TOptRunInput in = [] {
    TOptRunInput r;
    const TPos a{50 * Deg, 10 * Deg};
    const TPos corners[] = {a, Offset(a, 200000, 20 * Deg), Offset(a, 200000, 80 * Deg), a};
    TPos pos = a;
    double alt = 1200, track = 0;
    int leg = 1, t = 36000, sinceThermal = 0;
    while (static_cast<int>(r.Fixes.size()) < FixCount) {
      TOptFix f;
      f.index = static_cast<int>(r.Fixes.size());
      f.tsec = t++;
      f.lat = pos.lat;
      f.lon = pos.lon;
      f.alt = alt;
      f.track = track;
      r.Fixes.push_back(f);
      if (sinceThermal >= 400 && sinceThermal < 400 + 240) {
        // Circling 150 m radius, 30 s a turn, 2 m/s.
        const double ang = 2 * std::numbers::pi * (sinceThermal - 400) / 30.0;
        pos = Offset(pos, 2 * std::numbers::pi * 150 / 30, ang);
        alt += 2;
      } else {
        double d = 0, c = 0;
        GetSphereDistanceBearingEx(pos.lat, pos.lon, corners[leg].lat, corners[leg].lon, d, c);
        if (d < 40) leg = leg % 3 + 1;
        pos = Offset(pos, 30, c);
        alt -= 30.0 / 40;
        track += 30;
      }
      sinceThermal = (sinceThermal + 1) % 640;
    }
    r.Settings.DistFormula = dfWgs84;
    return r;
  }();
  return in;
}

std::unique_ptr<TOpt> Make(TOptKind kind) {
  auto list = CreateOptList(TContestSettings{});
  for (int g = 0; g < list->Count(); ++g)
    for (int i = 0; i < list->GetItem(g)->Count(); ++i)
      if (list->GetItem(g)->GetItem(i)->Kind() == kind) return list->GetItem(g)->GetItem(i)->Clone();
  return std::make_unique<TOptOLCsix>(TContestSettings{});
}

void BM_Kind(benchmark::State& state) {
  const auto kind = static_cast<TOptKind>(state.range(0));
  size_t peak = 0;
  for (auto _ : state) {
    TOptimizeSearch search(Input(), [](int) { return true; });
    auto r = Make(kind);
    search.Optimize(*r);
    benchmark::DoNotOptimize(r->Distance);
    peak = std::max(peak, search.PeakTableBytes());
    state.counters["km"] = r->Distance / 1000;
  }
  state.counters["tableMB"] = static_cast<double>(peak) / 1e6;
}

// A 36,000-fix flight out 540 km along a great circle and back on a line
// 300 m beside it: in longitude and latitude the tracks bend, so thousands of
// fixes are corners of the hull that the triangle search walks.
const TOptRunInput& StraightInput() {
  static const TOptRunInput in = [] {
    TOptRunInput r;
    const TPos a{47 * Deg, 6 * Deg};
    const TPos turn = Offset(a, 540000, 70 * Deg), back = Offset(a, 300, 160 * Deg);
    for (int k = 0; k < FixCount; ++k) {
      const bool out = k < FixCount / 2;
      const TPos from = out ? a : Offset(turn, 300, 160 * Deg);
      const TPos to = out ? turn : back;
      const double share = (out ? k : k - FixCount / 2) / (FixCount / 2.0);
      double d = 0, c = 0;
      GetSphereDistanceBearingEx(from.lat, from.lon, to.lat, to.lon, d, c);
      const TPos pos = Offset(from, d * share, c);
      TOptFix f;
      f.index = k;
      f.tsec = 36000 + k;
      f.lat = pos.lat;
      f.lon = pos.lon;
      f.alt = 1500;
      f.track = 30.0 * k;
      r.Fixes.push_back(f);
    }
    r.Settings.DistFormula = dfWgs84;
    return r;
  }();
  return in;
}

void BM_TriangleOfStraightFlight(benchmark::State& state) {
  for (auto _ : state) {
    TOptimizeSearch search(StraightInput(), [](int) { return true; });
    auto r = Make(TOptKind::OLCtriangle);
    search.Optimize(*r);
    benchmark::DoNotOptimize(r->Distance);
    state.counters["km"] = r->Distance / 1000;
  }
}

// The run as the optimisation thread does it: the kinds side by side on
// every core (run under taskset for one core).
void BM_WholeRun(benchmark::State& state) {
  for (auto _ : state) {
    auto list = CreateOptList(TContestSettings{});
    RunOptimisePool(Input(), *list, [](int) { return true; }, {}, {});
    benchmark::DoNotOptimize(list->GetItem(0)->GetItem(0)->Distance);
  }
}

// One search after the other on one thread.
void BM_WholeRunInOrder(benchmark::State& state) {
  size_t peak = 0;
  for (auto _ : state) {
    TOptimizeSearch search(Input(), [](int) { return true; });
    auto list = CreateOptList(TContestSettings{});
    search.Run(*list, {});
    peak = std::max(peak, search.PeakTableBytes());
  }
  state.counters["tableMB"] = static_cast<double>(peak) / 1e6;
}

// --- The real flights of the shared data folder --------------------------------------
//
// Seven glider flights (four of the glider logs, three of the competition
// day) when the shared data folder is present (VOLANTIS_SHARED_DATA in the
// environment overrides the folder beside the source tree), each with its own
// benchmarks: the cold load (a fresh flight reading the file), the whole
// optimisation as the program runs it (wall time; the CPU of every thread as
// a counter), and each result kind on its own. The competition day's 26
// flights are loaded and evaluated against the day's task.

std::unique_ptr<TFlight> LoadFlight(const QString& path) {
  auto flight = std::make_unique<TFlight>(TFlightSettings{}, TFlightServices::None());
  flight->SetFilePath(path);
  flight->Lines().LoadIgcFile(path);
  flight->ParseIgc(ffMaxGain | ffTask);
  return flight;
}

// s of CPU used by every thread of the process so far.
double ProcessCpuSec() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// MB of the process's resident memory: now (VmRSS) or its peak so far (VmHWM).
double RssMB(const char* key = "VmHWM:") {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith(key)) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
  return 0;
}

void BM_Load(benchmark::State& state, const QString& path) {
  int fixes = 0;
  for (auto _ : state) {
    auto flight = LoadFlight(path);
    fixes = flight->Count();
    benchmark::DoNotOptimize(flight.get());
    // Freeing the flight is no part of loading it.
    state.PauseTiming();
    flight.reset();
    state.ResumeTiming();
  }
  state.counters["fixes"] = fixes;
}

// One whole run as the optimisation thread does it: the snapshot, then the
// result kinds side by side on every core.
void WholeRun(TFlight& flight, TOptList& list, double* faiSec) {
  const TContestSettings settings;
  const auto input = MakeOptRunInput(flight, settings, true);
#ifdef VOLANTIS_OPT_TABLES
  TOptTables tables;
  RunOptimisePool(*input, list, [](int) { return true; }, {}, {}, 0, &tables);
  if (faiSec) *faiSec += tables.FaiTriangleSeconds();
#else
  RunOptimisePool(*input, list, [](int) { return true; }, {}, {});
  (void)faiSec;
#endif
}

void BM_Optimise(benchmark::State& state, const QString& path) {
  const auto flight = LoadFlight(path);
  double cpu = 0, fai = 0;
  for (auto _ : state) {
    auto list = CreateOptList(TContestSettings{});
    const double c0 = ProcessCpuSec();
    WholeRun(*flight, *list, &fai);
    cpu += ProcessCpuSec() - c0;
    benchmark::DoNotOptimize(list->GetItem(0)->GetItem(0)->Distance);
  }
  state.counters["cpuMs"] = benchmark::Counter(cpu * 1000, benchmark::Counter::kAvgIterations);
#ifdef VOLANTIS_OPT_TABLES
  state.counters["faiMs"] = benchmark::Counter(fai * 1000, benchmark::Counter::kAvgIterations);
#endif
}

void BM_KindOfFlight(benchmark::State& state, const QString& path, TOptKind kind) {
  const auto flight = LoadFlight(path);
  const TContestSettings settings;
  const auto input = MakeOptRunInput(*flight, settings, true);
  double km = 0, fai = 0;
  for (auto _ : state) {
    auto r = Make(kind);
#ifdef VOLANTIS_OPT_TABLES
    TOptTables tables;
    TOptimizeSearch search(*input, TOptimizeSearch::UnitVectors(input->Fixes), [](int) { return true; }, {},
                           &tables);
    search.Optimize(*r);
    fai += tables.FaiTriangleSeconds();
#else
    TOptimizeSearch search(*input, [](int) { return true; });
    search.Optimize(*r);
#endif
    km = r->State == osFound ? r->Distance / 1000 : 0;
    benchmark::DoNotOptimize(r->Distance);
  }
  state.counters["km"] = km;
#ifdef VOLANTIS_OPT_TABLES
  state.counters["faiMs"] = benchmark::Counter(fai * 1000, benchmark::Counter::kAvgIterations);
#endif
}

// The competition day's task: start line of 20 km, keyholes at both
// turnpoints, finish cylinder of 4 km measured from its edge.
std::unique_ptr<TTask> DayTask(const TTaskContext& ctx) {
  auto task = std::make_unique<TTask>();
  const struct {
    const char* name;
    double lat, lon;  // degrees
  } points[] = {{"061ECK", 49.9358333, 11.5061167},
                {"039BME", 49.5075, 9.7852833},
                {"145SAU", 49.9708333, 9.7897167},
                {"001BTH", 49.98445, 11.6386167}};
  for (const auto& p : points) task->AddNewPoint(QString::fromLatin1(p.name), p.lat * Deg, p.lon * Deg);
  for (int i = 0; i < 4; ++i) {
    TObsZone& z = task->Point(i)->Zone;
    const TObsZoneSpeedStyle speed = z.SpeedStyle;
    z.Reset();
    z.SpeedStyle = speed;
    if (i == 0) {
      z.Style = ozNext;
      z.LineOnly = true;
      z.r1 = 10000;
      z.a1 = std::numbers::pi / 2;
    } else if (i < 3) {
      z.Style = ozSymmetric;
      z.r1 = 10000;
      z.a1 = std::numbers::pi / 4;
      z.r2 = 500;
      z.a2 = std::numbers::pi;
    } else {
      z.Style = ozPrev;
      z.r1 = 4000;
      z.a1 = std::numbers::pi;
      z.ReduceDist = true;
    }
  }
  task->Recalc(ctx);
  return task;
}

// The day's flights loaded and scored against the task; answers the finishers.
int EvaluateDay(const QStringList& files) {
  TTaskContext sphere;
  sphere.DistFormula = dfSphere;
  auto task = DayTask(sphere);
  int finishers = 0;
  for (const QString& path : files) {
    const auto flight = LoadFlight(path);
    TTaskEvalContext ctx;
    ctx.Task = sphere;
    task->EvaluateFlight(flight.get(), true, ctx);
    finishers += task->IsFinished() ? 1 : 0;
  }
  return finishers;
}

QStringList DayFiles() {
  QDir dir(SharedDataRoot() + QStringLiteral("/competition/2018-05-30-open"));
  QStringList files;
  for (const QString& name :
       dir.entryList({QStringLiteral("*.igc"), QStringLiteral("*.IGC")}, QDir::Files, QDir::Name))
    files.append(dir.filePath(name));
  return files;
}

void BM_CompetitionDay(benchmark::State& state) {
  const QStringList files = DayFiles();
  int finishers = 0;
  for (auto _ : state) finishers = EvaluateDay(files);
  state.counters["flights"] = static_cast<double>(files.size());
  state.counters["finishers"] = finishers;
}

// --- One process per application object -----------------------------------------------
//
// The program runs under its own application object (a QApplication whose
// windows paint on the main thread), the tools and these benchmarks under
// their own. A child process of this program makes the one or the other,
// paints as a window would whenever it runs engine work, and times that work:
// the whole optimisation on a thread of ours started from the main thread,
// or the competition day on the main thread. The parent runs the two in turn
// and reports the ratio of their medians pair by pair.

// Paints like a window does: a posted event delivered through the
// application object (whose notify the program's object overrides).
class TPainter final : public QObject {
 public:
  bool event(QEvent* e) override {
    if (e->type() != QEvent::User) return QObject::event(e);
    QImage image(512, 512, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(QRect(10, 10, 200, 100), Qt::blue);
    p.setPen(QPen(Qt::red, 3));
    p.drawLine(0, 0, 511, 300);
    p.drawEllipse(QPointF(256, 256), 120, 80);
    benchmark::DoNotOptimize(image.constBits());
    return true;
  }
};

void PaintAsAWindow(bool gui) {
  if (!gui) return;
  static TPainter painter;
  QCoreApplication::postEvent(&painter, new QEvent(QEvent::User));
  QCoreApplication::processEvents();
}

class TRunThread final : public TCThread {
 public:
  explicit TRunThread(std::function<void()> job) : FJob(std::move(job)) {}
  ~TRunThread() override { Join(); }

 protected:
  void Execute() override { FJob(); }

 private:
  std::function<void()> FJob;
};

// The child: prints "ms <median> startMB <x> peakMB <y>": the resident
// memory once the work's input is loaded, and the peak of the runs.
int RunChild(int argc, char** argv, const QString& app, const QString& what, int runs) {
  std::unique_ptr<QCoreApplication> application;
  const bool gui = app == QLatin1String("program");
  if (gui) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    application = std::make_unique<TVolantisApplication>(argc, argv);
  } else {
    application = std::make_unique<QCoreApplication>(argc, argv);
  }
  std::vector<double> ms;
  double startMB = 0;
  if (what == QLatin1String("day")) {
    const QStringList files = DayFiles();
    startMB = RssMB("VmRSS:");
    for (int r = 0; r < runs; ++r) {
      PaintAsAWindow(gui);
      QElapsedTimer timer;
      timer.start();
      benchmark::DoNotOptimize(EvaluateDay(files));
      ms.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
  } else {
    const auto flight = LoadFlight(what);
    startMB = RssMB("VmRSS:");
    for (int r = 0; r < runs; ++r) {
      PaintAsAWindow(gui);
      auto list = CreateOptList(TContestSettings{});
      QElapsedTimer timer;
      timer.start();
      {
        TRunThread thread([&] { WholeRun(*flight, *list, nullptr); });
        thread.start();
      }
      ms.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
  }
  std::sort(ms.begin(), ms.end());
  std::printf("ms %.3f startMB %.1f peakMB %.1f\n", ms[ms.size() / 2], startMB, RssMB());
  return 0;
}

struct TChildFigures {
  double ms = 0, startMB = 0, peakMB = 0;
};

TChildFigures Child(const QString& app, const QString& what) {
  QProcess child;
  child.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--child-app=") + app, QStringLiteral("--child-work=") + what});
  TChildFigures f;
  if (!child.waitForFinished(600000)) return f;
  const QList<QByteArray> words = child.readAllStandardOutput().simplified().split(' ');
  if (words.size() >= 6) f = {words[1].toDouble(), words[3].toDouble(), words[5].toDouble()};
  return f;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// Five pairs, the program's object first in each.
void BM_ApplicationPair(benchmark::State& state, const QString& what) {
  std::vector<double> program, core, ratio, grew, start;
  for (auto _ : state) {
    for (int pair = 0; pair < 5; ++pair) {
      const TChildFigures a = Child(QStringLiteral("program"), what);
      const TChildFigures b = Child(QStringLiteral("core"), what);
      if (a.ms <= 0 || b.ms <= 0) {
        state.SkipWithError("a child failed");
        return;
      }
      program.push_back(a.ms);
      core.push_back(b.ms);
      ratio.push_back(a.ms / b.ms);
      grew.push_back(a.peakMB - a.startMB);
      start.push_back(a.startMB);
    }
  }
  state.counters["programMs"] = Median(program);
  state.counters["coreMs"] = Median(core);
  state.counters["ratio"] = Median(ratio);
  state.counters["startMB"] = Median(start);
  state.counters["addedMB"] = Median(grew);
}

void RegisterRealFlights() {
  const QStringList flights = SevenSharedFlights();
  for (const QString& path : flights) {
    const std::string name = QFileInfo(path).completeBaseName().toStdString();
    benchmark::RegisterBenchmark(("Load/" + name).c_str(), BM_Load, path)
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(7)
        ->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark(("Optimise/" + name).c_str(), BM_Optimise, path)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Repetitions(7)
        ->ReportAggregatesOnly(true);
    const std::pair<TOptKind, const char*> kinds[] = {
        {TOptKind::OLCplus, "OLCplus"},         {TOptKind::FaiGoal, "FaiGoal"},
        {TOptKind::FaiOutAndReturn, "FaiO&R"},  {TOptKind::FaiFree, "FaiFree"},
        {TOptKind::FaiTriangle, "FaiTriangle"}, {TOptKind::OLCtriangle, "OLCtriangle"},
        {TOptKind::OLCtriangleFAI, "OLCfai"},   {TOptKind::OLCfree, "OLCfree"},
        {TOptKind::DMSTfree, "DMSTfree"},       {TOptKind::DMSTtriangleFAI, "DMSTfai"},
        {TOptKind::Sis, "Sis"}};
    for (const auto& [kind, kindName] : kinds)
      benchmark::RegisterBenchmark(("Kind/" + name + "/" + kindName).c_str(), BM_KindOfFlight, path, kind)
          ->Unit(benchmark::kMillisecond)
          ->Repetitions(5)
          ->ReportAggregatesOnly(true);
  }
  if (!DayFiles().isEmpty())
    benchmark::RegisterBenchmark("CompetitionDay", BM_CompetitionDay)
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
  // The pair: the first real flight and the day.
  if (!flights.isEmpty())
    benchmark::RegisterBenchmark("ApplicationPair/optimise", BM_ApplicationPair, flights.front())
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
  if (!DayFiles().isEmpty())
    benchmark::RegisterBenchmark("ApplicationPair/day", BM_ApplicationPair, QStringLiteral("day"))
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
}
}  // namespace

BENCHMARK(BM_Kind)
    ->ArgName("kind")
    ->Arg(static_cast<int>(TOptKind::OLCplus))
    ->Arg(static_cast<int>(TOptKind::FaiGoal))
    ->Arg(static_cast<int>(TOptKind::FaiOutAndReturn))
    ->Arg(static_cast<int>(TOptKind::FaiFree))
    ->Arg(static_cast<int>(TOptKind::FaiTriangle))
    ->Arg(static_cast<int>(TOptKind::OLCtriangle))
    ->Arg(static_cast<int>(TOptKind::OLCtriangleFAI))
    ->Arg(static_cast<int>(TOptKind::OLCfree))
    ->Arg(static_cast<int>(TOptKind::DMSTfree))
    ->Arg(static_cast<int>(TOptKind::DMSTtriangleFAI))
    ->Arg(static_cast<int>(TOptKind::Sis))
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TriangleOfStraightFlight)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeRun)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WholeRunInOrder)->Unit(benchmark::kMillisecond);

// Runs under the program's own application object (offscreen), as a window
// of the program would, unless --app=core asks for a QCoreApplication;
// --child-app and --child-work make one child of the application pair.
int main(int argc, char** argv) {
  QString app = QStringLiteral("program"), childApp, childWork;
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    const QString a = QString::fromLocal8Bit(argv[i]);
    if (a.startsWith(QLatin1String("--app=")))
      app = a.mid(6);
    else if (a.startsWith(QLatin1String("--child-app=")))
      childApp = a.mid(12);
    else if (a.startsWith(QLatin1String("--child-work=")))
      childWork = a.mid(13);
    else
      rest.push_back(argv[i]);
  }
  int n = static_cast<int>(rest.size());
  if (!childApp.isEmpty()) return RunChild(n, rest.data(), childApp, childWork, 7);
  std::unique_ptr<QCoreApplication> application;
  if (app == QLatin1String("core")) {
    application = std::make_unique<QCoreApplication>(n, rest.data());
  } else {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    application = std::make_unique<TVolantisApplication>(n, rest.data());
    PaintAsAWindow(true);
  }
  RegisterRealFlights();
  benchmark::Initialize(&n, rest.data());
  if (benchmark::ReportUnrecognizedArguments(n, rest.data())) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
