// Histograms of a stretch of flight: time and two summed quantities per class
// of a sorting value (vertical speed, altitude, ground speed, wind by
// altitude), with thin tails folded into the outermost classes, drawn as a
// bar graph (wind: arrows) over a row of class labels and data rows.
#pragma once

#include <QRect>
#include <QString>
#include <cstdint>
#include <limits>
#include <vector>

#include "core/unit_settings.h"

class QPainter;

// The statistics options of the program's settings (SI units).
struct TStatisticsSettings {
  int StatMinHis = 1;               // percent of the total time a tail class needs to stand alone
  float HisVarWdt = 0.5f;           // m/s
  float HisVarMin = -1.0f;          // m/s
  float HisVarMax = 10.0f;          // m/s
  float HisSpeWdt = 5.5555553f;     // m/s (20 km/h)
  float HisSpeMin = 22.222221f;     // m/s (80 km/h)
  float HisSpeMax = 83.333336f;     // m/s (300 km/h)
  float HisAltWdt = 200.0f;         // m
  // Stored crosswise: HisAltMax is the lower limit of the altitude classes,
  // HisAltMin the upper one. Stored settings rely on it.
  float HisAltMin = 30000.0f;       // m
  float HisAltMax = 0.0f;           // m

  // The defaults of every value above.
  void SetStatisticsDefaults() noexcept { *this = TStatisticsSettings{}; }
};

// The program's instance (main thread).
TStatisticsSettings& StatisticsSettings() noexcept;

// One class of a histogram.
struct THistogramGroup {
  int32_t Val = 0;  // class index: sorting value / class width, rounded (ties to even)
  float t = 0;      // s of flight in the class
  float y1 = 0;
  float y2 = 0;
};

class THistogram {
 public:
  float FGroupWidth = 1;  // SI units of the sorting value
  int32_t FGroupMin = std::numeric_limits<int32_t>::max();  // lowest class standing alone
  int32_t FGroupMax = std::numeric_limits<int32_t>::min();  // highest class standing alone
  float FValK = 1;        // SI to display unit of the sorting value (labels only)
  int FMinPercent = 1;    // StatMinHis used by Finish
  double Y1min = 0, Y1max = 0, Y2min = 0, Y2max = 0, tmin = 0, tmax = 0;
  double tcum = 0;        // s, summed over the classes after Finish

  THistogram() = default;
  virtual ~THistogram() = default;
  THistogram(const THistogram&) = delete;
  THistogram& operator=(const THistogram&) = delete;

  // Class limits as class indexes, display factor, class width.
  void Initialize(int32_t minIndex, int32_t maxIndex, float k, float width) noexcept;
  // Adds to the class of val (a new class when there is none); returns its index in the list.
  int Add(float val, float t, float y1, float y2);
  void Clear() noexcept { FGroups.clear(); }
  void Delete(int index);
  // By class index, ascending.
  void Sort();
  // Folds thin and out-of-range tails into the outermost kept classes and
  // takes the ranges.
  void Finish();
  int Count() const noexcept { return static_cast<int>(FGroups.size()); }
  // nullptr outside the list.
  THistogramGroup* GetGroup(int index) noexcept;
  const THistogramGroup* GetGroup(int index) const noexcept;

  // One histogram block at x from y downward: title, graph, labels, data rows
  // and legend. A negative width means no limit and comes back as the width
  // needed (negative); a smaller positive width shrinks the columns.
  void Draw(QPainter& cnv, const QString& title, int& y, int& width, int x) const;
  // Up to three framed colour squares (red, blue, green) beside the legend rows.
  void DrawLegendColor(QPainter& cnv, const QRect& rect, int cnt) const;

  // Width of one class column.
  virtual int GetColumnWidth(QPainter& cnv) const;
  // The data rows under a class.
  virtual void DrawData(QPainter& cnv, const QRect& rect, float y1, float y2, float t) const {}
  virtual void DrawLegend(QPainter& cnv, const QRect& rect) const {}
  // The graph above the labels; advances y.
  virtual void DrawGraph(QPainter& cnv, int x, int& y, int cw) const;
  // Data rows under each class.
  virtual int DataRows() const noexcept { return 1; }

 protected:
  // "0.#" text of a label value.
  static QString LabelText(double v);
  std::vector<THistogramGroup> FGroups;
};

// Vertical speed classes; y1 height change (m).
class TVarHistogram final : public THistogram {
 public:
  void DrawData(QPainter& cnv, const QRect& rect, float y1, float y2, float t) const override;
  void DrawLegend(QPainter& cnv, const QRect& rect) const override;
};

// Altitude classes of circling; y1 vertical speed x seconds, the mean
// vertical speed after TStatistics::Calculate.
class TAltHistogram final : public THistogram {
 public:
  void DrawData(QPainter& cnv, const QRect& rect, float y1, float y2, float t) const override;
  void DrawLegend(QPainter& cnv, const QRect& rect) const override;
};

// Ground speed classes of straight flight; y1 distance (m), y2 height change (m).
class TSpeHistogram final : public THistogram {
 public:
  void DrawData(QPainter& cnv, const QRect& rect, float y1, float y2, float t) const override;
  void DrawLegend(QPainter& cnv, const QRect& rect) const override;
  int DataRows() const noexcept override { return 2; }
};

// Altitude classes of the wind; y1 and y2 the wind components x seconds.
class TWindHistogram final : public THistogram {
 public:
  int GetColumnWidth(QPainter& cnv) const override;
  void DrawData(QPainter& cnv, const QRect& rect, float y1, float y2, float t) const override;
  void DrawLegend(QPainter& cnv, const QRect& rect) const override;
  void DrawGraph(QPainter& cnv, int x, int& y, int cw) const override;
};
