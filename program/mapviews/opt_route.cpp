#include "mapviews/opt_route.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <atomic>
#include <cmath>

#include "core/call_queue.h"
#include "core/cthread.h"
#include "core/http_utils.h"
#include "core/main_messages.h"
#include "widgets/main_window.h"

namespace {

constexpr double kDegToRad = 0.017453292519943295769;
constexpr size_t kStretch = 64;  // segments grouped by colour at a time, at most
constexpr QRgb kOneColour = 0xff5aff00;  // RGB(90, 255, 0), the line in one colour
std::atomic<int> Running{0};

// Degrees to a nanodegree (under a millimetre): radians that came from
// whole degrees are written as those degrees.
double Degrees(double rad) { return std::round(rad / kDegToRad * 1e9) / 1e9; }

bool Differs(double a, double b) { return std::fabs(a - b) >= 5e-11; }

// The shortest decimal form, "." as separator whatever the locale.
QString Number(double value) { return QString::number(value, 'g', QLocale::FloatingPointShortest); }

// A segment from point End-1 to End, its colour and whether it ends at a
// sharp turn (or an end of the line) and so needs round caps.
struct TSegment {
  QRgb Colour;
  bool Round;
  uint32_t End;
};

// Whether the line turns by more than about 20 degrees at point v.
bool SharpAt(const std::vector<QPointF>& line, size_t v) {
  if (v == 0 || v + 1 >= line.size()) return true;
  const QPointF a = line[v] - line[v - 1], b = line[v + 1] - line[v];
  const double dot = QPointF::dotProduct(a, b), cosMin = 0.94;
  return dot <= 0 || dot * dot < cosMin * cosMin * QPointF::dotProduct(a, a) * QPointF::dotProduct(b, b);
}

// A colour rounded to steps the eye cannot tell apart.
QRgb Shade(QRgb colour) {
  const auto step = [](int v) { return std::min(255, (v + 4) / 8 * 8); };
  return qRgb(step(qRed(colour)), step(qGreen(colour)), step(qBlue(colour)));
}

// Leaves out the points of a run of one colour that lie within a tenth of a
// pixel of the straight line across the run: a long nearly straight stretch
// becomes one segment, which strokes far faster and looks the same.
void JoinStraightRuns(std::vector<QPointF>& line, std::vector<QRgb>& colours) {
  constexpr double kTolerance = 0.1;
  constexpr size_t kLongestRun = 32;  // bounds the checks per point
  const size_t n = line.size();
  size_t kept = 1, runStart = 1;  // runStart: the first point left out since the last kept one
  for (size_t k = 1; k < n; ++k) {
    bool skip = false;
    if (k + 1 < n && colours[k] == colours[k + 1] && k + 1 - runStart < kLongestRun) {
      const QPointF from = line[kept - 1], across = line[k + 1] - from;
      const double length2 = QPointF::dotProduct(across, across);
      skip = length2 > 0;
      for (size_t i = runStart; skip && i <= k; ++i) {
        const QPointF v = line[i] - from;
        const double along = QPointF::dotProduct(v, across), cross = v.x() * across.y() - v.y() * across.x();
        skip = along > 0 && along < length2 && cross * cross < kTolerance * kTolerance * length2;
      }
    }
    if (skip) continue;
    line[kept] = line[k];
    colours[kept] = colours[k];
    ++kept;
    runStart = k + 1;
  }
  line.resize(kept);
  colours.resize(kept);
}

// Draws segment k-1..k of the line in colours[k], 4 pixels wide.
void DrawSegments(QPainter& canvas, const std::vector<QPointF>& line, const std::vector<QRgb>& colours) {
  // Stroking every segment on its own is slow (each call sets up a pen and a
  // rasteriser); instead the segments of one colour go out in one call. Only
  // a stretch at a time is grouped, so a later part of the route that
  // crosses or doubles back over an earlier one is still drawn over it.
  // Square caps cover the joins of gently turning segments as round ones
  // would, at a fraction of the cost; sharp turns and the line's ends keep
  // round caps.
  const size_t n = line.size();
  QPen square(QColor(kOneColour), 4, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
  QPen round(QColor(kOneColour), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  std::vector<TSegment> segments;
  std::vector<QLineF> lines;
  canvas.save();
  canvas.setRenderHint(QPainter::Antialiasing, true);
  for (size_t first = 1, end = 1; first < n; first = end) {
    // A stretch whose segments all head within 45 degrees of its first one
    // cannot come back over itself: only neighbours meet, and their colours
    // hardly differ.
    const QPointF heading = line[first] - line[first - 1];
    for (end = first + 1; end < n && end - first < kStretch; ++end) {
      const QPointF b = line[end] - line[end - 1];
      const double dot = QPointF::dotProduct(heading, b);
      if (dot <= 0 || 2 * dot * dot < QPointF::dotProduct(heading, heading) * QPointF::dotProduct(b, b)) break;
    }
    segments.clear();
    for (size_t k = first; k < end; ++k)
      segments.push_back({colours[k], SharpAt(line, k - 1) || SharpAt(line, k), static_cast<uint32_t>(k)});
    std::stable_sort(segments.begin(), segments.end(), [](const TSegment& a, const TSegment& b) {
      return a.Colour != b.Colour ? a.Colour < b.Colour : a.Round < b.Round;
    });
    for (size_t i = 0; i < segments.size();) {
      size_t j = i;
      lines.clear();
      for (; j < segments.size() && segments[j].Colour == segments[i].Colour && segments[j].Round == segments[i].Round;
           ++j)
        lines.emplace_back(line[segments[j].End - 1], line[segments[j].End]);
      QPen& pen = segments[i].Round ? round : square;
      pen.setColor(QColor(segments[i].Colour));
      canvas.setPen(pen);
      canvas.drawLines(lines.data(), static_cast<int>(lines.size()));
      i = j;
    }
  }
  canvas.restore();
}

}  // namespace

// The route a job reports back to; cleared when the route is freed.
struct TOptRoute::TToken {
  TOptRoute* Route = nullptr;
};

TOptRoute::TOptRoute(const QString& server) : FServer(server), FToken(std::make_shared<TToken>()) {
  FToken->Route = this;
}

TOptRoute::~TOptRoute() { FToken->Route = nullptr; }

int TOptRoute::RunningJobs() noexcept { return Running.load(); }

TOptRoute::TFetch& TOptRoute::Fetch() {
  static TFetch fetch = [](const QString& url) -> std::optional<QByteArray> {
    QByteArray body;
    QBuffer buffer(&body);
    buffer.open(QIODevice::WriteOnly);
    if (!HttpGetToStream(url, buffer)) return std::nullopt;
    return body;
  };
  return fetch;
}

QString TOptRoute::PointText(double latDeg, double lonDeg) {
  // The number keeps its sign: 45.5 degrees south is "-45.5S".
  return Number(latDeg) + (latDeg >= 0 ? QLatin1Char('N') : QLatin1Char('S')) + Number(lonDeg) +
         (lonDeg >= 0 ? QLatin1Char('E') : QLatin1Char('W'));
}

QString TOptRoute::LegUrl(const QString& server, const TOptTurnPoint& from, const TOptTurnPoint& to) {
  QString base = server;
  if (!base.endsWith(QLatin1Char('/'))) base += QLatin1Char('/');
  return base + QStringLiteral("api/v1/path/?from=%1&to=%2")
                    .arg(PointText(Degrees(from.LatRad), Degrees(from.LonRad)),
                         PointText(Degrees(to.LatRad), Degrees(to.LonRad)));
}

std::vector<TOptPoint> TOptRoute::ParsePath(const QByteArray& reply) {
  const QJsonDocument doc = QJsonDocument::fromJson(reply);
  const QJsonObject root = doc.object();
  if (!doc.isObject() || root.value(QStringLiteral("status")).toString() != QLatin1String("success")) return {};
  const QJsonValue path = root.value(QStringLiteral("data")).toObject().value(QStringLiteral("path"));
  if (!path.isArray()) return {};
  std::vector<TOptPoint> points;
  bool any = false;
  for (const QJsonValue& item : path.toArray()) {
    TOptPoint p;
    const QJsonObject o = item.toObject();
    const QJsonObject point = o.value(QStringLiteral("point")).toObject();
    if (point.value(QStringLiteral("lat")).isDouble() && point.value(QStringLiteral("lon")).isDouble()) {
      p.Lat = static_cast<float>(point.value(QStringLiteral("lat")).toDouble() * kDegToRad);
      p.Lon = static_cast<float>(point.value(QStringLiteral("lon")).toDouble() * kDegToRad);
      p.CumCost = static_cast<float>(o.value(QStringLiteral("cum_cost")).toDouble());
      p.Direction = static_cast<float>(o.value(QStringLiteral("direction")).toDouble());
      p.Hits = static_cast<float>(o.value(QStringLiteral("hits")).toDouble());
      p.NormalizedCost = static_cast<float>(o.value(QStringLiteral("normalized_cost")).toDouble());
      any = true;
    }
    points.push_back(p);
  }
  if (!any) return {};
  return points;
}

QColor TOptRoute::HitsColor(float hits) {
  const double v = std::min(static_cast<double>(hits) / 200.0, 1.0);
  const int d = static_cast<int>(std::floor(v * 255));
  return d < 128 ? QColor(255, 2 * d, 0) : QColor(511 - 2 * d, 255, 0);
}

void TOptRoute::Clear() {
  FPoints.clear();
  FPaths.clear();
  FChanged.clear();
}

void TOptRoute::Calc(const std::vector<TOptTurnPoint>& points) {
  bool any = false;
  if (points.size() != FPoints.size()) {
    FPoints.assign(points.size(), TOptTurnPoint{std::nan(""), std::nan("")});
    FPaths.assign(points.empty() ? 0 : points.size() - 1, {});
    FChanged.assign(points.size(), true);
    any = true;
  }
  for (size_t i = 0; i < points.size(); ++i) {
    const bool moved = std::isnan(FPoints[i].LonRad) || Differs(FPoints[i].LonRad, points[i].LonRad) ||
                       Differs(FPoints[i].LatRad, points[i].LatRad);
    FChanged[i] = moved;
    any = any || moved;
  }
  if (!any || FBusy || points.size() < 2) return;
  FBusy = true;
  ++Running;
  TCThread* job = TCThread::CreateAnonymousThread(
      [points, flags = FChanged, paths = FPaths, server = FServer, fetch = Fetch(), token = FToken]() mutable {
        bool routed = false;
        for (size_t i = 1; i < points.size(); ++i) {
          if (!flags[i - 1] && !flags[i]) continue;
          const std::optional<QByteArray> reply = fetch(LegUrl(server, points[i - 1], points[i]));
          paths[i - 1] = reply ? ParsePath(*reply) : std::vector<TOptPoint>{};
          routed = routed || !paths[i - 1].empty();
        }
        // The result goes to the main thread through the program's call queue.
        if (TCallQueue* main = MainThreadCalls()) {
          main->Post([token, points, paths = std::move(paths), routed]() mutable {
            TOptRoute* route = token->Route;
            if (!route) return;
            route->FBusy = false;
            // Nothing routed: the old points stay, so the next paint asks
            // for the same legs again.
            if (!routed) return;
            route->FPoints = points;
            route->FPaths = std::move(paths);
            route->FChanged.assign(route->FPoints.size(), false);
            MainWindow().Post(UM_REFRESHMAPS);
            if (route->OnRouted) route->OnRouted();
          });
        }
        --Running;
      });
  job->start();
}

void TOptRoute::Draw(QPainter& canvas, bool smooth, bool coloured, double xOffset, double xScale, double yOffset,
                     double yScale) const {
  std::vector<QPointF> line;
  std::vector<QRgb> colours;
  for (const auto& path : FPaths)
    for (const TOptPoint& p : path) {
      line.emplace_back(std::round(xOffset + xScale * p.Lon), std::round(yOffset + yScale * p.Lat));
      colours.push_back(coloured ? HitsColor(p.Hits).rgb() : kOneColour);
    }
  size_t n = line.size();
  if (n < 2) return;
  // Lines too short to smooth are drawn as they are.
  if (smooth && n >= 4) {
    std::vector<QPointF> smoothed = line;
    for (size_t i = 1; i + 1 < n; ++i) smoothed[i] = (line[i - 1] + line[i] + line[i + 1]) / 3.0;
    line = std::move(smoothed);
  }
  if (smooth && coloured && n >= 20) {
    std::vector<QRgb> mixed = colours;
    const auto mean = [&colours](size_t first) {
      int r = 0, g = 0, b = 0;
      for (size_t k = first; k < first + 11; ++k) {
        r += qRed(colours[k]);
        g += qGreen(colours[k]);
        b += qBlue(colours[k]);
      }
      return qRgb(r / 11, g / 11, b / 11);
    };
    for (size_t i = 1; i + 1 < n; ++i) {
      if (i <= 9) mixed[i] = mean(i);                 // the mean of 11 reaching inward
      else if (i >= n - 10) mixed[i] = mean(i - 10);  // likewise from the far end
      else mixed[i] = mean(i - 5);
    }
    colours = std::move(mixed);
  }
  // Points closer than half the pen to the last one kept add nothing visible
  // to a 4-pixel line: they are left out (a dense leg has many per pixel).
  size_t kept = 1;
  for (size_t k = 1; k < n; ++k) {
    const QPointF d = line[k] - line[kept - 1];
    if (k + 1 < n && d.x() * d.x() + d.y() * d.y() < 4.0) continue;
    line[kept] = line[k];
    colours[kept] = colours[k];
    ++kept;
  }
  n = kept;
  line.resize(n);
  colours.resize(n);
  // Each segment takes its end point's colour, rounded so that many
  // segments share one.
  if (coloured)
    for (QRgb& c : colours) c = Shade(c);
  JoinStraightRuns(line, colours);
  DrawSegments(canvas, line, colours);
}
