#include "planning/waypoint.h"

#include <QCoreApplication>
#include <cmath>

#include "core/text_utils.h"
#include "planning/task_point.h"
#include "planning/wp_container.h"
#include "planning/wp_text.h"

const char* const WpStyleNames[WpStyleCount] = {
    QT_TRANSLATE_NOOP("Waypoint", "Unknown"),
    QT_TRANSLATE_NOOP("Waypoint", "Waypoint"),
    QT_TRANSLATE_NOOP("Waypoint", "Airport with Grass Runway"),
    QT_TRANSLATE_NOOP("Waypoint", "Outlanding Place"),
    QT_TRANSLATE_NOOP("Waypoint", "Glider Site"),
    QT_TRANSLATE_NOOP("Waypoint", "Airport with Solid Runway"),
    QT_TRANSLATE_NOOP("Waypoint", "Mountain Pass"),
    QT_TRANSLATE_NOOP("Waypoint", "Mountain Top"),
    QT_TRANSLATE_NOOP("Waypoint", "Sender"),
    QT_TRANSLATE_NOOP("Waypoint", "VOR"),
    QT_TRANSLATE_NOOP("Waypoint", "NDB"),
    QT_TRANSLATE_NOOP("Waypoint", "Cooltower"),
    QT_TRANSLATE_NOOP("Waypoint", "Dam"),
    QT_TRANSLATE_NOOP("Waypoint", "Tunnel"),
    QT_TRANSLATE_NOOP("Waypoint", "Bridge"),
    QT_TRANSLATE_NOOP("Waypoint", "Powerplant"),
    QT_TRANSLATE_NOOP("Waypoint", "Castle"),
    QT_TRANSLATE_NOOP("Waypoint", "Road intersection"),
};

QString WpStyleName(int style) {
  if (style < 0 || style >= WpStyleCount) style = wsUnknown;
  return QCoreApplication::translate("Waypoint", WpStyleNames[style]);
}

void TWp::AssignPointData(const TWp& src) {
  Selected = src.Selected;
  Name = src.Name;
  Country = src.Country;
  Code = src.Code;
  Description = src.Description;
  Style = src.Style;
  Lat = src.Lat;
  Lon = src.Lon;
  Elev = src.Elev;
  RwDir = src.RwDir;
  RwLen = src.RwLen;
  RwWidth = src.RwWidth;
  Freq = src.Freq;
  UserData = src.UserData;
  Pics = src.Pics;
}

std::unique_ptr<TWp> TWp::DetachedCopy(const TWp& src) {
  auto wp = std::make_unique<TWp>();
  wp->AssignPointData(src);
  wp->TaskUseCount = src.TaskUseCount;
  wp->SelTaskUseCount = src.SelTaskUseCount;
  wp->DistFromHome = src.DistFromHome;
  wp->BearingFromHome = src.BearingFromHome;
  wp->Number = src.Number;
  wp->ExportedPics = src.ExportedPics;
  return wp;
}

bool TWp::Equals(const TWp* o) const noexcept {
  if (!o) return false;
  return Name == o->Name && Country == o->Country && Code == o->Code && Description == o->Description &&
         Style == o->Style && std::fabs(Lat - o->Lat) < 1e-6 && std::fabs(Lon - o->Lon) < 1e-6 &&
         Elev == o->Elev && RwDir == o->RwDir && RwLen == o->RwLen && RwWidth == o->RwWidth && Freq == o->Freq &&
         DistFromHome == o->DistFromHome && BearingFromHome == o->BearingFromHome && Number == o->Number &&
         UserData == o->UserData && Pics == o->Pics && ExportedPics == o->ExportedPics;
}

bool TWp::SamePosition(const TTaskPoint* p) const noexcept {
  return p && std::fabs(p->Lat - Lat) < 1e-6 && std::fabs(p->Lon - Lon) < 1e-6;
}

QString GetWpCode(const TWp& wp) { return wp.Code.isEmpty() ? AbbreviateText(wp.Name, 8) : wp.Code; }

QString GetWpFileName(const TWp& wp) {
  static const TFileFormat noLimits;
  const TFileFormat& f = wp.Owner ? wp.Owner->FileFormat : noLimits;
  QString s;
  if (f.UseCodeAsName) s = GetWpCode(wp);
  if (s.isEmpty()) s = wp.Name;
  if (f.MaxNameLength >= 0 && s.size() > f.MaxNameLength) s.truncate(f.MaxNameLength);
  if (f.UpperCaseOnly) s = s.toUpper();
  return s.trimmed();
}
