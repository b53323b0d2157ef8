#include "contests/optimise_thread.h"

#include <QMetaObject>
#include <algorithm>

#include "contests/optimise_pool.h"
#include "core/app_error.h"
#include "core/log_writer.h"
#include "flights/flight.h"
#include "planning/task.h"
#include "planning/task_eval.h"

std::shared_ptr<TOptRunInput> MakeOptRunInput(TFlight& flight, const TContestSettings& settings,
                                             bool withDeclaredTask) {
  auto in = std::make_shared<TOptRunInput>();
  in->Settings = settings;
  in->Fixes = BuildOptFixes(flight.Fixes(), flight.GetSelectionStart(), flight.GetSelectionEnd());
  if (!withDeclaredTask) return in;

  auto task = std::make_shared<TTask>();
  for (const QString& line : flight.Lines()) {
    if (line.isEmpty() || (line[0] != u'C' && line[0] != u'c')) continue;
    try {
      task->ReadIGCLine(line, QString());
    } catch (const EAppError&) {
      // A record the task cannot use is left out; the point count decides.
    }
  }
  if (task->Count() == 0) return in;
  // A private copy of the flight: the evaluation writes into the flight it scores.
  auto copy = std::make_shared<TFlight>(flight.Settings(), TFlightServices::None());
  copy->SetShowBadFixes(true);
  copy->SetCapacity(flight.Count());
  for (const TFix& f : flight.Fixes()) copy->AddFix(f);
  copy->SetSoaringWindow(flight.GetSoaringBegin(), flight.GetSoaringEnd());
  auto ctx = std::make_shared<TTaskEvalContext>(TTaskEvalContext::Current());
  ctx->Prompt = nullptr;  // nothing is asked from a worker thread
  ctx->Progress = nullptr;
  in->Declared = {std::move(copy), std::move(task), std::move(ctx)};
  return in;
}

TOptimizeThread::TOptimizeThread(std::shared_ptr<TOptRunInput> input, std::unique_ptr<TOptList> list,
                                 TCallQueue* receiver, IOptimizeSink* sink, uint64_t run, int sleepMs)
    : FInput(std::move(input)), FList(std::move(list)), FReceiver(receiver), FSink(sink), FRun(run),
      FSleepMs(sleepMs) {}

TOptimizeThread::~TOptimizeThread() {
  RequestStop();
  Join();
}

void TOptimizeThread::Queue(std::function<void(IOptimizeSink&)> call) {
  IOptimizeSink* sink = FSink;
  // Dropped with the receiver when it is gone before the call is delivered.
  FReceiver->Post([sink, call = std::move(call)]() { call(*sink); });
}

bool TOptimizeThread::Post(int value) {
  if (StopRequested()) return false;
  if (value != FLastProgress) {
    const uint64_t run = FRun;
    Queue([run, value](IOptimizeSink& s) { s.OptimizeProgress(run, value); });
  }
  FLastProgress = value;
  return true;
}

void TOptimizeThread::Execute() {
  try {
    // The run starts late so that opening a flight stays responsive.
    for (int slept = 0; slept < FSleepMs && !StopRequested(); slept += 50)
      QThread::msleep(static_cast<unsigned long>(std::min(50, FSleepMs - slept)));
    if (StopRequested()) return;
    const uint64_t run = FRun;
    // The result kinds run side by side; results and progress still come
    // from this thread, in list order. Closing the program stops the run.
    auto handOver = [&](int g, int i) {
      const TOptGroup* group = FList->GetItem(g);
      std::shared_ptr<TOpt> copy = group->GetItem(i)->Clone();
      std::shared_ptr<TOptOLCsix> hidden;
      if (group->Hidden()) hidden = std::make_shared<TOptOLCsix>(*group->Hidden());
      Queue([run, g, i, copy, hidden](IOptimizeSink& s) { s.OptimizeResult(run, g, i, *copy, hidden.get()); });
    };
    const bool complete = RunOptimisePool(
        *FInput, *FList, [this](int v) { return Post(v); },
        [this] { return StopRequested() || ApplicationClosing(); }, handOver);
    if (!complete || !Post(OptimizeProgressDone)) return;
    Queue([run](IOptimizeSink& s) { s.OptimizeDone(run); });
  } catch (const EAppError& e) {
    AppendToLog(QStringLiteral("Optimize.log"), u"Exception in TOptimizeThread.Execute: "_qs + e.Message());
    AppendToLog(QStringLiteral("Optimize.log"), u"  in the optimisation thread's run"_qs);
  } catch (const std::exception& e) {
    // Anything else would end the program from a worker thread.
    AppendToLog(QStringLiteral("Optimize.log"),
                u"Exception in TOptimizeThread.Execute: "_qs + QString::fromLocal8Bit(e.what()));
    AppendToLog(QStringLiteral("Optimize.log"), u"  in the optimisation thread's run"_qs);
  }
}
