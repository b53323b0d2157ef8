// Progress reports that end in the main window's status bar: the decoding of
// the weather progress message and the panels it writes.
#pragma once

#include <QString>
#include <cstdint>

class QLabel;
class QProgressBar;
class QStatusBar;

// UM_WEATHERPROGRESS: WParam packs percent (bits 0-7), area (8-15), day
// (16-23), step index (24-27) and step count (28-31); LParam is the quarter
// code L (the status bar is written only for L > 0).
struct TWeatherProgress {
  int Percent = 0, Area = 0, Day = 0, StepIndex = 0, StepCount = 1;
  int Quarter = 0;  // L
  int Overall = 0;  // 0..100 over all steps
};
// A step count of 0 is malformed; it is read as 1.
TWeatherProgress DecodeWeatherProgress(intptr_t wParam, intptr_t lParam) noexcept;
// The packed WParam of a report (producers and tests).
intptr_t EncodeWeatherProgress(int percent, int area, int day, int stepIndex, int stepCount) noexcept;
// The wind and pfd progress value: -6 failed (-1), -5 done (100), -4..-1
// quarters, otherwise the percent.
int WindProgressValue(int percent, intptr_t lParam) noexcept;

// Status-bar panels 1 to 6 of the main window: 1, 2 and 4 texts, 3 a gauge,
// 5 and 6 a text with a gauge.
class TStatusPanels {
 public:
  explicit TStatusPanels(QStatusBar* bar);
  void SetText(int panel, const QString& text);
  QString Text(int panel) const;
  // Only panels 3, 5 and 6 have one; other panels are ignored.
  void SetGauge(int panel, int value);
  int Gauge(int panel) const;

 private:
  QLabel* FText[7] = {};
  QProgressBar* FGauge[7] = {};
};
