// A weather container filled with small grids through the library's own
// entry lists: wind of level 3, PFD of the first type and the convection
// top over lon 0..20, lat 40..55 degrees, for the hour of 2024-05-01 10:00
// UTC, and the display settings that draw all three on tile 33/22/6.
#pragma once

#include <QDir>
#include <QString>
#include <cmath>
#include <functional>
#include <string>

#include "binding/weather.h"
#include "cloud/cloud.h"

namespace weather_grids {

inline constexpr double kNow = 45413.0 + 10.0 / 24;  // 2024-05-01 10:00 UTC
inline constexpr int kTileX = 33, kTileY = 22, kTileZoom = 6;

// A grid of the weather service's XML form (31 x 31 cells, column by column
// from the west, each from the north), each cell value(lonDeg, latDeg), as a
// line of an entry list; the list takes over the stream.
inline void AddXmlGrid(HostObj list, const char* entry, const char* unit,
                       const std::function<double(double, double)>& value) {
  std::string xml =
      "<WxGRID><BottomLeftLatitude>40</BottomLeftLatitude><BottomLeftLongitude>0</BottomLeftLongitude>"
      "<TopRightLatitude>55</TopRightLatitude><TopRightLongitude>20</TopRightLongitude>"
      "<FieldWidth>31</FieldWidth><FieldHeight>31</FieldHeight><data><unit>";
  xml += unit;
  xml += "</unit>";
  for (int c = 0; c < 31; ++c)
    for (int r = 0; r < 31; ++r) {
      xml += r == 0 && c == 0 ? "" : " ";
      xml += std::to_string(std::lround(value(c * 20.0 / 30, 55 - r * 15.0 / 30)));
    }
  xml += "</data></WxGRID>";
  HostObj stream = Host_new_CStreamMemory();
  Host_CStreamBase_SetContentPtr(stream, xml.data(), static_cast<int32_t>(xml.size()));
  Host_CStringList_AddWithObj(list, entry, stream);
}

// Opens a grid cache in folder and stores the grids (speed km/h and
// direction of the wind, PFD km, convection top m); the first failure's
// text, or empty.
inline QString FillContainer(TCWxContainer& wx, const QString& folder) {
  wx.SetNow(kNow, kNow);
  QString file = QDir(folder).filePath(QStringLiteral("WX.db"));
  if (!wx.LoadFromFile(file)) return QStringLiteral("cannot open ") + file;
  wx.ClearRegions();
  wx.AddRegion(0, 0, 55, 0, 40, 20);  // the grids' box (degrees)
  wx.SetItemsPerTile(8, 4, 0);
  HostObj streams = Host_new_CStringList();
  AddXmlGrid(streams, "9308_10.xml", "km/h", [](double lon, double lat) { return 10 + 6 * (lon - 5) + 3 * (lat - 45); });
  AddXmlGrid(streams, "9608_10.xml", "deg", [](double lon, double) { return 180 + 15 * (lon - 8); });
  AddXmlGrid(streams, "9040_10.xml", "km", [](double lon, double lat) { return 12 * (lon - 5) + 10 * (lat - 45); });
  AddXmlGrid(streams, "9007_10.xml", "m", [](double lon, double lat) { return 1200 + 150 * (lon - 5) + 100 * (lat - 45); });
  QString failure;
  for (const int field : {4, 5, 13, 12}) {
    char* errors = Host_NStr_Dup("");
    if (!Host_CWxContainer_SaveGridFromStreams(CObjPtrOf(&wx), streams, 0, 0, 1, field, kNow, &errors) &&
        failure.isEmpty())
      failure = QStringLiteral("field %1: %2").arg(field).arg(QString::fromUtf8(errors));
    Host_NStr_Free(errors);
  }
  Host_CWxContainer_ReleaseStreams(nullptr, streams);
  Host_delete_CStringList(streams);
  return failure;
}

// Wind barbs of level 3, the first PFD type at 60 % and convection labels.
inline void DrawAllThree(TCWxConfig& config) {
  config.SetProvider(0);
  config.SetWindType(3);
  config.SetPfdType(13);
  config.SetHeightType(12);
  config.SetTransparency(60);
  config.SetDrawPfd(true);
  config.SetDrawWind(true);
  config.SetDrawHeight(true);
}

}  // namespace weather_grids
