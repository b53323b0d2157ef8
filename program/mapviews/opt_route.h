// Web routing of a task's legs: the path a glider would best fly along each
// leg, asked of a routing server one request per changed leg, and drawn over
// the task picture coloured by how often each point is used (hits).
//
// Threads: Calc starts at most one job at a time on a worker with its own
// copies of the points, flags and paths; the route's arrays change only on
// the main thread (Calc, Clear and the job's end), so drawing never meets a
// half-written path. A job whose route has been freed drops its result.
#pragma once

#include <QColor>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPainter;

// One point of a routed path, as the server sends it (0 when missing).
struct TOptPoint {
  float Lon = 0, Lat = 0;  // radians
  float CumCost = 0, Direction = 0, Hits = 0, NormalizedCost = 0;
};

// A turn point, radians.
struct TOptTurnPoint {
  double LonRad = 0, LatRad = 0;
};

class TOptRoute {
 public:
  // server: the routing server's base address.
  explicit TOptRoute(const QString& server);
  ~TOptRoute();
  TOptRoute(const TOptRoute&) = delete;
  TOptRoute& operator=(const TOptRoute&) = delete;

  // New turn points: when they differ from the stored ones and no job runs,
  // the legs that meet at a moved point are requested again.
  void Calc(const std::vector<TOptTurnPoint>& points);
  void Clear();
  // Draws the paths: screen x = round(xOffset + xScale * lon), y likewise.
  void Draw(QPainter& canvas, bool smooth, bool coloured, double xOffset, double xScale, double yOffset,
            double yScale) const;

  bool Busy() const noexcept { return FBusy; }
  const std::vector<std::vector<TOptPoint>>& Paths() const noexcept { return FPaths; }
  // Called on the main thread when a job brought new paths (the window repaints).
  std::function<void()> OnRouted;

  // --- Pieces, for tests and the benchmark
  // "45.5N15E": latitude then longitude in degrees, shortest form.
  static QString PointText(double latDeg, double lonDeg);
  // The request address of a leg.
  static QString LegUrl(const QString& server, const TOptTurnPoint& from, const TOptTurnPoint& to);
  // A server reply as a path; empty when it is not a successful one.
  static std::vector<TOptPoint> ParsePath(const QByteArray& reply);
  // The colour of a hits value: red through yellow to green.
  static QColor HitsColor(float hits);
  // Fetches an address (any thread); nullopt when it failed. Tests install
  // their own; the default is the program's HTTP GET with a 10 s time-out.
  using TFetch = std::function<std::optional<QByteArray>(const QString& url)>;
  static TFetch& Fetch();
  // Routing jobs that have not ended yet (all routes).
  static int RunningJobs() noexcept;

 private:
  struct TToken;
  QString FServer;
  std::vector<TOptTurnPoint> FPoints;
  std::vector<std::vector<TOptPoint>> FPaths;
  std::vector<bool> FChanged;
  bool FBusy = false;
  std::shared_ptr<TToken> FToken;
};
