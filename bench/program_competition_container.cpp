// The competition container with flights (as the service hands out a
// competition with its flight files): opening one of at least 50 MB, and
// saving it, both as the program saves its competition file and as an
// upload with every flight. The competition is the shared data's real day
// (every flight evaluated and scored) repeated over as many days as the
// size needs; without the shared data, generated flights of 36,000 fixes.
// Counters: the container's size and the peak memory an open adds, as a
// multiple of that size (Linux: the peak resident set, reset before the
// run). Runs under the program's application object (offscreen).
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>

#include "competition/rp_diff.h"
#include "igc_text.h"
#include "seeded_competition.h"
#include "shared_flights.h"
#include "shell/volantis_application.h"

namespace {

constexpr qint64 kTargetBytes = 50LL * 1024 * 1024;

// Resident memory of the process (kB) from /proc/self/status: the current
// size (VmRSS) or the peak (VmHWM).
qint64 StatusKb(const char* key) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith(key)) return line.mid(static_cast<int>(qstrlen(key))).trimmed().split(' ').value(0).toLongLong();
  return 0;
}
// Lets the next VmHWM be the peak from now on.
void ResetPeak() {
  QFile clear(QStringLiteral("/proc/self/clear_refs"));
  if (clear.open(QIODevice::WriteOnly)) clear.write("5");
}

struct TBenchContainer {
  QTemporaryDir folder;
  TRPDB db;
  TRPDiff flights;    // every entry's flight
  QByteArray bytes;  // the container with every flight
};

// A class whose days repeat the first day's flights until the container
// with them reaches the target size.
TBenchContainer& Container() {
  static TBenchContainer* made = [] {
    auto* b = new TBenchContainer;
    b->db.FFileName = b->folder.filePath(QStringLiteral("bench.qzcx"));
    const QDir data(SharedDataRoot() + QStringLiteral("/competition/2018-05-30-open"));
    if (data.exists()) {
      seeded::BuildDay(b->db, data);
    } else {
      auto* c = new TContest(&b->db);
      c->ClassName = QStringLiteral("Open");
      TIgcText text;
      text.Fixes = 36000;
      for (int i = 0; i < 26; ++i) {
        auto contestant = std::make_unique<TContestant>();
        contestant->Glider->CompId = QStringLiteral("G%1").arg(i);
        c->Contestants().Append(std::move(contestant));
      }
      TContestDay* day = c->NewDay();
      day->AssignStored(TContestDay::dsPreliminary, seeded::DayDate(), -16384, -16384, -1);
      for (int i = 0; i < day->Count(); ++i) {
        text.ClimbM = 1 + i % 3;  // not one file repeated
        const QString name = QStringLiteral("g%1.igc").arg(i);
        WriteIgcFile(b->folder.filePath(name), text);
        day->GetEntry(i)->SetFlightFile(name);
      }
    }
    TContest* c = b->db.GetClass(0);
    const TContestDay& first = *c->GetDay(0);
    for (int d = 1; b->bytes.size() < kTargetBytes && d < 200; ++d) {
      TContestDay* day = c->NewDay();
      day->AssignStored(TContestDay::dsPreliminary, first.GetDate() + d, -16384, -16384, -1);
      for (int i = 0; i < day->Count() && i < first.Count(); ++i)
        day->GetEntry(i)->SetFlightFile(first.GetEntry(i)->GetFlightFile());
      QBuffer out;
      out.open(QIODevice::WriteOnly);
      QString errors;
      b->db.SaveToStream(out, errors, false, nullptr, -16384, true);  // gives the entries their ids
      b->flights.Clear();
      for (int k = 0; k < c->Count(); ++k)
        for (int i = 0; i < c->GetDay(k)->Count(); ++i) b->flights.Add(c->GetDay(k)->GetEntry(i)->Header.Id, 1);
      out.buffer().clear();
      out.seek(0);
      b->db.SaveToStream(out, errors, false, &b->flights, -16384, true);
      b->bytes = out.data();
    }
    return b;
  }();
  return *made;
}

// Opens the container file as the program does (a file stream).
void BM_OpenContainerWithFlights(benchmark::State& state) {
  TBenchContainer& b = Container();
  const QString path = b.folder.filePath(QStringLiteral("open.qzcx"));
  {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(b.bytes) != b.bytes.size()) state.SkipWithError("no file");
  }
  double peakRatio = 0;
  for (auto _ : state) {
    ResetPeak();
    const qint64 before = StatusKb("VmRSS:");
    {
      TRPDB db;
      db.FFileName = path;
      QFile in(path);
      in.open(QIODevice::ReadOnly);
      QString errors;
      if (!db.LoadFromQZCX(in, errors, false)) state.SkipWithError("the container did not load");
      benchmark::DoNotOptimize(db.ClassCount());
    }
    const double added = static_cast<double>(StatusKb("VmHWM:") - before) * 1024;
    peakRatio = std::max(peakRatio, added / static_cast<double>(b.bytes.size()));
  }
  state.counters["MB"] = static_cast<double>(b.bytes.size()) / (1024 * 1024);
  state.counters["flights"] = b.flights.Count();
  state.counters["peak_x_size"] = peakRatio;
}

void BM_SaveCompetitionFile(benchmark::State& state) {
  TBenchContainer& b = Container();
  const QString path = b.folder.filePath(QStringLiteral("saved.qzcx"));
  for (auto _ : state)
    if (!b.db.SaveToFile(path)) state.SkipWithError("the competition file was not written");
  state.counters["MB"] = static_cast<double>(QFileInfo(path).size()) / (1024 * 1024);
}

void BM_SaveContainerWithFlights(benchmark::State& state) {
  TBenchContainer& b = Container();
  qint64 size = 0;
  for (auto _ : state) {
    QFile out(b.folder.filePath(QStringLiteral("upload.qzcx")));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) state.SkipWithError("no file");
    QString errors;
    if (!b.db.SaveToStream(out, errors, false, &b.flights, -16384, true)) state.SkipWithError("not written");
    size = out.size();
  }
  state.counters["MB"] = static_cast<double>(size) / (1024 * 1024);
}

}  // namespace

BENCHMARK(BM_OpenContainerWithFlights)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SaveCompetitionFile)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SaveContainerWithFlights)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  TVolantisApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
