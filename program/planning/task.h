// A task: ordered task points (start, turnpoints, finish) with their zones,
// takeoff and landing, alternative starts, options, identifiers, and what
// Recalc derives from them (roles, legs, timed section, zone directions,
// distance, kind of task and contest points). Zone tests and the shortest
// route read an explicit TTaskContext, never program-wide state.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "core/fix.h"
#include "core/geo_rect.h"
#include "core/number_utils.h"
#include "planning/stat_list.h"
#include "planning/task_context.h"
#include "planning/task_point.h"
#include "planning/task_setting.h"
#include "planning/tile_labels.h"
#include "planning/wx_task_plan.h"

class QIODevice;
class QImage;
class QPainter;
class QRect;
class TWpContainer;
class TXMLStream;
class TFlight;
struct TTaskEvalContext;
struct TZoneListItem;
class TZoneTable;
// How a task is drawn: colours are 0x00BBGGRR, widths pixels.
// A picture of the task kept with a competition day (its file name and
// content hash); the task only carries the list.
struct TTaskImage {
  TRecordHeader Header;
  QString FileName;
  QString Hash;  // empty: not made yet (not stored)
};

struct TTaskDrawStyle {
  uint32_t LegColor = 0x0000C0;     // scored route; task legs lightened by 70 %
  uint32_t ZoneColor = 0x800000;    // zone outlines
  uint32_t MarkerColor = 0x00FFFF;  // end of an uncompleted flight
  int LegWidth = 2;
  int ZoneWidth = 1;
  bool Antialias = true;            // high-quality drawing
};

// One combination of zone visits (declared with the evaluation).
using TZoneArray = std::vector<TZoneListItem*>;

class TTask {
 public:
  // Shape values: kinds of task.
  enum : uint8_t {
    shUnknown = 0, shStraight = 1, shBrokenLeg = 2, shOutAndReturn = 3, shPolygon = 4,
    shAssignedArea = 5, shRandomOrder = 6, shFaiTriangle = 8, shTriangle = 9,
  };

  bool StatsDirty = true;   // leg statistics of Result must be recomputed
  int32_t Id = 0;           // task number
  bool IsTriangle = false;  // counted as a triangle (five points: start on a leg)
  bool IsFAI = false;       // the triangle meets the FAI leg rule
  std::function<void()> OnChange;  // the owner's progress event during long evaluations
  TTaskPoint ClosingLeg;    // closing leg of a start-on-leg triangle
  TTaskPoint EndPoint;      // end of an uncompleted flight's scored distance
  double FlightDate = 0;    // day serial
  double DeclDate = 0;      // day serial
  QString TypeText;         // kind of task with the contest points
  uint8_t Shape = shUnknown;
  QString PlainTypeText;    // TypeText without the points
  float Points = -1;        // contest points, -1 none
  float TotDis = 0;         // m, task distance
  float TriDis = 0;         // m, triangle distance
  float AATMinDis = 0;      // m, shortest possible assigned-area distance
  float AATMaxDis = 0;      // m, longest possible assigned-area distance
  std::unique_ptr<TTaskPoint> Takeoff;
  std::unique_ptr<TTaskPoint> Landing;
  int32_t SSIndex = -1;     // first point of the timed section
  int32_t ESIndex = -1;     // last point of the timed section
  double EvalReserve[2] = {-16384, -16384};  // kept for the flight evaluation
  int32_t SSStartTime = -1;   // s of day
  int32_t SSFinishTime = -1;  // s of day
  double SSDistance = 0;      // m
  double SSSpeed = 0;         // m/s
  bool SSFinished = false;
  double OptDis = 0;          // m, optimised route over the timed section
  TTaskSetting Setting;
  TStartPoints Starts;
  int32_t LastZoneIndex = -1;
  QString SourceTag = QStringLiteral("NODATA");
  std::unique_ptr<TStatList> Result;  // scored route of the last evaluated flight
  QString StrId;
  QString Name;
  std::unique_ptr<IWxTaskPlan> Plan;  // owned weather plan
  std::vector<TTaskImage> Images;     // kept by Clear, not copied by Assign

  TTask() { Clear(); }
  TTask(const TTask&) = delete;
  TTask& operator=(const TTask&) = delete;

  // --- Points
  int Count() const noexcept { return static_cast<int>(FPoints.size()); }
  // nullptr outside 0..Count()-1.
  TTaskPoint* GetTaskPoint(int index) const noexcept;
  TTaskPoint* Point(int index) const noexcept { return GetTaskPoint(index); }
  // Replaces the point at index (nothing outside the list).
  void PutTaskPoint(int index, std::unique_ptr<TTaskPoint> point);
  // Appends as it is.
  void AddPoint(std::unique_ptr<TTaskPoint> point);
  // Appends with zone hand-over: the first point gets the default start zone,
  // the second the finish zone; later ones take the finish zone from the
  // last point, which gets the turnpoint zone.
  TTaskPoint* Add(std::unique_ptr<TTaskPoint> point, const TObsZoneScheme& scheme = PlanningSettings().DefScheme);
  TTaskPoint* AddNewPoint(const QString& name, double latRad, double lonRad,
                          const TObsZoneScheme& scheme = PlanningSettings().DefScheme);
  // Inserts with zone hand-over; an index outside 0..Count() is brought into it.
  TTaskPoint* InsertPoint(int index, std::unique_ptr<TTaskPoint> point,
                          const TObsZoneScheme& scheme = PlanningSettings().DefScheme);
  // Deleting the first or the last point hands its zone to its neighbour.
  void DeletePoint(int index);
  // Takes the point out without deleting it; nullptr outside the list.
  std::unique_ptr<TTaskPoint> RemovePoint(int index);

  // Points, takeoff, landing, result, start points and derived distances;
  // options reset. Identifiers, dates, texts and plan stay.
  void Clear();
  // Clear, then a copy of options, names, points, starts, declaration date
  // and plan, recalculated. Not copied: Id, FlightDate, takeoff, landing,
  // source tag, result.
  void Assign(const TTask* task, const TTaskContext& ctx);
  void ApplyDefaultZones(const TObsZoneScheme& scheme = PlanningSettings().DefScheme);
  bool HasUnknownZones() const noexcept;
  // Fresh statistics in every row of Result; StatsDirty set.
  void ResetStatistics();
  bool IsFinished() const noexcept;
  // Points of a polygon, areas of an assigned-area task, else -1.
  int GetShapePointCount() const noexcept;
  // "A - B - C" ("Start" first for multiple starts).
  QString GetRouteText() const;
  // "123.4km"; "---" for random order; "min/max (total)" for assigned areas.
  QString GetDistanceText(const TUnitSettings& units = UnitSettings()) const;
  // Same points, zones, options and starts; names with names, the two
  // tolerances with tolerance. Floating values compared exactly.
  bool IsEqual(const TTask* task, bool names, bool tolerance) const noexcept;
  // Rectangle around the points and their zone radii; nothing below 2 points.
  void GetBounds(double& south, double& north, double& east, double& west) const noexcept;
  void GetBoundsSingle(float& south, float& north, float& east, float& west) const noexcept;

  // --- Drawing (task_draw.cpp); pixel x = nx + kx * lon, y = ny + ky * lat.
  // Label of a point: "S." for the start, "F." for the finish, else "index.".
  QString PointLabel(int index) const;
  // The zone labels of the points to be labelled ("S. NAME"); points at one
  // place share the first one's label ("S./F. NAME"), the others get none.
  std::vector<QString> ZoneLabels(const std::vector<bool>& labelled) const;
  // The zones and legs, or with bResult and a scored route the zones reached,
  // the route flown and the end of an uncompleted flight; then the weather
  // plan's point numbers.
  void Draw(QPainter& canvas, const TTaskDrawStyle& style, bool bResult, double ny, double ky, double nx, double kx,
            const TTaskContext& ctx) const;
  // The statistics of the flight per leg from top down (leg < 0 all blocks,
  // 0 only the whole task, i only leg i); computed first when StatsDirty.
  // width comes back as -(|w|) - left after the task block.
  void DrawLegStatistics(TFlight& flight, QPainter& canvas, int& top, int& width, int left, int leg);
  // The five header lines of one block.
  void DrawLegHeader(QPainter& canvas, int startRow, int& top, int x, int valuesRow, int endRow) const;

  // --- Printed tables and map labels (task_tables.cpp). Option bits: 1 grid,
  // 2 filled header row, 4 code column, 8 latitude and longitude, 16 zone
  // descriptions, 32 smaller font after the name, 256 zone summaries.
  // Drawn from rect's top; afterwards its top lies below the drawing (plus
  // one row) and its right edge at the table's right edge. fontSize is in
  // device units; rowHeight comes back. wps finds the codes of the points.
  void DrawTaskTable(QPainter& canvas, QRect& rect, int innerWidth, int outerWidth, float fontSize, uint16_t options,
                     double& rowHeight, TWpContainer* wps = nullptr) const;
  // The weather plan the same way (the low byte of the options); localNow is
  // the weather's local date-time the plan hours count from (days).
  void DrawPlanTable(QPainter& canvas, QRect& rect, int innerWidth, int outerWidth, float fontSize, uint16_t options,
                     double& rowHeight, double localNow = 0) const;
  // Offers the task points to a label tile's cells; a closed task's last
  // point (on the first) is not offered again.
  void AddTileLabels(TLabelGrid& grid, const TLabelDecision& decide, void* owner,
                     std::vector<TTileLabel>& placed) const;

  // --- Recalculation
  void Recalc(const TTaskContext& ctx);
  // The steps of Recalc, in the order it runs them; each reads what the
  // steps before it wrote. Steps that walk legs do nothing below two points.
  // Kind, texts, distances and the triangle flags back to "nothing known".
  void ResetDerived();
  // Roles (start, turnpoints; the finish comes later), the timed-section
  // marks of a task that is not Short, and legs between the point centres.
  void SetRolesAndCentreLegs(const TTaskContext& ctx);
  // SSIndex and ESIndex from the first start and finish marks (later marks
  // become plain points); the defaults where none is set. Unsets every fixed
  // scoring position.
  void FindTimedSection() noexcept;
  // UseShortest := Short, except for a zone that holds its smaller
  // neighbour's centre (the next point's for the timed start, else the previous one's).
  void SetShortestRouteFlags(const TTaskContext& ctx);
  // The start-to-finish leg between the centres; the last point becomes the finish.
  void SetCentreClosingLegAndFinish(const TTaskContext& ctx);
  // IsAAT of every zone but the first and the last.
  void MarkAreas(bool areas) noexcept;
  // Legs between the leg positions (fixed scoring positions included),
  // TotDis, and the start-to-finish leg on them.
  void CalcLegsOnLegPositions(const TTaskContext& ctx);
  // OptDis between the fixed scoring positions of the timed section.
  void CalcOptDis(const TTaskContext& ctx);
  // Shape, TypeText, contest points, triangle values and the areas' marks.
  void ClassifyTask(const TTaskContext& ctx);
  // PlainTypeText, and the contest points appended to TypeText.
  void AppendPointsText(const TTaskContext& ctx);
  // Zone styles for the point's place and a12 from the legs.
  void CalcZoneDirections(const TTaskContext& ctx);
  // Direction into the angle between the legs at point index (CrsIn for
  // the first and the last point, 0 outside the list).
  double Bisector(int index) const noexcept;

  // --- Zone tests and geometric queries
  // Signed distance (m) of the position from the point: positive inside the
  // zone, negative outside. Line zones count as their sector values. Beyond
  // the zone's largest radius the (negative) distance is a quick estimate,
  // within 1 %; nearer it is the earth model's distance.
  float InZone(const TTaskPoint& point, double lat, double lon, const TTaskContext& ctx) const noexcept;
  bool IsInZone(const TTaskPoint& point, double lat, double lon, const TTaskContext& ctx) const noexcept {
    return InZone(point, lat, lon, ctx) > 0;
  }
  // InZone of the fix, negated above the zone's MaxAlt (excess set then).
  float InZoneMaxAlt(const TFix& fix, const TTaskPoint& point, float& excess, const TTaskContext& ctx) const noexcept;
  // Fraction (0..1) along a -> b where it crosses the point's line zone from
  // the zone's side; -1 when it does not, -fraction when beside the line or
  // above MaxAlt (excess set then).
  float LineCrossing(const TFix& a, const TFix& b, float& excess, const TTaskPoint& point,
                     const TTaskContext& ctx) const noexcept;
  // Distance (m) of the position from the zone edge, and the nearest edge
  // point when asked; 2^31 and nearest untouched when no edge applies. With
  // WpDis and not zone: the distance to the point itself.
  float DistanceToZone(const TTaskPoint& point, bool zone, TLoLaPoint* nearest, double lat, double lon,
                       const TTaskContext& ctx) const noexcept;
  // Fractions of the segment where it crosses the zone outline (at most
  // fractions.size()); false for an unset coordinate.
  bool ZoneOutlineCrossings(const TTaskPoint& point, std::span<double> fractions, int& count, double lat1,
                            double lon1, double lat2, double lon2, const TTaskContext& ctx) const noexcept;
  // Index of the nearest point within limitM (a later point wins a tie), -1 none.
  int NearestPoint(double limitM, double lat, double lon, const TTaskContext& ctx) const noexcept;
  // Index of the leg (by its end point) the position projects onto with the
  // smallest offset below limitM, -1 none.
  int NearestLeg(double limitM, double lat, double lon, const TTaskContext& ctx) const noexcept;

  // --- Shortest route and assigned-area distances
  // One pass placing every fixed scoring position on or in its zone.
  void CalcShortestRoute(const TTaskContext& ctx);
  // Where the line prev -> next crosses the zone; true when it moved the
  // point (position and distance from prev returned).
  bool GetRouteCrossing(const TTaskPoint& point, bool isStart, double prevLat, double prevLon, double nextLat,
                        double nextLon, double& lat, double& lon, double& distM, const TTaskContext& ctx) const;
  // Nearest zone boundary point to the position; false when there is none.
  bool GetNearestZonePoint(const TTaskPoint& point, double lat, double lon, double& nearestLat, float& distM,
                           double& nearestLon, const TTaskContext& ctx) const noexcept;
  // AATMinDis and AATMaxDis through the candidate points of every area.
  void CalcAreaDistances(const TTaskContext& ctx);

  // --- Exchange forms: IGC declaration lines, the task XML element, the
  // handheld transfer file and the QR-code JSON
  // Appends the declaration (header, takeoff, points, landing with cPrefix)
  // and the zone, option and alternative start lines (with lPrefix).
  // multiLine: the options without the always-written tolerances.
  void SaveToIGCStrings(QStringList& list, bool multiLine, const QString& cPrefix, const QString& lPrefix,
                        const TUnitSettings& units = UnitSettings()) const;
  // Applies one task line (without L-record prefix) written by source ("" the
  // file's C records). Call Recalc after the last line.
  void ReadIGCLine(const QString& line, const QString& source);
  // Prefix, declaration date and time, flight date, task number and turnpoint count.
  QString GetIGCHeaderLine(const QString& prefix) const;
  // "DDMMmmmN" "DDDMMmmmE" and the name; position 0, 0 and no name for nullptr.
  static QString GetIGCPointLine(const TTaskPoint* point);
  // The "task" element.
  void SaveToXMLStream(TXMLStream& strm, const TUnitSettings& units = UnitSettings()) const;
  // The whole handheld transfer file (UTF-8 with byte-order mark, CR LF).
  bool SaveToTransferXML(QIODevice& stream, const TUnitSettings& units = UnitSettings()) const;
  // The compact JSON of the QR code; timeOffsetSec turns the start time into UTC.
  QString GetQRJson(int timeOffsetSec = 0) const;
  // The QR code of GetQRJson stretched over the whole picture (a null picture stays null).
  void PaintQRCode(QImage& bitmap, int timeOffsetSec = 0) const;

  // --- Flight evaluation: the route a flight flew over the task (Result,
  // the flight's start times and, with fillFixes, every fix's dot and sot).
  // Nothing for a null flight. The context's IgnoreFixedPositions is
  // switched while it runs and comes back as it was.
  void EvaluateFlight(TFlight* flight, bool fillFixes, TTaskEvalContext& ctx);
  // Route search over a fix range; replaces Result only with a better route.
  void FindRoute(TFlight* flight, int firstFix, int lastFix, TTaskEvalContext& ctx);
  // The visits of point p's zone over fixes firstFix..lastFix (both within
  // the flight), near misses included when the task has tolerances; appended
  // to the table's visits in fix order.
  void CollectVisits(const TFlight& flight, int p, int firstFix, int lastFix, TZoneTable& table,
                     const TTaskEvalContext& ctx) const;
  // The fix, interpolated to the zone boundary of a start or finish point
  // when the settings ask for it.
  void GetZoneFix(TFlight* flight, int fixIndex, TFix& fix, int pointIndex, const TTaskEvalContext& ctx) const;
  // Scorers of one combination of visits (racing and distance tasks, assigned
  // areas and free tasks, pilot-selected tasks); replace Result when better.
  void ScoreWaypointRoute(TFlight* flight, const TZoneArray& combination, TTaskEvalContext& ctx);
  void ScoreFreeRoute(TFlight* flight, const TZoneArray& combination, int lastRow, TTaskEvalContext& ctx);
  void ScoreSequence(TFlight* flight, const TZoneArray& sequence, TTaskEvalContext& ctx);
  // A timed section shorter than the task, and start gates.
  void EvaluateSpeedSection(TFlight* flight, TTaskEvalContext& ctx);
  // Leading coefficient of the evaluated flight (0 for a null flight); perFix
  // (remaining km per fix) is filled when its size is the fix count; endTime
  // (s of day) -16384 for none.
  double GetLeadingCoefficient(TFlight* flight, std::span<double> perFix, double endTime,
                               const TTaskContext& ctx) const;
  // m, between the fixed scoring positions of the timed section.
  double GetSpeedSectionLength(const TTaskContext& ctx) const;
  static double GetTimeoutValue(double) noexcept { return -1; }
  // The flight's soaring end; -1 for a null flight.
  int LandingFixIndex(TFlight* flight) const;
  // "Photo Landing" when the times differ by 60 s or more, else "Outlanding".
  static QString LandingText(int timeSec, int landingTimeSec);

 private:
  // The flight's start-time list from the first visits of the rows.
  void FillStartTimes(TFlight* flight, const TZoneTable& table, const TTaskEvalContext& ctx) const;
  // Scores every row of the combinations by the kind of task.
  void ScoreRows(TFlight* flight, TZoneTable& table, TTaskEvalContext& ctx);
  // Places EndPoint at the fix where an uncompleted flight's scored distance
  // ends and appends its row (fixIndex is the row's index, dis its distance).
  void AddEndRow(const TFlight& flight, const TFix& fix, int fixIndex, float dis);
  float ZoneDistance(const TTaskPoint& point, bool zone, TLoLaPoint* nearest, bool* found, double lat, double lon,
                     const TTaskContext& ctx) const noexcept;
  float ContestPoints(int kind, double scoredDistM, const TTaskContext& ctx) const noexcept;
  void ClassifyTriangle(double closingDistM, double closingCrs, double triDistM, const TTaskContext& ctx);

  std::vector<std::unique_ptr<TTaskPoint>> FPoints;
};
