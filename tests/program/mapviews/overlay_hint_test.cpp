#include "mapviews/overlay_hint.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QPainter>
#include <QTemporaryDir>

namespace {

// Pictures of distinct colours in a folder.
struct TPictures {
  QTemporaryDir Dir;
  QStringList Names;
  explicit TPictures(int count) {
    for (int i = 0; i < count; ++i) {
      QImage image(60, 30, QImage::Format_RGB32);
      image.fill(QColor(40 * i, 0, 0));
      const QString name = QStringLiteral("p%1.png").arg(i);
      image.save(Dir.filePath(name));
      Names.append(name);
    }
  }
};

void PaintOn(TOverlayHint& hint, QSize bounds, const TMapTransformNumbers& view = {}) {
  QImage canvas(bounds, QImage::Format_ARGB32);
  QPainter painter(&canvas);
  hint.Paint(painter, QRect(QPoint(0, 0), bounds), view);
}

TEST(OverlayHintTest, TheBoxFitsItsLines) {
  TOverlayHint hint;
  EXPECT_EQ(hint.AddText(QStringLiteral("Short"), Qt::black, nullptr, true), 0);
  EXPECT_EQ(hint.AddText(QStringLiteral("A much longer second line"), Qt::black, nullptr, false), 1);
  const int h0 = hint.Item(0).Rect.height(), h1 = hint.Item(1).Rect.height();
  const int widest = std::max(hint.Item(0).Rect.width(), hint.Item(1).Rect.width());
  EXPECT_EQ(hint.BoxRect().height(), 11 + h0 + h1 + 6);
  EXPECT_EQ(hint.BoxRect().width(), widest + 12);
  // Every line takes the full inner width.
  EXPECT_EQ(hint.Item(0).Rect.width(), hint.BoxRect().width() - 12);
  PaintOn(hint, QSize(400, 300));
  EXPECT_TRUE(hint.Shown());
  EXPECT_EQ(hint.Item(0).Rect.topLeft(), hint.BoxRect().topLeft() + QPoint(6, 11));
  EXPECT_EQ(hint.Item(1).Rect.top(), hint.Item(0).Rect.bottom() + 1);
}

TEST(OverlayHintTest, AnAnchorNearTheEdgeKeepsTheBoxInside) {
  TOverlayHint hint;
  hint.AddText(QStringLiteral("Anchored"), Qt::black, nullptr, false);
  TMapTransformNumbers view{1000, -1000, 200, 150};
  hint.SetAnchor(0.01, 0.01);  // pixel 210, 140
  PaintOn(hint, QSize(400, 300), view);
  EXPECT_EQ(hint.BoxRect().topLeft(), QPoint(210, 140));
  hint.SetAnchor(-0.14, 0.19);  // pixel 390, 290
  PaintOn(hint, QSize(400, 300), view);
  EXPECT_EQ(hint.BoxRect().left() + hint.BoxRect().width(), 400 - 6);
  EXPECT_EQ(hint.BoxRect().top() + hint.BoxRect().height(), 300 - 6);
}

TEST(OverlayHintTest, PictureStripsPageWithTheirThirds) {
  TPictures pictures(3);
  TOverlayHint hint;
  hint.OpenOnClick = false;
  hint.PictureFolder = pictures.Dir.path();
  int changes = 0;
  hint.OnChange = [&](TOverlayHint*) { ++changes; };
  ASSERT_EQ(hint.AddPictures(pictures.Names.join(QLatin1Char(';'))), 0);
  PaintOn(hint, QSize(600, 400));
  const TOverlayHintThumbsObject& strip = *hint.Item(0).Thumbs;
  ASSERT_EQ(strip.Count(), 3);
  const QRect r = hint.Item(0).Rect;
  const QPoint left(r.left() + 2, r.center().y()), right(r.right() - 2, r.center().y()), middle = r.center();
  EXPECT_TRUE(hint.MouseMove(left).OverPrevious);
  EXPECT_TRUE(hint.MouseMove(right).OverNext);
  for (int i = 0; i < 3; ++i) hint.MouseUp(left);
  EXPECT_EQ(strip.Index(), 0);  // three times back is the first again
  hint.MouseUp(right);
  EXPECT_EQ(strip.Index(), 1);
  EXPECT_EQ(strip.CurrentFile(), QDir(pictures.Dir.path()).filePath(QStringLiteral("p1.png")));
  const int before = changes;
  hint.MouseUp(middle);  // opens the picture (switched off here): no page change
  EXPECT_EQ(changes, before);
}

TEST(OverlayHintTest, OnePictureNeverPagesAndMissingPicturesAddNothing) {
  TPictures pictures(1);
  TOverlayHint hint;
  hint.OpenOnClick = false;
  hint.PictureFolder = pictures.Dir.path();
  EXPECT_EQ(hint.AddPictures(QStringLiteral("missing.jpg;gone.png")), -1);
  EXPECT_EQ(hint.Count(), 0);
  ASSERT_EQ(hint.AddPictures(QStringLiteral("missing.jpg;p0.png")), 0);
  PaintOn(hint, QSize(600, 400));
  const QRect r = hint.Item(0).Rect;
  const THintMouseState s = hint.MouseMove(QPoint(r.left() + 1, r.center().y()));
  EXPECT_FALSE(s.OverPrevious || s.OverNext);
  hint.MouseUp(QPoint(r.left() + 1, r.center().y()));
  EXPECT_EQ(hint.Item(0).Thumbs->Index(), 0);
}

TEST(OverlayHintTest, HidingReportsOnlyAVisibleHint) {
  TOverlayHint hint;
  int changes = 0;
  hint.OnChange = [&](TOverlayHint*) { ++changes; };
  hint.AddText(QStringLiteral("Pending"), Qt::black, nullptr, false);
  hint.StartShowTimer(10000);
  hint.Hide(true);
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(hint.Count(), 0);
  hint.AddText(QStringLiteral("Visible"), Qt::black, nullptr, false);
  hint.Hide(true);
  EXPECT_EQ(changes, 1);
  hint.Hide(true);  // nothing left to hide
  EXPECT_EQ(changes, 1);
}

TEST(OverlayHintTest, HoveredChildrenHighlightTheirParent) {
  TOverlayHint hint;
  int tag = 0;
  hint.AddItem(QStringLiteral("Airspace"), Qt::blue, -1, &tag, true, true, Qt::red);
  hint.AddItem(QStringLiteral("Class C"), Qt::blue, 0, &tag, false, false, Qt::red);
  hint.AddItem(QStringLiteral("Other"), Qt::blue, -1, nullptr, false, false, Qt::red);
  PaintOn(hint, QSize(400, 300));
  const THintMouseState s = hint.MouseMove(hint.Item(1).Rect.center());
  EXPECT_TRUE(s.OverBox && s.OverItem);
  EXPECT_EQ(s.Object, &tag);
  EXPECT_TRUE(hint.Item(0).Highlighted && hint.Item(1).Highlighted);
  EXPECT_FALSE(hint.Item(2).Highlighted);
  hint.ClearHighlight();
  EXPECT_FALSE(hint.Item(0).Highlighted || hint.Item(1).Highlighted);
}

TEST(OverlayHintTest, MapLinesBecomeThumbnailsWhenPainted) {
  TOverlayHint hint;
  hint.AddText(QStringLiteral("Name"), Qt::black, nullptr, true);
  hint.AddMap(0.1, 0.2);
  EXPECT_EQ(hint.Item(1).Rect.height(), 0);
  int asked = 0;
  hint.OnMapThumbnail = [&](int widthPx, double, double) {
    ++asked;
    return QImage(widthPx, 40, QImage::Format_RGB32);
  };
  const int innerWidth = hint.BoxRect().width() - 12;
  PaintOn(hint, QSize(400, 300));
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(hint.Item(1).Text, QStringLiteral("THUMB:"));
  EXPECT_EQ(hint.Item(1).Rect.size(), QSize(innerWidth, 40));
  PaintOn(hint, QSize(400, 300));
  EXPECT_EQ(asked, 1);
}

}  // namespace
