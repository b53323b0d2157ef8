// Routes: the light, file-level form of a task stored in a waypoint file.
// A route refers to waypoints of its own file (slot 0 the takeoff, the last
// slot the landing, the task points between) and keeps per-slot zones, the
// options and a few cached texts. TRteContainer::GetTask and SetTask are the
// only ways between a route and a full TTask.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/geo_rect.h"
#include "core/units.h"
#include "planning/obs_zone.h"
#include "planning/task_context.h"
#include "planning/task_setting.h"
#include "planning/waypoint.h"
#include "planning/wx_task_plan.h"

class IWpTaskWin;
class TRteContainer;
class TTask;
class TWpContainer;

class TRte {
 public:
  TRteContainer* Owner = nullptr;
  QString StartsText;     // alternative starts as text, kept and written back
  TTaskSetting Options;
  float West = 0, North = 0, East = 0, South = 0;  // rad, box of the task with zone radii
  uint32_t Id = 0;        // running number given by TRteContainer::Add
  double OverlapRating = 0;
  std::unique_ptr<IWxTaskPlan> Plan;  // owned weather plan, may be nullptr
  QString Name;
  QString TypeText;       // cached kind of task
  QString DistanceText;   // cached distance text
  QString TaskId;         // the task's text identifier

  // A route of n empty slots.
  explicit TRte(TRteContainer* owner, int n);
  // Lowers the task use counts of its points.
  ~TRte();
  TRte(const TRte&) = delete;
  TRte& operator=(const TRte&) = delete;

  int Count() const noexcept { return static_cast<int>(FPoints.size()); }
  // Slots of the zones array; it keeps its length when Add removes empty points.
  int ZoneCount() const noexcept { return static_cast<int>(FZones.size()); }
  // nullptr outside the slots.
  TWp* GetPts(int i) const noexcept;
  // Moves the task use count from the old to the new waypoint.
  void PutPts(int i, TWp* wp);
  // nullptr: the default zone of the point's position.
  TObsZone* GetOz(int i) const noexcept;
  // Stores a copy of the zone in an inner slot; slot 0, the last slot and
  // nullptr only clear it. The caller keeps its zone.
  void PutOz(int i, const TObsZone* zone);
  // n empty slots and no zones; the old points lose their use count.
  void ResetPoints(int n);
  // Grows points and zones to n slots (never shrinks).
  void Grow(int n);

  bool Selected() const noexcept { return FSelected; }
  // Moves the selected-task use counts of the points with the flag.
  void SetSelected(bool selected);

  // Names of the task points joined by ", ".
  QString GetTurnpointNames() const;
  // The line; its text after the first "=" when it holds one before its end.
  void SetStartsText(const QString& line);
  TLoLaRect Bounds() const noexcept { return LoLaRect(West, North, East, South); }

  bool Equals(const TRte* other) const noexcept;
  // Storing the task would change nothing.
  bool EqualsTask(const TTask* task, const TUnitSettings& units = UnitSettings()) const;

  // The route's lines of the competition task text: task line, "OPTIONS,",
  // "OBSZONE=" lines, "POINT=" lines (withPoints, in the header's columns)
  // and "STARTS=".
  void WriteTaskLines(QStringList& lines, const TWpFields& fields, bool withPoints) const;
  // The task line of a waypoint file: name and one quoted name per slot.
  QString TaskLine() const;
  // The zone text of task point i: the route's own zone or the default zone
  // of the position.
  QString ZoneText(int taskPointIndex) const;

 private:
  friend class TRteContainer;
  // Drops the empty inner slots of the points; the zones keep their slots.
  void CompactPoints();

  bool FSelected = false;
  std::vector<TWp*> FPoints;  // not owned
  std::vector<std::unique_ptr<TObsZone>> FZones;
};

class TRteContainer {
 public:
  TRteContainer() = default;
  // Linked both ways with the waypoint container.
  explicit TRteContainer(TWpContainer* wps);
  ~TRteContainer();
  TRteContainer(const TRteContainer&) = delete;
  TRteContainer& operator=(const TRteContainer&) = delete;

  std::vector<IWpTaskWin*> Windows;  // windows to mark modified (not owned)
  TDateTime ModTime = 0;             // UTC of the last change

  // The program-wide route sort direction (-1, 0, 1); 1 at start.
  static int& SortDirection() noexcept;

  int Count() const noexcept { return static_cast<int>(FItems.size()); }
  TRte* GetRte(int i) const noexcept;
  TWpContainer* WpContainer() const noexcept { return FWpContainer; }
  // Empties the list, links the container (both ways).
  void SetWpContainer(TWpContainer* wps);

  // Drops the empty inner points, numbers and appends the route; its index.
  int Add(std::unique_ptr<TRte> rte);
  void Delete(int i);
  // Every route, last first; the running number starts again at 0.
  void Clear();
  void DeleteRoutesWithWp(const TWp* wp);
  // Empties every slot that holds the waypoint (before it is freed).
  void ForgetWp(const TWp* wp);
  bool ContainsEqual(const TRte* rte) const noexcept;
  // The route of another file with this file's waypoints (existing equal or
  // nearby ones, or new copies; the user may be asked); its index, or -1
  // when nothing new came of it.
  int AddCopy(const TRte& rte, bool& added);

  int SelectedCount() const noexcept;
  void SelectAll();
  void UnselectAll();
  // Routes whose box meets the box are selected (with their points), the others unselected.
  void SelectInRect(const TLoLaRect& box);
  void RateOverlap(const TLoLaRect& box);

  // The route at index as a task (names, or codes with byCode).
  void GetTask(int index, TTask* task, bool byCode, const TTaskContext& ctx = TTaskContext::Current());
  // Stores the task into the route at index; task points that name no
  // waypoint of the file become new waypoints ("_Point_<n>" unless keepNames).
  void SetTask(int index, TTask* task, bool keepNames, const TTaskContext& ctx = TTaskContext::Current());
  // Refreshes every route's cached texts and box; stops quietly at an error.
  void RefreshAll(const TTaskContext& ctx = TTaskContext::Current());

  // Kinds: 0 name, 1 distance, 2 takeoff name, 3 id, 4 overlap rating.
  void SortBy(int kind, int direction);
  void Sort();
  int SortKind() const noexcept { return FSortKind; }
  // Descending distance in the shared direction (the weather synchronisation's order).
  static int CompareDistanceDescending(const TRte& a, const TRte& b);

  // Marks the windows modified and stamps the time.
  void Changed();

 private:
  friend class TWpContainer;
  void Unlink() noexcept { FWpContainer = nullptr; }

  std::vector<std::unique_ptr<TRte>> FItems;
  TWpContainer* FWpContainer = nullptr;  // not owned
  uint32_t FNextId = 0;
  uint8_t FSortKind = 0;
};

// A route with the provider and start of its weather plan (home screen suggestions).
struct TRteInTime {
  TRte* Rte = nullptr;  // not owned
  int32_t Provider = 0;
  int32_t Start = 0;

  TRteInTime(TRte* rte, int32_t provider, int32_t start) noexcept : Rte(rte), Provider(provider), Start(start) {}
};
