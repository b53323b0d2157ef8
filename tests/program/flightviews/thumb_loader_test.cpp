// The photo loader: one decode per photo for both pictures, progress after
// every fifth photo and at the end of a pass, restarts from photo 0, a
// broken photo that does not hold up the rest, and a stopped loader that
// sleeps instead of spinning.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QThread>
#include <mutex>

#include "pump_until.h"
#include "flightviews/thumb_loader.h"
#include "flightviews_fixtures.h"

namespace {

QByteArray JpegBytes(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(Qt::darkGreen);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG");
  return bytes;
}

struct TLoaderFixture {
  std::unique_ptr<TFlight> flight = flightviews_test::GliderFlight();
  TFlightPics* pics = nullptr;
  std::mutex lock;
  std::vector<std::pair<int, int>> posts;
  std::vector<QString> reads;
  QString broken;           // this file's bytes are no picture
  std::atomic<bool> gate{true};  // false: reads wait
  std::unique_ptr<TPicturesPanelThumbLoader> loader;

  explicit TLoaderFixture(int photos) {
    auto owned = std::make_unique<TFlightPics>(*flight);
    pics = owned.get();
    flight->SetPhotos(std::move(owned));
    for (int i = 0; i < photos; ++i) {
      auto pic = std::make_shared<TFlightPic>();
      pic->FileName = QStringLiteral("/photos/p%1.jpg").arg(i);
      pic->FixIndex = i;
      pics->Append(pic);
    }
    TPicturesPanelThumbLoader::THooks hooks;
    hooks.PauseMs = 0;
    hooks.Read = [this](const QString& path, bool& ok) {
      while (!gate.load()) QThread::msleep(1);
      {
        const std::lock_guard g(lock);
        reads.push_back(path);
      }
      ok = true;
      return path.endsWith(broken) && !broken.isEmpty() ? QByteArray("not a picture") : JpegBytes(600, 400);
    };
    hooks.Post = [this](int w, int l) {
      const std::lock_guard g(lock);
      posts.emplace_back(w, l);
    };
    loader = std::make_unique<TPicturesPanelThumbLoader>(*pics, hooks);
  }
  std::vector<std::pair<int, int>> Posts() {
    const std::lock_guard g(lock);
    return posts;
  }
  std::vector<QString> Reads() {
    const std::lock_guard g(lock);
    return reads;
  }
  bool PassEnded(size_t ends = 1) {
    return PumpUntil([&] {
      const auto p = Posts();
      return size_t(std::count(p.begin(), p.end(), std::make_pair(2, 1))) >= ends;
    });
  }
};

TEST(ThumbLoader, MakesBothPicturesAndReportsEveryFifthPhotoThenTheEnd) {
  TLoaderFixture f(12);
  f.loader->Restart();
  ASSERT_TRUE(f.PassEnded());
  const std::vector<std::pair<int, int>> want = {{2, 0}, {2, 0}, {2, 1}};
  EXPECT_EQ(f.Posts(), want);
  EXPECT_EQ(f.Reads().size(), 12u) << "one read (and decode) per photo for both pictures";
  for (const TFlightPicPtr& p : f.pics->Snapshot()) {
    EXPECT_EQ(p->GetPreview().size(), QSize(300, 200));
    EXPECT_EQ(p->GetThumbnail().size(), QSize(64, 64));
  }
  // A second pass finds nothing to do and reads no file.
  f.loader->Restart();
  ASSERT_TRUE(f.PassEnded(2));
  EXPECT_EQ(f.Reads().size(), 12u);
}

TEST(ThumbLoader, EmptyListOnlyEndsThePass) {
  TLoaderFixture f(0);
  f.loader->Restart();
  ASSERT_TRUE(f.PassEnded());
  EXPECT_EQ(f.Posts(), (std::vector<std::pair<int, int>>{{2, 1}}));
}

TEST(ThumbLoader, BrokenFirstPhotoDoesNotStarveTheOthers) {
  TLoaderFixture f(12);
  f.broken = QStringLiteral("/p0.jpg");
  f.loader->Restart();
  ASSERT_TRUE(f.PassEnded());
  const auto all = f.pics->Snapshot();
  EXPECT_TRUE(all[0]->Failed());
  for (size_t i = 1; i < all.size(); ++i) EXPECT_TRUE(all[i]->HasPictures()) << i;
  // The failed mark keeps it out of the next scan until the list is rebuilt.
  f.loader->Restart();
  ASSERT_TRUE(f.PassEnded(2));
  EXPECT_EQ(f.Reads().size(), 12u);
  f.pics->Assign(all);
  EXPECT_FALSE(all[0]->Failed());
}

TEST(ThumbLoader, RestartMidPassRescansFromTheFirstPhoto) {
  TLoaderFixture f(12);
  f.gate = false;
  f.loader->Restart();
  ASSERT_TRUE(PumpUntil([&] { return f.loader->LoopTurns() >= 1; }));
  // The first read is waiting; a photo that already has its pictures is
  // then passed by without reading its file.
  f.pics->At(1)->SetPictures(QImage(300, 200, QImage::Format_RGB32), QImage(64, 64, QImage::Format_RGB32));
  f.loader->Restart();
  f.gate = true;
  ASSERT_TRUE(f.PassEnded(2));
  const auto reads = f.Reads();
  ASSERT_GE(reads.size(), 2u);
  EXPECT_TRUE(reads[0].endsWith("/p0.jpg"));
  EXPECT_TRUE(reads[1].endsWith("/p2.jpg")) << "the new pass began at photo 0 and passed photo 1 by";
  EXPECT_EQ(std::count_if(reads.begin(), reads.end(), [](const QString& r) { return r.endsWith("/p1.jpg"); }), 0);
}

TEST(ThumbLoader, StoppedLoaderWaitsWithoutTurningUntilRestarted) {
  TLoaderFixture f(3);
  // The thread's first turn, made when it starts, may come late on a busy machine.
  ASSERT_TRUE(PumpUntil([&] { return f.loader->LoopTurns() >= 1; }));
  f.loader->Stop();
  QThread::msleep(50);
  const int64_t turns = f.loader->LoopTurns();
  QThread::msleep(200);
  EXPECT_EQ(f.loader->LoopTurns(), turns);
  EXPECT_TRUE(f.Reads().empty());
  f.loader->Restart();
  ASSERT_TRUE(f.PassEnded());
  EXPECT_GT(f.loader->LoopTurns(), turns);
}

TEST(ThumbLoader, PicturesOfRealFileBytes) {
  QImage preview, thumb;
  ASSERT_TRUE(MakePhotoPictures(JpegBytes(400, 600), QStringLiteral("portrait.jpg"), preview, thumb));
  EXPECT_EQ(preview.size(), QSize(300, 450));
  EXPECT_EQ(thumb.size(), QSize(64, 64));
  EXPECT_FALSE(MakePhotoPictures(JpegBytes(400, 600).left(40), QStringLiteral("cut.jpg"), preview, thumb));
  EXPECT_FALSE(MakePhotoPictures(QByteArray("text"), QStringLiteral("x.png"), preview, thumb));
}

}  // namespace
