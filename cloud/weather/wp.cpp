#include "weather/wp.h"

#include <cmath>

namespace cloud {

int32_t QzpStyle(int32_t style) noexcept { return style >= 1 && style <= 17 ? style : 0; }

CWp::~CWp() { DropPics(); }

void CWp::DropPics() noexcept {
  if (FPics) {
    FPics->Release();
    FPics = nullptr;
  }
}

void CWp::Clear() {
  CBasePoint::Clear();
  Country.Empty();
  Code.Empty();
  Description.Empty();
  Frequency.Empty();
  UserData.Empty();
  Style = 0;
  RunwayDirection = kGeoNoValue;
  RunwayLength = kGeoNoValue;
  RunwayWidth = kGeoNoValue;
  ReadMarker = -16384;
  DropPics();
}

void CWp::CopyFrom(INLabel* label) {
  CBasePoint::CopyFrom(label);
  auto* wp = dynamic_cast<CWp*>(label);
  if (!wp || wp == this) return;
  Country = wp->Country;
  Code = wp->Code;
  Description = wp->Description;
  Frequency = wp->Frequency;
  UserData = wp->UserData;
  Style = wp->Style;
  RunwayDirection = wp->RunwayDirection;
  RunwayLength = wp->RunwayLength;
  RunwayWidth = wp->RunwayWidth;
  ReadMarker = wp->ReadMarker;
  DropPics();
  if (wp->FPics) {
    CHeldRef<CStringList> pics(new CStringList(true));
    pics->Append(*wp->FPics);
    FPics = pics.Detach();
  }
}

bool CWp::IsEqual(const CWp& other) const noexcept {
  return std::fabs(Latitude - other.Latitude) <= 1e-8 && std::fabs(Longitude - other.Longitude) <= 1e-8 &&
         std::fabs(Elevation - other.Elevation) <= 1e-8;
}

void CWp::SetPics(const char* text) {
  DropPics();
  CHeldRef<CStringList> pics(new CStringList(true));
  pics->Split(text ? text : "");
  FPics = pics.Detach();
}

}  // namespace cloud
