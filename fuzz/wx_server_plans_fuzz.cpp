// The weather service's server plans document: plans, task points and plan
// points with their labels, copies handed out, and matching to a task.
#include "core/streams.h"
#include "weather/wx_task_processor.h"

using namespace cloud;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return -1;
  CHeldRef<CStreamMemory> input(new CStreamMemory());
  input->Write(data, static_cast<int32_t>(size), nullptr);
  input->Seek(0, 0, nullptr);
  CWxTaskProcessor processor;
  processor.SetClock([](double& utc, double& local) {
    utc = 45413.43;
    local = utc + 2 / 24.0;
  });
  processor.LoadServerPlans(input.Get());
  for (int32_t day = 0; day < 3; ++day)
    for (int32_t provider = 0; provider < processor.GetServerProviderCount(); ++provider)
      for (int32_t i = 0; processor.ServerPlan(day, provider, i); ++i) delete processor.GetServerPlan(day, provider, i);
  static const char kTasks[] =
      "name,lat,lon\nH,4600.000N,01400.000E\nA,4630.000N,01430.000E\n-----Related Tasks-----\nT,H,A,H\n";
  CHeldRef<CStreamMemory> qzp(new CStreamMemory());
  qzp->Write(kTasks, sizeof kTasks - 1, nullptr);
  qzp->Seek(0, 0, nullptr);
  processor.MatchServerPlans(0.001, qzp.Get());
  return 0;
}
