// Publishing a class of a four-class competition to the loopback fake of
// the scoring service, on the dialog's thread, while the main thread runs
// its events: the time of one publish and the longest gap between two
// turns of the main thread's event loop meanwhile (the stall the user
// would see; the synchronised saves run inside it).
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>

#include "competition/contest.h"
#include "competition/contest_day.h"
#include "competition/contest_thread.h"
#include "competition/contest_win.h"
#include "competition/contestant.h"
#include "competition/rp_db.h"
#include "core/app_paths.h"
#include "fake_scoring_service.h"
#include "qt_bench_main.h"

namespace {

class TBenchWindow final : public IContestWin {
 public:
  TContest* Class = nullptr;
  TContest* Contest() override { return Class; }
  QString GetUsername() const override { return {}; }
  QString GetPassword() const override { return {}; }
  QString GetToken() const override { return QStringLiteral("42"); }
  bool TestMode() const override { return true; }
  bool Offline() const override { return false; }
  void GoOnline() override {}
  void ApplyUploadVersions(const TClassInfoList&) override {}
  void ApplyAccessMode() override {}
  void RefreshEntries() override {}
  void SetCredentials(const QString&, const QString&, bool, const QString&, const QString&, const QString&,
                      int64_t) override {}
};

class TEnd final : public QObject, public IPublishDialog {
 public:
  void UMPublishStep(int wParam, intptr_t) override { Ended = wParam == 1; }
  bool Ended = false;
};

// Four classes of 40 contestants with three days each; class 9 is published.
void BuildCompetition(TRPDB& db, const QString& folder) {
  db.FHeader.Id = 77;
  db.FName = QStringLiteral("Bench");
  db.FStartDate = 45474;
  db.FEndDate = 45483;
  db.FFileName = folder + QStringLiteral("/bench.qzcx");
  for (int k = 0; k < 4; ++k) {
    auto* c = new TContest(&db);
    c->Header.Id = 9 + k;
    c->ClassName = QStringLiteral("Class %1").arg(k);
    c->UploadVersion = 3;
    for (int i = 0; i < 40; ++i) {
      auto p = std::make_unique<TContestant>();
      p->FirstPilot()->GivenName = QStringLiteral("Pilot%1").arg(i);
      p->FirstPilot()->LastName = QStringLiteral("Class%1").arg(k);
      c->Contestants().Append(std::move(p));
    }
    for (int d = 0; d < 3; ++d) c->NewDay();
  }
}

void BM_PublishClassOfFourClassCompetition(benchmark::State& state) {
  QTemporaryDir root;
  SetDataRootOverride(root.path());
  QDir().mkpath(GetLogsDir());
  TRPDB db;
  BuildCompetition(db, root.path());
  TContest* published = db.GetClass(0);
  TBenchWindow window;
  window.Class = published;
  QByteArray container;
  {
    QBuffer buffer(&container);
    buffer.open(QIODevice::WriteOnly);
    QString errors;
    db.SaveToStream(buffer, errors, false, nullptr, -16384, true);
  }
  TFakeScoringService service;
  TFakeScoringService::THello hello;
  hello.MinimumVersion = "10.0";
  service.Serve({{"PUT /rpt/v1/contests/77/classes/9/lock", loopback::HttpResponse::Status(200, "{}")},
                 {"POST /rpt/v1/contests/77/upload", TFakeScoringService::UploadAnswer()},
                 {"GET /rpt/v1/contests/77/download", loopback::HttpResponse::Status(200, container.toStdString())}},
                hello);
  double longestGapMs = 0;
  for (auto _ : state) {
    TEnd end;
    QElapsedTimer turn;
    turn.start();
    StartPublishThread(*published, &end, &end, &window, {});
    while (!end.Ended || TContestThread::Running() > 0) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      longestGapMs = std::max(longestGapMs, turn.nsecsElapsed() / 1e6);
      turn.restart();
    }
  }
  state.counters["longest_main_gap_ms"] = longestGapMs;
  SetDataRootOverride(QString());
}
BENCHMARK(BM_PublishClassOfFourClassCompetition)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) { return RunQtBenchmarks(argc, argv); }
