// Plain geographic values of the library.
#pragma once

namespace cloud {

struct CLoLaPoint {
  double lo;  // longitude
  double la;  // latitude
};

struct CLoLaRect {
  CLoLaPoint lt;  // left-top corner
  CLoLaPoint rb;  // right-bottom corner
};

}  // namespace cloud
