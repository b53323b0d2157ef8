// Weather task planning on its hot paths: a plan of a 5-point, 500 km task
// over a 24-hour window on cached grids with 1,000 waypoints for the near
// points (target < 50 ms), and reading a .qzp text of 10,000 waypoints and
// 100 tasks (< 200 ms).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "core/conversions.h"
#include "core/streams.h"
#include "weather/geodesy.h"
#include "weather/wp_container.h"
#include "weather/wx_grid.h"
#include "weather/wx_task_processor.h"

namespace {

using namespace cloud;

// The terrain callback returns 200 for every position, so ground height is the same everywhere
// along the task.
double FlatTerrain(double, double) { return 200.0; }

// Grids of every field the planner reads, 80 x 40 cells, for 48 hours,
// put straight into the container's in-memory list.
void CacheWeather(CWxContainer& wx) {
  // The container's lock is held for the whole fill, and every grid is pushed onto its in-memory
  // list while the lock is held.
  CCSLock lock(&wx.Lock());
  for (int32_t hour = 0; hour < 48; ++hour) {
    // Each of the four fields gets one constant value, chosen by the nested ternary below: field 0
    // gets 15, field 1 gets 200, field 12 gets 1800 and field 13 gets 60.
    for (int32_t field : {0, 1, 12, 13}) {
      auto g = std::make_shared<CWxGRID>(0, field, 0);
      // Valid times step one hour (1/24 of a day) from Now, so the 48 grids of each field cover
      // two days.
      g->valid = wx.Now() + hour / 24.0;
      g->init = wx.Now();
      g->geometry.west = 0.1;
      g->geometry.east = 0.5;
      g->geometry.south = 0.7;
      g->geometry.north = 0.9;
      g->geometry.width = 80;
      g->geometry.height = 40;
      const double value = field == 0 ? 15 : field == 1 ? 200 : field == 12 ? 1800 : 60;
      // All 3,200 cells hold the same encoded value, so the planner sees uniform weather wherever
      // it samples.
      g->values.assign(80 * 40, g->EncodeValue(value));
      wx.MemoryGrids().push_back(g);
    }
  }
}

void BM_GetPlan(benchmark::State& state) {
  CWxContainer wx;
  double day = 0;
  EncodeDate(2024, 5, 1, day);
  // 5/1440 of a day is five minutes, and the second time is exactly two hours after the first.
  wx.SetNow(day + 5 / 1440.0, day + 2 / 24.0 + 5 / 1440.0);  // 00:05 UTC: a 24-hour window
  // Only area 0 gets a rectangle, built from the same four numbers as the cached grid geometry.
  // Areas 1 and 2 are set empty.
  for (int32_t area = 0; area < 3; ++area) wx.SetAreaRect(0, area, area == 0 ? CWxRect{0.1, 0.9, 0.5, 0.7} : CWxRect::Empty());
  wx.Callbacks().SetGetAltAt(&FlatTerrain);
  CacheWeather(wx);

  auto* wps = new CWpContainer();
  for (int32_t i = 0; i < 1000; ++i) {
    auto* wp = new CWp();
    char name[16];
    std::snprintf(name, sizeof name, "WP%04d", i);
    wp->Name = name;
    // The waypoints form a 40 x 25 lattice. For example, i = 41 gives column 1 and row 1, so lon =
    // 0.15 + 0.0075 = 0.1575 and lat = 0.72 + 0.0064 = 0.7264. The last one, i = 999, lands at
    // 0.4425, 0.8736, which is still inside the grids.
    wp->Longitude = 0.15 + 0.3 * (i % 40) / 40;
    wp->Latitude = 0.72 + 0.16 * (i / 40) / 25;
    wps->Add(wp);
  }
  CWxTaskProcessor processor(&wx, wps, nullptr, 0, 13, 1.0, 1000);
  double lon = 0.25, lat = 0.78;
  processor.AddPointByLocation(CString("T0"), lon, lat);
  // The courses are radians a quarter turn apart, approximating 0, π/2, π and 3π/2.
  const double courses[] = {0.0, 1.5707963, 3.1415927, 4.712389};
  for (int32_t i = 0; i < 4; ++i) {
    // lon and lat are both the start and the result, so each of the four 125,000 legs begins where
    // the last one ended. The four legs make up the 500,000 task, and its turns bring the route
    // back toward T0.
    GeoDestination(lon, lat, 125000, courses[i], lon, lat);
    processor.AddPointByLocation(CString::Formatted("T%d", i + 1), lon, lat);
  }
  int64_t points = 0;
  for (auto _ : state) {
    CString errors;
    std::unique_ptr<CWxTaskPlan> plan(processor.GetPlan(0, true, errors, 0));
    // A missing plan, or one not marked Possible, errors the benchmark with the collected
    // messages.
    if (!plan || !plan->Possible) state.SkipWithError(errors.c_str());
    points = plan ? plan->PointCount() : 0;
  }
  state.counters["plan_points"] = static_cast<double>(points);
}
BENCHMARK(BM_GetPlan)->Unit(benchmark::kMillisecond);

std::string QzpText(int32_t waypoints, int32_t tasks) {
  std::string text = "name,code,country,lat,lon,elev,style,rwdir,rwlen,freq,desc\r\n";
  char line[200];
  for (int32_t i = 0; i < waypoints; ++i) {
    // Every field is derived from i. For example, i = 12 gives "Point 00012", P00012, 4212.012N,
    // 01501.084E, 112m and style 13. The description holds a literal backslash followed by n
    // inside quotes.
    std::snprintf(line, sizeof line, "\"Point %05d\",P%05d,SI,%02d%02d.%03dN,0%02d%02d.%03dE,%dm,%d,130,800m,123.500,\"Line\\nbreak\"\r\n",
                  i, i, 40 + i % 10, i % 60, i % 1000, 10 + i % 7, (i / 7) % 60, (i * 7) % 1000, 100 + i % 900, 1 + i % 17);
    text += line;
  }
  // Lines after this separator are read as tasks, not waypoints.
  text += "-----Related Tasks-----\r\n";
  for (int32_t t = 0; t < tasks; ++t) {
    std::snprintf(line, sizeof line, "\"Task %d\"", t);
    text += line;
    for (int32_t k = 0; k < 7; ++k) {
      // Each task names seven waypoints at (t * 97 + k * 1301) % waypoints, using the same %05d
      // form as the waypoint names. For example, t = 1, k = 1 gives "Point 01398".
      std::snprintf(line, sizeof line, ",\"Point %05d\"", (t * 97 + k * 1301) % waypoints);
      text += line;
    }
    // Each task line is followed by one Options line and five ObsZone lines, numbered 0 to 4.
    text += "\r\nOptions,NoStart=12:00:00,TaskTime=03:00:00,WpDis=False\r\n";
    for (int32_t k = 0; k < 5; ++k) {
      std::snprintf(line, sizeof line, "ObsZone=%d,Style=2,R1=500m,A1=180,R2=0m,A2=0\r\n", k);
      text += line;
    }
  }
  return text;
}

void BM_LoadQzp(benchmark::State& state) {
  const std::string text = QzpText(10000, 100);
  int64_t read = 0;
  for (auto _ : state) {
    // The stream and both containers are built inside the loop, so every load starts from empty
    // containers.
    CHeldRef<CStreamMemory> stream(new CStreamMemory());
    stream->Write(text.data(), static_cast<int32_t>(text.size()), nullptr);
    // The stream is rewound after the write, so LoadQzp starts reading at the first byte.
    stream->Seek(0, 0, nullptr);
    CHeldRef<CWpContainer> wps(new CWpContainer());
    CHeldRef<CRteContainer> tasks(new CRteContainer());
    // The task container is linked before loading, so tasks after the separator land in it, apart
    // from the waypoints.
    wps->SetRteContainer(tasks.Get());
    int32_t value = 0;
    wps->LoadQzp(stream.Get(), value);
    read = wps->GetSize() + tasks->GetSize();
  }
  // The check expects 10,000 waypoints plus 100 tasks, and it looks only at the last iteration's
  // counts.
  if (read != 10100) state.SkipWithError("not every line was read");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_LoadQzp)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
