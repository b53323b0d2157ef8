#include "mapviews/map_cursors.h"

#include <QPainter>
#include <QTemporaryDir>
#include <set>

#include "map_fixture.h"

namespace {

// Where the hot spot lies in the picture: -1 near the left/top edge, 0 in
// the middle, 1 near the right/bottom edge.
int Side(int v) { return v < 8 ? -1 : v > 23 ? 1 : 0; }

TEST(MapCursorsTest, EachCodeHasItsOwnPictureWithTheHotSpotWhereItPoints) {
  struct TCase {
    int code;
    int sideX, sideY;  // of the hot spot
  };
  const TCase cases[] = {
      {CURSORWPT, 0, 0},  {CURSORLEG, 0, 0}, {CURSORINS, -1, -1}, {CURSORDEL, -1, -1}, {ARROW_T, 0, -1},
      {ARROW_B, 0, 1},    {ARROW_L, -1, 0},  {ARROW_R, 1, 0},     {ARROW_TL, -1, -1},  {ARROW_TR, 1, -1},
      {ARROW_BL, -1, 1},  {ARROW_BR, 1, 1},  {ZOOMUP, 0, 0},      {ZOOMDOWN, 0, 0},    {CURSORHAND, 0, 0},
  };
  std::set<QByteArray> distinct;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.code);
    const TCursorPicture& picture = MapCursorPicture(c.code);
    ASSERT_EQ(picture.Image.size(), QSize(32, 32));
    EXPECT_EQ(Side(picture.HotSpot.x()), c.sideX);
    EXPECT_EQ(Side(picture.HotSpot.y()), c.sideY);
    // Something is drawn at the hot spot, and the corners away from it stay clear.
    int opaqueNear = 0;
    for (int dy = -2; dy <= 2; ++dy)
      for (int dx = -2; dx <= 2; ++dx)
        if (picture.Image.rect().contains(picture.HotSpot + QPoint(dx, dy)) &&
            qAlpha(picture.Image.pixel(picture.HotSpot + QPoint(dx, dy))) > 128)
          ++opaqueNear;
    EXPECT_GT(opaqueNear, 0);
    int transparentCorners = 0;
    for (const QPoint corner : {QPoint(0, 0), QPoint(31, 0), QPoint(0, 31), QPoint(31, 31)})
      if (qAlpha(picture.Image.pixel(corner)) == 0) ++transparentCorners;
    EXPECT_GE(transparentCorners, 2);
    distinct.insert(QByteArray(reinterpret_cast<const char*>(picture.Image.constBits()),
                               static_cast<int>(picture.Image.sizeInBytes())));
    const QCursor cursor = MapCursor(c.code);
    EXPECT_EQ(cursor.shape(), Qt::BitmapCursor);
    EXPECT_EQ(cursor.hotSpot(), picture.HotSpot);
  }
  EXPECT_EQ(distinct.size(), std::size(cases));
  for (int other : {0, 99, 115, -1}) {
    EXPECT_TRUE(MapCursorPicture(other).Image.isNull());
    EXPECT_EQ(MapCursor(other).shape(), Qt::ArrowCursor);
  }
}

class MapCursorChoiceTest : public TMapFormFixture {
 protected:
  // What the map window chooses for a paint-window state.
  QCursor Choose(TCursorState state) {
    QCursor cursor;
    Form->PaintWindow()->OnCursorChange(Form->PaintWindow(), state, cursor);
    return cursor;
  }
  static bool Same(const QCursor& a, const QCursor& b) {
    if (a.shape() != b.shape()) return false;
    return a.shape() != Qt::BitmapCursor || (a.hotSpot() == b.hotSpot() && a.pixmap().toImage() == b.pixmap().toImage());
  }
  void Move(QPoint p) { Mouse(QEvent::MouseMove, p, Qt::NoButton, Qt::NoButton); }
};

TEST_F(MapCursorChoiceTest, StatesShowPanningHandAndEdgeArrows) {
  struct TCase {
    TCursorState state;
    int code;  // 0: the standard arrow
  };
  const TCase cases[] = {
      {TCursorState::csNormal, 0},         {TCursorState::csNormalPan, 0},      {TCursorState::csPanning, CURSORHAND},
      {TCursorState::csLeft, ARROW_L},     {TCursorState::csLeftTop, ARROW_TL}, {TCursorState::csTop, ARROW_T},
      {TCursorState::csRightTop, ARROW_TR}, {TCursorState::csRight, ARROW_R},   {TCursorState::csRightBottom, ARROW_BR},
      {TCursorState::csBottom, ARROW_B},   {TCursorState::csLeftBottom, ARROW_BL},
  };
  ASSERT_TRUE(Form->PaintWindow()->OnCursorChange);
  for (const TCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.state));
    EXPECT_EQ(MapCursorForState(c.state), c.code);
    EXPECT_TRUE(Same(Choose(c.state), c.code ? MapCursor(c.code) : QCursor(Qt::ArrowCursor)));
  }
}

TEST_F(MapCursorChoiceTest, HintsUnderThePointerComeFirst) {
  QImage canvas(1000, 700, QImage::Format_ARGB32);
  // An airspace hint line: the hand, whatever the paint window's state.
  Form->AsHint().AddText(QStringLiteral("Airspace C"), Qt::black, nullptr, true);
  {
    QPainter painter(&canvas);
    Form->AsHint().Paint(painter, canvas.rect(), Form->Numbers());
  }
  Move(Form->AsHint().Item(0).Rect.center());
  EXPECT_EQ(Form->PaintWindow()->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_EQ(Choose(TCursorState::csPanning).shape(), Qt::PointingHandCursor);
  Form->AsHint().Hide(true);

  // A picture strip of the waypoint hint: arrows on its thirds, the hand in its middle.
  QTemporaryDir dir;
  QStringList names;
  for (int i = 0; i < 2; ++i) {
    QImage picture(90, 45, QImage::Format_RGB32);
    picture.fill(QColor(80 * i, 0, 0));
    names.append(QStringLiteral("p%1.png").arg(i));
    ASSERT_TRUE(picture.save(dir.filePath(names.back())));
  }
  TOverlayHint& wp = Form->WpHint();
  wp.PictureFolder = dir.path();
  ASSERT_EQ(wp.AddPictures(names.join(QLatin1Char(';'))), 0);
  wp.SetAnchor(0, 0);
  {
    QPainter painter(&canvas);
    wp.Paint(painter, canvas.rect(), Form->Numbers());
  }
  const QRect r = wp.Item(0).Rect;
  Move(QPoint(r.left() + 2, r.center().y()));
  EXPECT_TRUE(Same(Form->PaintWindow()->cursor(), MapCursor(ARROW_L)));
  Move(QPoint(r.right() - 2, r.center().y()));
  EXPECT_TRUE(Same(Form->PaintWindow()->cursor(), MapCursor(ARROW_R)));
  Move(r.center());
  EXPECT_EQ(Form->PaintWindow()->cursor().shape(), Qt::PointingHandCursor);
  // Away from the hints: the paint window's own choice again.
  Move(QPoint(500, 350));
  EXPECT_EQ(Form->PaintWindow()->cursor().shape(), Qt::ArrowCursor);
}

}  // namespace
