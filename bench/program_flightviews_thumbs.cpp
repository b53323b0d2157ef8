// The photo loader over 200 photos of 12 MP (4000 × 3000 JPEGs): time until
// every preview and thumbnail is made (target < 60 s on 2 cores), files read
// per photo (one decode each), and the longest wait of the GUI thread while
// it answers the loader's reports as the photo strip does (target < 100 ms).
// Argument: the loader's pause between two photos in ms (0: decoding alone;
// 300 as the program builds it).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QMutexLocker>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>

#include "flights/flight.h"
#include "flights/flight_pics.h"
#include "flightviews/thumb_loader.h"
#include "qt_bench_main.h"

namespace {

constexpr int kPhotos = 200;

// A 12 MP photo with detail all over, so the decoder has real work.
void WritePhoto(const QString& path) {
  QImage image(4000, 3000, QImage::Format_RGB32);
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) line[x] = qRgb(x * 7 % 256, y * 3 % 256, (x ^ y) % 256);
  }
  image.save(path, "JPEG", 90);
}

// The loader's report, handed to the GUI thread.
class TReport final : public QEvent {
 public:
  TReport(int w, int l) : QEvent(QEvent::User), W(w), L(l) {}
  int W, L;
};

// The GUI side: takes the thumbnails under the list's lock on every report,
// as the strip and the properties dialog do, and ends the loop on (2, 1).
class TGui final : public QObject {
 public:
  TGui(TFlightPics& pics, QEventLoop& loop) : FPics(pics), FLoop(loop) {}
  bool event(QEvent* e) override {
    if (e->type() != QEvent::User) return QObject::event(e);
    const auto* r = static_cast<TReport*>(e);
    {
      QMutexLocker lock(&FPics.Lock());
      for (const TFlightPicPtr& p : FPics.Items()) Thumbs += p->GetThumbnail().isNull() ? 0 : 1;
    }
    if (r->L == 1) FLoop.quit();
    return true;
  }
  int64_t Thumbs = 0;

 private:
  TFlightPics& FPics;
  QEventLoop& FLoop;
};

void BM_ThumbLoader200Photos(benchmark::State& state) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("photo.jpg"));
  WritePhoto(path);
  TFlight flight;
  std::atomic<int> reads{0};
  double longestGapMs = 0, seconds = 0;
  int made = 0;
  for (auto _ : state) {
    TFlightPics pics(flight);
    for (int i = 0; i < kPhotos; ++i) {
      TFlightPicData data;
      data.FileName = path;  // one file in the page cache: the decode is what is measured
      pics.Append(std::make_shared<TFlightPic>(data));
    }
    reads = 0;
    QEventLoop loop;
    TGui gui(pics, loop);
    TPicturesPanelThumbLoader::THooks hooks;
    hooks.Read = [&reads](const QString& file, bool& ok) {
      ++reads;
      QFile f(file);
      ok = f.open(QIODevice::ReadOnly);
      return ok ? f.readAll() : QByteArray();
    };
    hooks.Post = [&gui](int w, int l) { QCoreApplication::postEvent(&gui, new TReport(w, l)); };
    hooks.PauseMs = static_cast<int>(state.range(0));
    // The GUI thread's clock: the longest time between two of its 5 ms ticks.
    QElapsedTimer sinceTick;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
      longestGapMs = std::max(longestGapMs, sinceTick.nsecsElapsed() / 1e6);
      sinceTick.restart();
    });
    QElapsedTimer clock;
    clock.start();
    TPicturesPanelThumbLoader loader(pics, hooks);
    sinceTick.start();
    ticker.start();
    loader.Restart();
    loop.exec();
    ticker.stop();
    seconds = clock.nsecsElapsed() / 1e9;
    made = 0;
    for (const TFlightPicPtr& p : pics.Snapshot()) made += p->HasPictures() ? 1 : 0;
    state.SetIterationTime(seconds);
  }
  state.counters["photos_done"] = made;
  state.counters["reads_per_photo"] = static_cast<double>(reads.load()) / kPhotos;
  state.counters["gui_longest_wait_ms"] = longestGapMs;
  state.counters["seconds"] = seconds;
}
BENCHMARK(BM_ThumbLoader200Photos)->Arg(0)->Arg(300)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) { return RunQtBenchmarks(argc, argv); }
