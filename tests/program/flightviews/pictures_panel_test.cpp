// The photo strip (layout, crops, following the cursor, dragging, wheel,
// opening) and the photos on the flight map (icons, highlights, hovering).
#include "flightviews/pictures_panel.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QWidget>

#include "flights/flight.h"
#include "flights/flight_pics.h"
#include "flightviews/flight_map_view.h"
#include "flightviews_fixtures.h"

using namespace flightviews_test;

namespace {

// A flight of 400 fixes with n photos on fixes 10, 20, ... with previews.
struct TStripFixture {
  // The flight takes ownership of the photo list through SetPhotos below; pics keeps a raw pointer
  // into it, valid while flight lives.
  std::unique_ptr<TFlight> flight = LineFlight(400);
  TFlightPics* pics = nullptr;
  // Must stay declared before strip, which is built with its address; members are initialised in
  // declaration order.
  QWidget image;
  TPicturesPanelContainer strip{&image};
  // Filled by the hooks in call order, so tests can compare whole sequences of selections and
  // opened URLs.
  std::vector<int> selections;
  std::vector<QUrl> opened;

  explicit TStripFixture(int n, QSize size = {600, 100}) {
    auto owned = std::make_unique<TFlightPics>(*flight);
    pics = owned.get();
    flight->SetPhotos(std::move(owned));
    for (int i = 0; i < n; ++i) {
      auto p = std::make_shared<TFlightPic>();
      p->FileName = QStringLiteral("/photos/p%1.jpg").arg(i);
      // Photo i sits on fix 10 * (i + 1): photo 0 on fix 10, photo 3 on fix 40, photo 20 on fix
      // 210.
      p->FixIndex = 10 * (i + 1);
      QImage preview(300, 200, QImage::Format_RGB32);
      preview.fill(Qt::red);
      // Every preview is 300 x 200, the strip's 3:2 shape, so it is drawn uncropped unless a test
      // replaces it.
      p->SetPictures(preview, preview.scaled(64, 64));
      pics->Append(p);
    }
    image.resize(size);
    // With no delay between frames, the FollowFix test below already holds every selection of a
    // slide when the call returns.
    strip.Hooks.FrameDelayMs = 0;
    strip.Hooks.OnSelect = [this](int i) { selections.push_back(i); };
    strip.Hooks.OpenUrl = [this](const QUrl& u) { opened.push_back(u); };
    strip.SetFlight(flight.get());
    strip.Resize();
  }
};

}  // namespace

TEST(PicturesPanel, LayoutOfLandscapeAndPortraitPanels) {
  const TPicturesLayout wide = TPicturesLayout::Of({600, 100});
  EXPECT_TRUE(wide.Landscape);
  // Main keeps the 3:2 shape at full height, 150 x 100, and is centred: (600 - 150) / 2 = 225.
  EXPECT_EQ(wide.Main, QRect(225, 0, 150, 100));
  EXPECT_EQ(wide.Neighbour, QSize(100, 66));
  // Neighbours are two thirds of Main, 100 x 66; the 225 pixels beside Main hold 2 whole ones.
  EXPECT_EQ(wide.Count, 2);
  // At(-1) ends where Main starts, 225 - 100 = 125, centred vertically at (100 - 66) / 2 = 17;
  // At(1) starts at 375, so At(2) is one neighbour further, at 475.
  EXPECT_EQ(wide.At(-1), QRect(125, 17, 100, 66));
  EXPECT_EQ(wide.At(2), QRect(475, 17, 100, 66));
  const TPicturesLayout tall = TPicturesLayout::Of({120, 400});
  EXPECT_FALSE(tall.Landscape);
  // Portrait panels stack vertically: the full width 120 gives a 120 x 80 Main at (400 - 80) / 2 =
  // 160, and the 160 pixels above it hold 3 neighbours of 53.
  EXPECT_EQ(tall.Main, QRect(0, 160, 120, 80));
  EXPECT_EQ(tall.Neighbour, QSize(80, 53));
  EXPECT_EQ(tall.Count, 3);
  // At(1) starts under Main at 160 + 80 = 240, centred horizontally at (120 - 80) / 2 = 20; At(-1)
  // ends at Main's top, 160 - 53 = 107.
  EXPECT_EQ(tall.At(1), QRect(20, 240, 80, 53));
  EXPECT_EQ(tall.At(-1), QRect(20, 107, 80, 53));
}

TEST(PicturesPanel, CropsToTheStripsAspect) {
  const QRect target(0, 0, 150, 100);
  const TPictureCrop same = TPictureCrop::Of({300, 200}, target);
  // Source and target share the 3:2 shape, so the whole image is used and no bars are drawn.
  EXPECT_EQ(same.Source, QRectF(0, 0, 300, 200));
  EXPECT_FALSE(same.Black);
  const TPictureCrop wide = TPictureCrop::Of({320, 180}, target);  // 16:9 loses left and right
  // 180 rows at 3:2 need 270 columns, so (320 - 270) / 2 = 25 are cut from each side.
  EXPECT_EQ(wide.Source, QRectF(25, 0, 270, 180));
  const TPictureCrop portrait = TPictureCrop::Of({200, 300}, target);
  // A portrait image gets black bars: its middle 240 rows, from row 30, fill the target's
  // 100-pixel height, about 83 pixels wide and centred on x = 75.
  EXPECT_TRUE(portrait.Black);
  EXPECT_EQ(portrait.Source, QRectF(0, 30, 200, 240));  // the middle 80 %
  EXPECT_DOUBLE_EQ(portrait.Target.height(), 100);
  EXPECT_NEAR(portrait.Target.center().x(), 75, 1e-9);
  EXPECT_NEAR(portrait.Target.width(), 100 * 200 / 240.0, 1e-9);
}

TEST(PicturesPanel, PortraitPreviewDrawnOnBlack) {
  TStripFixture f(1);
  QImage portrait(200, 300, QImage::Format_RGB32);
  portrait.fill(Qt::red);
  f.pics->At(0)->SetPictures(portrait, portrait.scaled(64, 64));
  f.strip.Paint(true);
  const QRect main = f.strip.Layout().Main;
  // Eight pixels in from Main's left lies outside the roughly 83-pixel-wide centred picture, so it
  // is bar black, while the centre is the red image.
  EXPECT_EQ(f.strip.Bitmap().pixelColor(main.left() + 8, main.center().y()), QColor(Qt::black));
  EXPECT_EQ(f.strip.Bitmap().pixelColor(main.center()), QColor(Qt::red));
}

TEST(PicturesPanel, FollowingAFarFixJumpsThenSlidesTheLastSeven) {
  TStripFixture f(30);
  f.strip.SetSelected(0);
  // Fix 215 is past photo 20 (fix 210) and before photo 21 (fix 220).
  f.strip.FollowFix(10 * 21 + 5);  // photo 20 lies at or before it
  // From photo 0 the selection jumps straight to 13, then steps one photo at a time through the
  // last seven.
  const std::vector<int> want = {13, 14, 15, 16, 17, 18, 19, 20};
  EXPECT_EQ(f.selections, want);
  EXPECT_EQ(f.pics->PrevSelected, 0);
  f.selections.clear();
  // Fix 180 is exactly photo 17's fix.
  f.strip.FollowFix(10 * 18);  // three back: slides only
  EXPECT_EQ(f.selections, (std::vector<int>{19, 18, 17}));
  // Fix 0 lies before the first photo's fix 10, and the selection becomes photo 0.
  f.strip.FollowFix(0);
  EXPECT_EQ(f.strip.Selected(), 0);
}

TEST(PicturesPanel, DraggingPastEitherEndPinsHalfAPhoto) {
  for (const bool first : {true, false}) {
    TStripFixture f(3);
    f.strip.SetSelected(first ? 0 : 2);
    const QPoint press = f.strip.Layout().Main.center();
    // One Step moves the strip by one photo, so two steps and 10 pixels would go beyond the first
    // or last photo.
    const int step = f.strip.Layout().Step();
    // Towards larger x brings the photos before the selection.
    const QPoint to = press + QPoint(first ? 2 * step + 10 : -(2 * step + 10), 0);
    f.strip.MouseDown(press);
    f.strip.MouseMove(to, true);
    EXPECT_TRUE(f.strip.Edge());
    EXPECT_DOUBLE_EQ(f.strip.Progress(), 0.5);
    f.strip.MouseUp(to);
    // Releasing at the end keeps the end photo selected and moves the flight's cursor to that
    // photo's fix.
    EXPECT_EQ(f.strip.Selected(), first ? 0 : 2);
    EXPECT_EQ(f.flight->CurrentFix().index, f.pics->At(f.strip.Selected())->FixIndex);
  }
}

TEST(PicturesPanel, WheelAtTheLastPhotoOnlyMovesTheCursor) {
  TStripFixture f(4);
  f.strip.SetSelected(3);
  // The cursor is moved away from photo 3's fix 40 so GoToPicture has something to restore.
  f.flight->SetCurrentFix(0);
  bool done = false;
  // Stepping past the last photo sets done and keeps the selection; GoToPicture then only moves
  // the cursor to fix 40.
  f.strip.StepPicture(-120, done, false);
  f.strip.GoToPicture();
  EXPECT_TRUE(done);
  EXPECT_EQ(f.strip.Selected(), 3);
  EXPECT_EQ(f.flight->CurrentFix().index, 40);
  // The opposite delta still steps back normally, to photo 2.
  f.strip.StepPicture(120, done, true);
  EXPECT_EQ(f.strip.Selected(), 2);
}

TEST(PicturesPanel, DoubleClickOpensTheFileAsALocalFile) {
  TStripFixture f(2);
  // Only the name before the semicolon is opened, and ? and # stay part of the path rather than
  // starting a query or fragment.
  f.pics->At(0)->FileName = QStringLiteral("/photos/a b?c#d.jpg;other.jpg");
  f.strip.SetSelected(0);
  f.strip.DblClick(f.strip.Layout().Main.center());
  ASSERT_EQ(f.opened.size(), 1u);
  EXPECT_TRUE(f.opened[0].isLocalFile());
  EXPECT_EQ(f.opened[0].toLocalFile(), "/photos/a b?c#d.jpg");
  // The press after a double click is not a drag.
  f.strip.MouseDown(f.strip.Layout().Main.center());
  EXPECT_FALSE(f.strip.Dragging());
}

// --- The flight map

TEST(FlightMapPhotos, IconsHighlightsAndHovering) {
  TStripFixture f(3);
  f.pics->At(2)->FixIndex = f.flight->Count() + 5;  // outside the flight: skipped
  TFlightViewState state;
  state.Flights = {f.flight.get()};
  state.ActiveIndex = 0;
  TColorScale scale;
  TFlightMapView view(state, scale);
  TMapTransformNumbers t;
  const TFix& a = f.flight->Fix(10);
  // Nx and Ny below make Kx * lon + Nx and Ky * lat + Ny equal 200 for fix 10.
  t.Kx = 2000000;  // fixes 10 apart lie 35 pixels apart
  t.Ky = -2000000;
  t.Nx = 200 - t.Kx * a.lo;
  t.Ny = 200 - t.Ky * a.la;
  QImage image(400, 400, QImage::Format_ARGB32_Premultiplied);
  // Each pass starts from white, so a white pixel afterwards means nothing was drawn there.
  const auto paint = [&](auto draw) {
    image.fill(Qt::white);
    QPainter p(&image);
    draw(p);
  };
  const auto pt = [&](int fix) {
    const TFix& x = f.flight->Fix(fix);
    return QPoint(int(std::lround(t.X(x.lo))), int(std::lround(t.Y(x.la))));
  };
  const auto at = [&](int fix) { return pt(fix) + QPoint(-7, 0); };  // inside the camera's body
  // With -1 no photo is selected and every placed photo gets the ordinary icon.
  f.pics->Selected = -1;
  paint([&](QPainter& p) { view.DrawPhotoIcons(p, TFlightMapView::World(), false, t); });
  EXPECT_EQ(image.pixelColor(at(10)), QColor(60, 60, 60)) << "the ordinary icon";
  // A pointer within 12 pixels makes the photo the hovered one.
  const QPoint near = pt(20) + QPoint(9, -9);
  // The 12-pixel radius is turned into degrees by dividing by Kx, the pixels per degree.
  const QString names = f.pics->GetPicturesAt(t.Lat(near.y()), t.Lon(near.x()), 12.0 / t.Kx);
  EXPECT_EQ(names, "/photos/p1.jpg");
  EXPECT_EQ(f.pics->LastHit(), 1);
  // Thirty pixels lower nothing is hit, and PreviousHit still reports photo 1.
  EXPECT_TRUE(f.pics->GetPicturesAt(t.Lat(near.y() + 30), t.Lon(near.x()), 12.0 / t.Kx).isEmpty());
  EXPECT_EQ(f.pics->PreviousHit(), 1);
  // Hitting photo 1 again makes it the hovered photo for the highlight pass.
  f.pics->GetPicturesAt(t.Lat(near.y()), t.Lon(near.x()), 12.0 / t.Kx);
  f.pics->Selected = 0;
  paint([&](QPainter& p) { view.DrawPhotoHighlights(p, TFlightMapView::World(), t); });
  EXPECT_EQ(image.pixelColor(at(10)), QColor(255, 200, 0)) << "the selected photo highlighted";
  EXPECT_EQ(image.pixelColor(at(20)), QColor(255, 200, 0)) << "the hovered photo highlighted";
  // Passing true draws an icon only for the selected photo.
  paint([&](QPainter& p) { view.DrawPhotoIcons(p, TFlightMapView::World(), true, t); });
  EXPECT_EQ(image.pixelColor(at(10)), QColor(255, 200, 0));
  EXPECT_EQ(image.pixelColor(at(20)), QColor(Qt::white)) << "selected only";
}
