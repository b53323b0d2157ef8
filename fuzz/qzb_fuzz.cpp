// The cloud library's .qzb airspace reader (a master airspace file can come
// from the scoring service), with its big-endian normalisation, the lazy
// outline decoding and the OpenAir text written of the items.
#include "core/streams.h"
#include "weather/airspace_container.h"

using namespace cloud;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return -1;
  CHeldRef<CStreamMemory> input(new CStreamMemory());
  input->Write(data, static_cast<int32_t>(size), nullptr);
  input->Seek(0, 0, nullptr);
  CHeldRef<CAirspaceContainer> container(new CAirspaceContainer());
  int32_t error = 0;
  container->ReadQzb(input.Get(), &error);
  CHeldRef<CStreamMemory> output(new CStreamMemory());
  container->WriteOpenAir(output.Get());
  return 0;
}
