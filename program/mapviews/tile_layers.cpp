/*
 * Wires the shared tile container into map painting. Each tile source gets one painter, registered
 * for its map layer by a scope that lives as long as the TTileLayers object. The hint thumbnail
 * callback is swapped in on construction and the previous one restored on destruction.
 * ManageTileList round-trips the container's unwanted-tile list through a memo dialog.
 * AddTileDeveloperItems adds menu actions that act on the container at the pointer's position.
 */
#include "mapviews/tile_layers.h"

#include <QAction>
#include <QBuffer>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>

#include "widgets/memo_dialog.h"

namespace {
// Null until SetProgramTiles is called; nothing in this file owns it.
TTileContainer* GTiles = nullptr;
// The hint's thumbnail covers 0.003 degrees of longitude.
constexpr double kThumbLonWidth = 5.235987755982989e-5;
}  // namespace

TTileContainer* ProgramTiles() noexcept { return GTiles; }
void SetProgramTiles(TTileContainer* container) noexcept { GTiles = container; }

void TTileLayerPainter::Paint(const TMapPaintContext& context) {
  if (!context.Canvas || !context.Transform) return;
  // Labels read over the base map and satellite pictures only with their halo.
  if (FSrc == tsLabels) FContainer.LabelsOverPictures = context.Layers && ((*context.Layers)[0] || (*context.Layers)[59]);
  // The labels flag lives on the shared container, so each labels paint sets it just before the
  // container paints.
  FContainer.Paint(*context.Canvas, context.Rect, *context.Transform, FSrc, FShade, true, context.Fast, false);
}

TTileLayers::TTileLayers(TTileContainer& container) {
  const std::array<std::pair<TMapLayer, TTileSource>, 5> layers = {{{mlBaseTiles, tsVectorMap},
                                                                     {mlSatelliteTiles, tsSatellite},
                                                                     {mlCustomTiles, tsCustom},
                                                                     {mlWeatherTiles, tsWeather},
                                                                     {mlLabelTiles, tsLabels}}};
  for (size_t i = 0; i < layers.size(); ++i) {
    // Only the vector-map source is painted with shading.
    FPainters[i] = std::make_unique<TTileLayerPainter>(container, layers[i].second, layers[i].second == tsVectorMap);
    // Each scope ties its painter to a map layer. The painter must outlive the scope, and the
    // destructor's order keeps it that way.
    FScopes[i] = std::make_unique<TMapPainterScope>(layers[i].first, FPainters[i].get());
  }
  // The previous thumbnail provider is kept so the destructor can restore it. The new one holds a
  // reference to container, so the container must outlive this object.
  FPreviousThumbnail = MapPainters().Thumbnail;
  MapPainters().Thumbnail = [&container](int widthPx, double latRad, double lonRad) {
    return container.GetThumbBmp(lonRad, latRad, kThumbLonWidth, widthPx, 96);
  };
}

// Restores the thumbnail first, then drops the scopes explicitly while the painters still exist.
TTileLayers::~TTileLayers() {
  MapPainters().Thumbnail = FPreviousThumbnail;
  for (auto& scope : FScopes) scope.reset();
}

void ManageTileList(TTileDeveloperContext& context) {
  TTileContainer& tiles = *context.Container;
  TMemoDialog dialog(context.Parent);
  dialog.setWindowTitle(QObject::tr("Tile List"));
  // The list arrives as UTF-8 text with CRLF line ends. A leading byte-order mark and the empty
  // piece after the final CRLF are dropped, so the editor shows only the entries.
  QStringList lines = QString::fromUtf8(tiles.SaveUnwantedListToBytes()).split(QStringLiteral("\r\n"));
  if (!lines.isEmpty() && lines.first().startsWith(QChar(0xFEFF))) lines.first().remove(0, 1);
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  dialog.SetLines(lines);
  // RunMemo, when set, replaces the modal exec; only a Yes result goes on to save.
  const int result = context.RunMemo ? context.RunMemo(dialog) : dialog.exec();
  if (result != QMessageBox::Yes) return;
  int errorLine = 0;
  // The edited lines are joined with CRLF again. On success the parent cache and the vector and
  // satellite caches are cleared, so the maps redraw under the new list.
  if (tiles.LoadUnwantedListFromBytes(dialog.Lines().join(QStringLiteral("\r\n")).toUtf8(), errorLine)) {
    tiles.ClearParentCache();
    tiles.ClearCache(tsVectorMap);
    tiles.ClearCache(tsSatellite);
    if (context.RefreshMaps) context.RefreshMaps();
  } else {
    // On a parse error the failing line number is reported, through ShowError when it is set.
    const QString message = QObject::tr("Error parsing at line %1.").arg(errorLine);
    if (context.ShowError) context.ShowError(message);
    else QMessageBox::critical(context.Parent, QString(), message);
  }
}

void AddTileDeveloperItems(QMenu& menu, bool verbose, std::shared_ptr<TTileDeveloperContext> context) {
  // Nothing is added without verbose mode or a container.
  if (!verbose || !context || !context->Container) return;
  const auto add = [&](const QString& name, const QString& caption, std::function<void(TTileDeveloperContext&)> act) {
    QAction* action = menu.addAction(caption);
    action->setObjectName(name);
    // Each action holds a copy of the shared context and reads it when triggered, so Lon and Lat
    // set after the menu was built are the ones used.
    QObject::connect(action, &QAction::triggered, &menu, [context, act] { act(*context); });
  };
  const auto thenRefresh = [](TTileDeveloperContext& c) {
    if (c.RefreshMaps) c.RefreshMaps();
  };
  menu.addSeparator();
  add(QStringLiteral("ItemAddSingleTile"), QObject::tr("Add Single Tile to List"), [thenRefresh](auto& c) {
    c.Container->Devel_AddSingle(c.Lon, c.Lat);
    thenRefresh(c);
  });
  add(QStringLiteral("ItemSetRangeStart"), QObject::tr("Set Tile as Range Start"), [thenRefresh](auto& c) {
    c.Container->Devel_SetRangeStart(c.Lon, c.Lat);
    thenRefresh(c);
  });
  add(QStringLiteral("ItemSetRangeEnd"), QObject::tr("Set Tile as Range End"), [thenRefresh](auto& c) {
    c.Container->Devel_SetRangeEnd(c.Lon, c.Lat);
    thenRefresh(c);
  });
  // Whether a range is marked is checked once, when the menu is built.
  if (context->Container->Devel_HasRange())
    add(QStringLiteral("ItemAddRange"), QObject::tr("Add Range of Tiles to List"), [thenRefresh](auto& c) {
      // The question starts at 0. Cancel or non-numeric text adds nothing; any integer, zero or
      // negative included, is passed to Devel_AddRange as typed.
      QString value = QStringLiteral("0");
      const QString caption = QObject::tr("Add Range of Tiles");
      const QString prompt = QObject::tr("How many zoom levels do you want to add recursively?");
      bool ok = false;
      if (c.AskText) {
        ok = c.AskText(caption, prompt, value);
      } else {
        value = QInputDialog::getText(c.Parent, caption, prompt, QLineEdit::Normal, value, &ok);
      }
      if (!ok) return;
      bool isNumber = false;
      const int levels = value.trimmed().toInt(&isNumber);
      if (!isNumber) return;
      c.Container->Devel_AddRange(levels);
      thenRefresh(c);
    });
  add(QStringLiteral("ItemManageList"), QObject::tr("Manage List"), [](auto& c) { ManageTileList(c); });
}
