#include "competition/cn_warnings.h"

void TCnWarnings::SetDefaults() noexcept {
  MinFinAlt = 0;
  MaxFinAlt = 10000;
  MaxStartAlt = 0;
  MaxAlt = 0;
  StartGsp = 0;
  MaxAltCorr = 50;
  AsViolate = true;
  FixRate = 10;
  HighEnl = 300;
  AltTimeout = 0;
  ValFailed = true;
}

void TCnWarnings::Assign(const TCnWarnings& s) noexcept {
  MinFinAlt = s.MinFinAlt;
  MaxFinAlt = s.MaxFinAlt;
  MaxStartAlt = s.MaxStartAlt;
  MaxAlt = s.MaxAlt;
  StartGsp = s.StartGsp;
  MaxAltCorr = s.MaxAltCorr;
  AsViolate = s.AsViolate;
  FixRate = s.FixRate;
  HighEnl = s.HighEnl;
  AltTimeout = s.AltTimeout;
  ValFailed = s.ValFailed;
}

bool TCnWarnings::Equals(const TCnWarnings& o) const noexcept {
  return MinFinAlt == o.MinFinAlt && MaxFinAlt == o.MaxFinAlt && MaxStartAlt == o.MaxStartAlt && MaxAlt == o.MaxAlt &&
         StartGsp == o.StartGsp && MaxAltCorr == o.MaxAltCorr && AsViolate == o.AsViolate && FixRate == o.FixRate &&
         HighEnl == o.HighEnl && AltTimeout == o.AltTimeout && ValFailed == o.ValFailed;
}
