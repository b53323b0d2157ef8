// Drawing a routed task: five legs of 2,000 points each, smoothed and
// coloured by hits (the target is under 5 ms a drawing).
#include "qt_bench_main.h"
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <cmath>

#include "mapviews/opt_route.h"

namespace {

constexpr double kDeg = 3.14159265358979323846 / 180;
constexpr int kLegPoints = 2000;

// Every leg's reply: a wavy line of kLegPoints points with varying hits.
QByteArray LegReply(const QString& url) {
  const double lat0 = url.section(QStringLiteral("from="), 1).section(QLatin1Char('N'), 0, 0).toDouble();
  QByteArray body = R"({"status":"success","data":{"path":[)";
  for (int i = 0; i < kLegPoints; ++i) {
    if (i) body += ',';
    body += QStringLiteral(R"({"point":{"lat":%1,"lon":%2},"hits":%3})")
                .arg(lat0 + i * 0.0002)
                .arg(14 + 0.01 * std::sin(i * 0.05))
                .arg(i % 250)
                .toUtf8();
  }
  return body + "]}}";
}

void BM_DrawRoutedTask(benchmark::State& state) {
  TOptRoute::Fetch() = [](const QString& url) -> std::optional<QByteArray> { return LegReply(url); };
  TOptRoute route(QStringLiteral("http://bench.invalid"));
  std::vector<TOptTurnPoint> task;
  for (int i = 0; i < 6; ++i) task.push_back({14 * kDeg, (45 + 0.4 * i) * kDeg});
  route.Calc(task);
  while (TOptRoute::RunningJobs() > 0 || route.Busy()) QCoreApplication::processEvents();
  QImage image(1200, 900, QImage::Format_ARGB32_Premultiplied);
  // lon 13.9..14.1 deg and lat 45..47.4 deg fill the picture.
  const double xScale = 1200 / (0.2 * kDeg), yScale = -900 / (2.4 * kDeg);
  const double xOffset = -xScale * 13.9 * kDeg, yOffset = 900 - yScale * 45 * kDeg;
  for (auto _ : state) {
    image.fill(Qt::white);
    QPainter painter(&image);
    route.Draw(painter, true, state.range(0) != 0, xOffset, xScale, yOffset, yScale);
  }
  size_t points = 0;
  for (const auto& path : route.Paths()) points += path.size();
  state.counters["points"] = static_cast<double>(points);
}
// Arg: coloured (1) or in one colour (0).
BENCHMARK(BM_DrawRoutedTask)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return RunQtBenchmarks(argc, argv); }
