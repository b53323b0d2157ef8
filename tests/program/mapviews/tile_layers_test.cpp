/*
 * Tests the tile layers and the tile developer menu against a TTileContainer owned by the fixture,
 * which SetUp installs as the program's tiles and TearDown removes. A TTileLayers object registers
 * a painter for each tile layer and a thumbnail painter while it lives, and unregisters them when
 * destroyed. AddTileDeveloperItems and ManageTileList act through a TTileDeveloperContext. The
 * tests replace its RefreshMaps, AskText, ShowError and RunMemo callbacks with lambdas that count
 * calls and script answers, so no real dialog opens.
 */
#include "mapviews/tile_layers.h"

#include <QAction>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <numbers>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "core/app_paths.h"
#include "core/projection.h"
#include "map_fixture.h"
#include "widgets/memo_dialog.h"

namespace {

// The menu's tile items: the airspace item of every map window is left out.
QStringList ItemNames(const QMenu& menu) {
  QStringList names;
  // Skips separators, AsHereItem, PopupModifyOz and any item starting with PopupWp. The rest keep
  // their menu order, so the comparisons below depend on order.
  for (QAction* a : menu.actions())
    if (!a->isSeparator() && a->objectName() != QLatin1String("AsHereItem") &&
        !a->objectName().startsWith(QLatin1String("PopupWp")) && a->objectName() != QLatin1String("PopupModifyOz"))
      names << a->objectName();
  return names;
}

// Returns the first action with that object name, or nullptr. The tests rely on nullptr to show
// that an item is absent.
QAction* Item(QMenu& menu, const QString& name) {
  for (QAction* a : menu.actions())
    if (a->objectName() == name) return a;
  return nullptr;
}

class TileLayersTest : public TMapFormFixture {
 protected:
  void SetUp() override {
    TMapFormFixture::SetUp();
    SetProgramTiles(&Tiles);
  }
  // Clears the program's pointer before the fixture's Tiles member is destroyed.
  void TearDown() override { SetProgramTiles(nullptr); }
  TTileContainer Tiles{0};
};

TEST_F(TileLayersTest, PaintersAreRegisteredForTheirScope) {
  {
    // Kept inside a block so the checks after it see the painters that the destructor
    // unregistered.
    TTileLayers layers(Tiles);
    for (TMapLayer layer : {mlBaseTiles, mlSatelliteTiles, mlCustomTiles, mlWeatherTiles, mlLabelTiles})
      EXPECT_NE(MapPainters().Of(layer), nullptr) << layer;
    EXPECT_TRUE(MapPainters().Thumbnail);
    // A new place has no tiles yet: no thumbnail, the tiles are queued.
    EXPECT_TRUE(MapPainters().Thumbnail(64, 0.8, 0.2).isNull());
    EXPECT_GT(Tiles.QueuedCount(), 0u);
    // The map window paints through them: the base map shows the grey
    // background while its tiles are missing.
    QImage canvas(400, 300, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    // DrawMap uses the form's own scale and settings. The centre pixel must be the container's
    // kBackground colour.
    Form->DrawMap(painter, QRect(0, 0, 400, 300), Form->ScaleDenominator(), Settings.DrawRouteV3, Form->Numbers());
    painter.end();
    EXPECT_EQ(canvas.pixel(200, 150), TTileContainer::kBackground);
  }
  for (TMapLayer layer : {mlBaseTiles, mlSatelliteTiles, mlCustomTiles, mlWeatherTiles, mlLabelTiles})
    EXPECT_EQ(MapPainters().Of(layer), nullptr) << layer;
  EXPECT_FALSE(MapPainters().Thumbnail);
}

TEST_F(TileLayersTest, DeveloperItemsShowOnlyInVerboseMode) {
  Settings.TileVerboseMode = false;
  Form->ChildPopupPopup();
  EXPECT_TRUE(ItemNames(*Form->ChildPopup).isEmpty());
  Settings.TileVerboseMode = true;
  Form->ChildPopupPopup();
  EXPECT_EQ(ItemNames(*Form->ChildPopup),
            (QStringList{QStringLiteral("ItemAddSingleTile"), QStringLiteral("ItemSetRangeStart"),
                         QStringLiteral("ItemSetRangeEnd"), QStringLiteral("ItemManageList")}));
  EXPECT_EQ(Item(*Form->ChildPopup, QStringLiteral("ItemAddSingleTile"))->text(), QStringLiteral("Add Single Tile to List"));
}

TEST_F(TileLayersTest, ItemsActOnThePointersTileAndRefresh) {
  // The last paint list was at zoom 9.
  const int64_t x = 300, y = 200;
  const TLoLaRect b = TileBounds(x, y, 9);
  // Tile (2x+1, 2y+1) at zoom 10 is the lower-right child of tile (300, 200) at zoom 9. Its
  // top-left corner is therefore the middle of tile b, which centres the view there.
  const TLoLaRect centre = TileBounds(2 * x + 1, 2 * y + 1, 10);
  // std::ldexp(256.0, 9) is 256 * 2^9 = 131072, the zoom-9 scale that the paint list is expected
  // to pick up.
  const TMercTransform view(std::ldexp(256.0, 9), centre.l, centre.t, 256, 256, 96);
  int count = 0;
  // The rectangle is shrunk by 0.001 on every side so that it lies inside tile b only.
  Tiles.GetPaintList(LoLaRect(b.l + 0.001f, b.t - 0.001f, b.r - 0.001f, b.b + 0.001f), view, tsSatellite, false,
                     false, false, false, false, count);
  ASSERT_EQ(Tiles.LastZoom(), 9);

  auto context = std::make_shared<TTileDeveloperContext>();
  context->Container = &Tiles;
  context->Lon = (b.l + b.r) / 2;
  context->Lat = (b.t + b.b) / 2;
  int refreshes = 0;
  context->RefreshMaps = [&] { ++refreshes; };
  QStringList asked;
  QString answer = QStringLiteral("1");
  // Records the caption, prompt and offered value, then answers "1" and accepts.
  context->AskText = [&](const QString& caption, const QString& prompt, QString& value) {
    asked << caption << prompt << value;
    value = answer;
    return true;
  };
  QMenu menu;
  AddTileDeveloperItems(menu, true, context);
  // Adds the pointer's tile at the last paint zoom to the unwanted list as 300,200,9.
  Item(menu, QStringLiteral("ItemAddSingleTile"))->trigger();
  ASSERT_EQ(Tiles.UnwantedList().size(), 1u);
  TTileRange single = Tiles.UnwantedList()[0];
  EXPECT_EQ(single.SaveToString(), QStringLiteral("300,200,9"));
  Item(menu, QStringLiteral("ItemSetRangeStart"))->trigger();
  // This menu was built before any range start existed, so it has no ItemAddRange. A menu built
  // after both start and end has one.
  EXPECT_EQ(Item(menu, QStringLiteral("ItemAddRange")), nullptr);
  Item(menu, QStringLiteral("ItemSetRangeEnd"))->trigger();
  // Each of the three items refreshed the maps once.
  EXPECT_EQ(refreshes, 3);

  QMenu withRange;
  AddTileDeveloperItems(withRange, true, context);
  QAction* addRange = Item(withRange, QStringLiteral("ItemAddRange"));
  ASSERT_NE(addRange, nullptr);
  EXPECT_EQ(addRange->text(), QStringLiteral("Add Range of Tiles to List"));
  // The answer 1 replaces the offered 0, which adds zoom 9 plus one more level (300,200,9-10). The
  // pending range is then dropped.
  addRange->trigger();
  EXPECT_EQ(asked, (QStringList{QStringLiteral("Add Range of Tiles"),
                                QStringLiteral("How many zoom levels do you want to add recursively?"),
                                QStringLiteral("0")}));
  ASSERT_EQ(Tiles.UnwantedList().size(), 2u);
  TTileRange range = Tiles.UnwantedList()[1];
  EXPECT_EQ(range.SaveToString(), QStringLiteral("300,200,9-10"));
  EXPECT_EQ(refreshes, 4);
  EXPECT_FALSE(Tiles.Devel_HasRange());
}

TEST_F(TileLayersTest, ManageListKeepsTheListOnABadLineAndClearsCachesOnGoodOnes) {
  int errorLine = 0;
  // The list starts with an ident line and one range, 1,2,3.
  ASSERT_TRUE(Tiles.LoadUnwantedListFromBytes("IGNLSTQZW\n1,2,3\n", errorLine));
  TTileDeveloperContext context;
  context.Container = &Tiles;
  int refreshes = 0;
  context.RefreshMaps = [&] { ++refreshes; };
  QStringList errors;
  context.ShowError = [&](const QString& message) { errors << message; };
  QStringList shown;
  QStringList typed = {QStringLiteral("IGNLSTQZW"), QStringLiteral("4,5,6"), QStringLiteral("7,8")};
  context.RunMemo = [&](TMemoDialog& dialog) {
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Tile List"));
    shown = dialog.Lines();
    dialog.SetLines(typed);
    // Returning the Yes code is what lets ManageTileList apply the typed lines. The No case at the
    // end keeps the list.
    return static_cast<int>(QMessageBox::Yes);
  };
  ManageTileList(context);
  // The memo shows the ident, a comment line the dialog inserts, and the ranges.
  EXPECT_EQ(shown, (QStringList{QStringLiteral("IGNLSTQZW"),
                                QStringLiteral("#this is a comment and the upper line is the ident"),
                                QStringLiteral("1,2,3")}));
  // The bad third line, 7,8, is reported and the whole edit is rejected. The list keeps 1,2,3 and
  // the maps are not refreshed.
  EXPECT_EQ(errors, QStringList{QStringLiteral("Error parsing at line 3.")});
  ASSERT_EQ(Tiles.UnwantedList().size(), 1u);
  EXPECT_EQ(Tiles.UnwantedList()[0].SX, 1);
  EXPECT_EQ(refreshes, 0);

  typed = {QStringLiteral("IGNLSTQZW"), QStringLiteral("4,5,6")};
  // Valid lines replace the list, refresh the maps once and empty the parent cache.
  ManageTileList(context);
  ASSERT_EQ(Tiles.UnwantedList().size(), 1u);
  EXPECT_EQ(Tiles.UnwantedList()[0].SX, 4);
  EXPECT_EQ(refreshes, 1);
  EXPECT_EQ(Tiles.ParentCacheCount(), 0u);

  // No means the list stays as it is.
  context.RunMemo = [](TMemoDialog& dialog) {
    dialog.SetLines({QStringLiteral("IGNLSTQZW")});
    return static_cast<int>(QMessageBox::No);
  };
  ManageTileList(context);
  EXPECT_EQ(Tiles.UnwantedList().size(), 1u);
}

}  // namespace

