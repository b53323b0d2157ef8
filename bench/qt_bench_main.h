// The main function of the program's benchmarks: the program's own
// application object (offscreen) around the Google Benchmark run. Its start-up
// clears the vector state the GUI start-up leaves in use, which otherwise
// slows every floating-point function the measured code calls.
#pragma once

#include <benchmark/benchmark.h>

#include <QByteArray>

#include "shell/volantis_application.h"

inline int RunQtBenchmarks(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  TVolantisApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
