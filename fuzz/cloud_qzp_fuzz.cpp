// The cloud library's reader of waypoint and task files (.qzp text, handed
// over by the program for weather planning), with its task section.
#include "core/streams.h"
#include "weather/wp_container.h"

using namespace cloud;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return -1;
  CHeldRef<CStreamMemory> input(new CStreamMemory());
  input->Write(data, static_cast<int32_t>(size), nullptr);
  input->Seek(0, 0, nullptr);
  CHeldRef<CWpContainer> waypoints(new CWpContainer());
  CHeldRef<CRteContainer> tasks(new CRteContainer());
  waypoints->SetRteContainer(tasks.Get());
  int32_t value = 0;
  waypoints->LoadQzp(input.Get(), value);
  // Copying and comparing walk every entry, zone and start point read.
  CHeldRef<CRteContainer> copy(new CRteContainer());
  copy->CopyFrom(*tasks.Get());
  copy->IsEqual(*tasks.Get());
  return 0;
}
