#include "flights/flight_stats.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/atmosphere.h"
#include "core/display_numbers.h"
#include "core/large_text.h"
#include "core/rounding.h"
#include "core/units.h"
#include "flights/flight.h"

namespace {

constexpr float NoVal = -16384.0f;

bool Has(float v) noexcept { return v != NoVal; }

QString Tr(const char* text) { return QCoreApplication::translate("TStatistics", text); }

int32_t LimitIndex(float value, float width) noexcept {
  const int64_t r = RoundToInt64(static_cast<double>(value) / width);
  return static_cast<int32_t>(std::clamp<int64_t>(r, INT32_MIN, INT32_MAX));
}

enum TPhase { phNone, phCircling, phStraight };

TPhase PhaseOf(const TFix& f) noexcept {
  if (f.status.Contains(fsCircling)) return phCircling;
  if (f.status.Contains(fsStraight)) return phStraight;
  return phNone;
}

TFixMode FlagOf(TPhase p) noexcept { return p == phCircling ? fsCircling : p == phStraight ? fsStraight : fsNone; }

struct TRunning {
  int32_t time = 0;
  float gain = 0, loss = 0, integral = 0;
  int left = 0, right = 0;
};

void AddTo(TCirStat& row, const TRunning& r) noexcept {
  if (r.time > 0) ++row.Num;
  row.Time += r.time;
  row.AltGain += r.gain;
  row.AltLoss += r.loss;
  row.AVario += r.integral;
}

}  // namespace

TStatistics::TStatistics() : TStatistics(StatisticsSettings()) {}

TStatistics::TStatistics(TStatisticsSettings& settings) { Initialize(settings); }

void TStatistics::Initialize(TStatisticsSettings& s, const TUnitSettings& units) {
  if (s.HisVarWdt == 0 || s.HisSpeWdt == 0 || s.HisAltWdt == 0) s.SetStatisticsDefaults();
  HisVario.Initialize(LimitIndex(s.HisVarMin, s.HisVarWdt), LimitIndex(s.HisVarMax, s.HisVarWdt), units.UnitVal.w,
                      s.HisVarWdt);
  HisSpeed.Initialize(LimitIndex(s.HisSpeMin, s.HisSpeWdt), LimitIndex(s.HisSpeMax, s.HisSpeWdt), units.UnitVal.gsp,
                      s.HisSpeWdt);
  HisWind.Initialize(LimitIndex(s.HisAltMax, s.HisAltWdt), LimitIndex(s.HisAltMin, s.HisAltWdt), units.UnitVal.aa,
                     s.HisAltWdt);
  HisAlt.Initialize(LimitIndex(s.HisAltMax, s.HisAltWdt), LimitIndex(s.HisAltMin, s.HisAltWdt), units.UnitVal.aa,
                    s.HisAltWdt);
  for (THistogram* h : {static_cast<THistogram*>(&HisVario), static_cast<THistogram*>(&HisSpeed),
                        static_cast<THistogram*>(&HisWind), static_cast<THistogram*>(&HisAlt)})
    h->FMinPercent = s.StatMinHis;
}

void TStatistics::Progress(uint8_t percent, const QString& msg) {
  if (FOnProgress) FOnProgress(*this, percent, msg);
}

void TStatistics::Calculate(TFlight* flight, int start, int stop) {
  if (!flight) return;
  HisAlt.Clear();
  HisVario.Clear();
  HisSpeed.Clear();
  HisWind.Clear();
  Circling = {};
  Straight = {};
  FStart = start;
  FStop = stop;
  FStatMinCirc = flight->Settings().StatMinCirc;
  const TFlight& fl = *flight;
  const int n = fl.Count();
  if (n < 2) {
    Progress(0, QString());
    return;
  }
  const int first = std::max(fl.FindFixByTime(start) + 1, 1);
  const int last = std::min(fl.FindFixByTime(stop), n - 2);
  const QString msg = Tr("Statistics") + QStringLiteral(" ...");

  TPhase phase = PhaseOf(fl.Fix(first - 1));
  TRunning run;
  for (int k = first; k <= last + 1; ++k) {
    if (FOnProgress) {
      // A stretch of a single step has no span to divide by.
      const int span = last - first;
      const int pct = span > 0 ? (k - first) * 100 / span : 100;
      Progress(static_cast<uint8_t>(std::clamp(pct, 0, 255)), msg);
    }
    const TFix& f = fl.Fix(k);
    if (!f.status.Contains(FlagOf(phase)) || k == last + 1) {
      if (phase == phCircling) {
        const int row = run.right * 2 < run.left ? csLeft : run.left * 2 < run.right ? csRight : csMixed;
        AddTo(Circling[static_cast<size_t>(row)], run);
      } else if (phase == phStraight) {
        ++Straight.Num;
        AddTo(Circling[csTries], run);
      }
      run = {};
      phase = PhaseOf(f);
      if (k == last + 1) break;
    }
    const TFix& p = fl.Fix(k - 1);
    const int32_t dt = f.tsec - p.tsec;
    const float dh = f.aa - p.aa;

    if (Has(f.wx) && Has(f.wy))
      HisWind.Add(f.aa, static_cast<float>(dt), static_cast<float>(dt) * f.wx, static_cast<float>(dt) * f.wy);

    if (f.status.Contains(fsLeft) || f.status.Contains(fsRight)) {
      run.time += dt;
      if (f.status.Contains(fsLeft)) ++run.left;
      if (f.status.Contains(fsRight)) ++run.right;
      if (dh > 0)
        run.gain += dh;
      else
        run.loss += dh;
      run.integral += Has(f.w) ? static_cast<float>(dt) * f.w : dh;
    }

    if (f.status.Contains(fsCircling) && Has(f.w)) {
      HisVario.Add(f.w, static_cast<float>(dt), dh, 0);
      HisAlt.Add(f.aa, static_cast<float>(dt), static_cast<float>(dt) * f.w, 0);
    }

    if (f.status.Contains(fsStraight)) {
      if (Has(f.gsp) && Has(f.d)) HisSpeed.Add(f.gsp, static_cast<float>(dt), f.d, dh);
      TStrStat& s = Straight;
      s.Time += dt;
      double ias = TasToIas(f.aa, f.tas);
      if (IsNoValue(ias)) ias = f.gsp;
      const float dist = Has(f.d) ? f.d : 0.0f;
      // Without a polar the fixes carry no netto; it counts as none.
      const float net = Has(f.net) ? f.net : 0.0f;
      const float fdt = static_cast<float>(dt);
      const float iasDt = static_cast<float>(dt * ias);
      s.DisDone += dist;
      s.AIas += iasDt;
      if (dh > 0) {
        s.IasRise += iasDt;
        s.AltGain += dh;
        s.TimeRise += dt;
        s.DisRise += dist;
        s.GainVarNetto += fdt * net;
      } else {
        s.IasSink += iasDt;
        s.AltLoss += dh;
        s.TimeSink += dt;
        s.DisSink += dist;
        s.SinkVarNetto += fdt * net;
      }
      if (net > 0) {
        s.IasNetto += iasDt;
        s.AltNetto += dh;
        s.VarNetto += fdt * net;
        s.TimeNetto += dt;
        s.DisNetto += dist;
      }
    }
  }

  TCirStat& total = Circling[csTotal];
  for (int r = csLeft; r <= csMixed; ++r) {
    const TCirStat& c = Circling[static_cast<size_t>(r)];
    total.Num += c.Num;
    total.Time += c.Time;
    total.AltGain += c.AltGain;
    total.AltLoss += c.AltLoss;
    total.AVario += c.AVario;
  }
  for (TCirStat& c : Circling) {
    if (c.Time <= 0) continue;
    c.AVario /= static_cast<float>(c.Time);
    c.AClimb = (c.AltGain + c.AltLoss) / static_cast<float>(c.Time);
  }

  TStrStat& s = Straight;
  if (s.Time < 1) {
    s.TotalVarNetto = NoVal;
    s.AIas = -1;
    s.ASpeed = -1;
  } else {
    s.TotalVarNetto = (s.GainVarNetto + s.SinkVarNetto) / static_cast<float>(s.Time);
    s.AIas /= static_cast<float>(s.Time);
    s.ASpeed = s.DisDone / static_cast<float>(s.Time);
  }
  const auto mean = [](int32_t time, float& ias, float& netto) {
    if (time < 1) {
      ias = -1;
      netto = NoVal;
    } else {
      ias /= static_cast<float>(time);
      netto /= static_cast<float>(time);
    }
  };
  mean(s.TimeRise, s.IasRise, s.GainVarNetto);
  mean(s.TimeSink, s.IasSink, s.SinkVarNetto);
  mean(s.TimeNetto, s.IasNetto, s.VarNetto);
  const float dhTotal = s.AltGain + s.AltLoss;
  s.ARatio = dhTotal == 0 ? 9999.0f : -s.DisDone / dhTotal;

  if (total.Time > 0)
    for (int i = 0; i < HisAlt.Count(); ++i) {
      THistogramGroup* g = HisAlt.GetGroup(i);
      if (g->t != 0) g->y1 /= g->t;
    }

  HisAlt.Finish();
  HisVario.Finish();
  HisSpeed.Finish();
  HisWind.Finish();
  Progress(0, QString());
}

// --- Drawing ------------------------------------------------------------------------

namespace {

int TextWidth(QPainter& cnv, const QString& text) { return cnv.fontMetrics().horizontalAdvance(text); }

QString Missing() { return QStringLiteral("-"); }

QString TimeShare(int32_t seconds, double whole) {
  const double share = whole > 0 ? 100.0 * seconds / whole : 0.0;
  return SecToTimeStr(seconds, QStringLiteral("hh:nn:ss")) + FormatValue(QStringLiteral(" (%.0f%%)"), share);
}

QString Netto(float v) { return v == NoVal ? Missing() : FormatVario(QStringLiteral("%.1f"), true, v); }
QString Ias(float v) { return v > 0 ? FormatSpeed(QStringLiteral("%.0f"), true, v) : Missing(); }
QString Speed(float dist, int32_t time) {
  return time >= 1 ? FormatSpeed(QStringLiteral("%.0f"), true, dist / static_cast<float>(time)) : Missing();
}
QString Ratio(float dist, float dh) {
  return dh != 0 ? FormatValue(QStringLiteral("%.0f"), -dist / dh) : Missing();
}

}  // namespace

void TStatistics::DrawStat(QPainter& cnv, int x, int flags, int& y, int& width) const {
  const QString blanks = QStringLiteral("     ");
  const auto w = [&](const QString& t) { return TextWidth(cnv, blanks + t); };
  const QString sp = QStringLiteral(" ");
  int cols[10] = {
      w(Tr("Tries") + QStringLiteral("(<XXs)")),
      w(QStringLiteral("XX:XX:XX (XX%)")),
      w(Tr("Dis.Done")),
      w(Tr("Alt.Gain") + sp),
      w(Tr("Alt.Loss") + sp),
      std::max(w(Tr("Thermals") + sp), w(Tr("Avg.Gs") + sp)),
      // As shown: with the speed unit.
      std::max(w(Ias(std::max({Straight.AIas, Straight.IasRise, Straight.IasSink})) + sp), w(Tr("IAS") + sp)),
      w(Tr("Glides") + sp),
      w(Tr("Avg.Glide") + sp),
      w(Tr("Mean L/D") + sp),
  };
  int sum = 0;
  for (int c : cols) sum += c;
  if (width < 0) {
    width = -std::max(sum, -width);
  } else if (width > 0 && width < sum) {
    for (int& c : cols) c = c * width / sum;
  }
  const int h = cnv.fontMetrics().boundingRect(QStringLiteral("X")).height();
  const auto row = [&](const std::initializer_list<QString>& cells, bool bold) {
    cnv.save();
    if (bold) {
      QFont f = cnv.font();
      f.setBold(true);
      cnv.setFont(f);
    }
    int cx = x, i = 0;
    for (const QString& c : cells) {
      const int cw = cols[std::min(i, 9)];
      DrawLargeText(cnv, QRect(cx, y, std::max(cw, 1), h), (i == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignTop |
                                                         Qt::TextDontClip, ToDisplayNumber(c));
      cx += cw;
      ++i;
    }
    cnv.restore();
    y += h;
  };
  const double stretch = static_cast<double>(FStop) - FStart;
  const TCirStat& total = Circling[csTotal];

  if ((flags & dsCircling) && (total.Time > 0 || Circling[csTries].Time > 0)) {
    row({Tr("Circling") + QLatin1Char(':'), Tr("Time"), Tr("Vario"), Tr("Alt.Gain"), Tr("Alt.Loss"), Tr("Thermals")},
        true);
    const QString names[5] = {Tr("Total"), Tr("Left"), Tr("Right"), Tr("Mixed"),
                              Tr("Tries") + QStringLiteral(" (<") + QString::number(FStatMinCirc) + QStringLiteral("s)")};
    for (int r = 0; r < 5; ++r) {
      const TCirStat& c = Circling[static_cast<size_t>(r)];
      if (c.Time <= 0) continue;
      const double whole = r == csTotal || r == csTries ? stretch : total.Time;
      row({names[r], TimeShare(c.Time, whole), FormatVario(QStringLiteral("%.1f"), true, c.AClimb),
           FormatAltitude(QStringLiteral("%.0f"), true, false, c.AltGain),
           FormatAltitude(QStringLiteral("%.0f"), true, false, c.AltLoss), QString::number(c.Num)},
          false);
    }
    y += h;
  }

  const TStrStat& s = Straight;
  if ((flags & dsStraight) && s.Time > 0) {
    row({Tr("Straight") + QLatin1Char(':'), Tr("Time"), Tr("Dis.Done"), Tr("Alt.diff"), Tr("Netto"), Tr("Avg.Gs"),
         Tr("IAS"), Tr("Glides"), Tr("Avg.Glide"), Tr("Mean L/D")},
        true);
    const auto dist = [](float m) { return FormatDistance(QStringLiteral("%.1f"), true, m); };
    const auto alt = [](float m) { return FormatAltitude(QStringLiteral("%.0f"), true, false, m); };
    row({Tr("Total"), TimeShare(s.Time, stretch), dist(s.DisDone), alt(s.AltGain + s.AltLoss), Netto(s.TotalVarNetto),
         s.ASpeed >= 0 ? FormatSpeed(QStringLiteral("%.0f"), true, s.ASpeed) : Missing(), Ias(s.AIas),
         QString::number(s.Num), s.Num > 0 ? dist(s.DisDone / static_cast<float>(s.Num)) : Missing(),
         FormatGlideRatio(s.DisDone, s.AltGain + s.AltLoss)},
        false);
    row({Tr("Rising"), TimeShare(s.TimeRise, s.Time), dist(s.DisRise), alt(s.AltGain), Netto(s.GainVarNetto),
         Speed(s.DisRise, s.TimeRise), Ias(s.IasRise), QString(), QString(), Ratio(s.DisRise, s.AltGain)},
        false);
    row({Tr("Sinking"), TimeShare(s.TimeSink, s.Time), dist(s.DisSink), alt(s.AltLoss), Netto(s.SinkVarNetto),
         Speed(s.DisSink, s.TimeSink), Ias(s.IasSink), QString(), QString(), Ratio(s.DisSink, s.AltLoss)},
        false);
    row({Tr("Netto rising"), TimeShare(s.TimeNetto, s.Time), dist(s.DisNetto), alt(s.AltNetto), Netto(s.VarNetto),
         Speed(s.DisNetto, s.TimeNetto), Ias(s.IasNetto), QString(), QString(),
         FormatGlideRatio(s.DisNetto, s.AltNetto)},
        false);
  }

  if (flags & dsWind) HisWind.Draw(cnv, Tr("Wind"), y, width, x);
  if (flags & dsVario) HisVario.Draw(cnv, Tr("Vario"), y, width, x);
  if (flags & dsAltitude) HisAlt.Draw(cnv, Tr("Altitude"), y, width, x);
  if (flags & dsSpeed) HisSpeed.Draw(cnv, Tr("Speed"), y, width, x);
}
