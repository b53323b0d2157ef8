// Contest rule sets and their results: one group per contest enabled in the
// settings, one result per kind of flight the contest scores. The
// optimisation thread fills the results (on copies of its own); this file
// holds the result objects, their scores, texts, drawing and task copy, and
// how a group picks its best or selected result.
//
// Positions are radians, distances metres, times seconds relative to the
// flight's time origin.
#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/distance.h"

class QPainter;
class TTask;
class TWpContainer;
struct TSettingValues;

// The contest options one run or one scoring reads: a snapshot of the
// settings object, taken on the main thread, never written back.
struct TContestSettings {
  std::vector<int> OptGroups = {0, 3, 1, 2, 4};  // TOptGroupType, in the user's order
  bool AltDifEnable = true;
  double OptAltDif = 1000.0;  // m
  double OlcFac1 = 1.0, OlcFac2 = 0.8, OlcFac3 = 0.6;
  double OlcTriFac = 1.2, OlcFaiFac = 1.4, OlcFreeFac = 1.0, OlcMinDis = 0.2;
  double Dmst2006FreeFac = 1.0, Dmst2006FaiFac = 1.2, Dmst2006DFaiFac = 1.3, Dmst2006DeclFac = 1.1;
  double DmstMinDis1 = 2000.0;  // m
  bool OptUserName = true;
  int DistFormula = dfWgs84;  // earth model of GetDistanceBearing

  static TContestSettings From(const TSettingValues& s);
};

// Result states.
enum TOptState : uint8_t { osNone = 0, osFound = 1, osNotFound = 3 };

// Result kinds; the values are the progress codes that announce them.
enum class TOptKind : int {
  Triangle = 0,  // the OLC-plus result's own triangle (never dispatched)
  OLCsix = -10,
  OLCplus = -16,
  OLCtriangle = -3,
  OLCtriangleFAI = -4,
  OLCfree = -5,
  DMSTfree = -8,
  DMSTtriangleFAI = -7,
  DMSTdeclared = -9,
  FaiGoal = -14,
  FaiOutAndReturn = -11,
  FaiFree = -12,
  FaiTriangle = -13,
  Sis = -15,
};

// One route point.
struct TOptPt {
  int32_t time = 0;      // s relative to the time origin
  double alt = 0;        // m
  double lon = 0;        // rad
  double lat = 0;        // rad
  float legDist = 0;     // m; before a free-route search the point's minimum distance
  float legCourse = 0;   // rad
  double legFactor = 0;  // weight of the leg ending here
  double share = 0;      // share of a triangle's distance (triangle turnpoints)
};
using TOptPts = std::vector<TOptPt>;

class TOptGroup;

// One contest result.
class TOpt {
 public:
  explicit TOpt(TOptKind kind, int points, double factor);
  virtual ~TOpt() = default;
  // A copy belongs to no group.
  TOpt(const TOpt& o)
      : Points(o.Points), ScoreFactor(o.ScoreFactor), State(o.State), Distance(o.Distance),
        StartTime(o.StartTime), EndTime(o.EndTime), FKind(o.FKind) {}
  TOpt& operator=(const TOpt&) = delete;

  TOptKind Kind() const noexcept { return FKind; }
  // A copy of the whole result (own fields and owned parts included), not in a group.
  virtual std::unique_ptr<TOpt> Clone() const = 0;
  // Copies route, state, distance, times and own fields from a result of the same kind.
  virtual void AssignData(const TOpt& src);

  virtual QString GetDescription(const TContestSettings& s) const { return {}; }
  virtual double GetScore(const TContestSettings& s) const { return 0; }
  virtual bool IsOnlineContest() const noexcept { return true; }
  // The route into the task (see the implementation for names and zones).
  void AssignToTask(TTask* task, const TContestSettings& s, const TWpContainer* wps = nullptr) const;
  // Draws at x0 + kx × lon, y0 + ky × lat.
  virtual void Draw(QPainter& cnv, double x0, double kx, double y0, double ky) const;
  // Default name, or the nearest waypoint within 20 km ("12.3km NE from X").
  QString PointName(int index, const QString& defaultName, const TContestSettings& s,
                    const TWpContainer* wps) const;

  TOptPts Points;
  double ScoreFactor = 100.0;
  uint8_t State = osNone;
  double Distance = 0;  // m
  int32_t StartTime = 0;
  int32_t EndTime = 0;
  TOptGroup* Group = nullptr;  // not owned

 protected:
  bool Found() const noexcept { return State == osFound; }
  void DrawPolyline(QPainter& cnv, double x0, double kx, double y0, double ky, uint32_t rgb, int width) const;
  void DrawTriangle(QPainter& cnv, double x0, double kx, double y0, double ky, uint32_t rgb) const;
  // Zones after the task copy (DMSt and FAI/SIS kinds set their own).
  virtual void AdjustZones(TTask& task) const {}

 private:
  TOptKind FKind;
};

// Generic helper for kinds without own fields.
template <class T>
class TOptCloneable : public TOpt {
 public:
  using TOpt::TOpt;
  std::unique_ptr<TOpt> Clone() const override { return std::make_unique<T>(static_cast<const T&>(*this)); }
};

class TOptTriangle : public TOptCloneable<TOptTriangle> {
 public:
  explicit TOptTriangle(TOptKind kind = TOptKind::Triangle) : TOptCloneable(kind, 5, 1.0) {}
  void Draw(QPainter& cnv, double x0, double kx, double y0, double ky) const override;
  std::unique_ptr<TOpt> Clone() const override { return std::make_unique<TOptTriangle>(*this); }
};

class TOptOLCsix : public TOptCloneable<TOptOLCsix> {
 public:
  explicit TOptOLCsix(const TContestSettings& s);
  QString GetDescription(const TContestSettings& s) const override;
  double GetScore(const TContestSettings& s) const override;
  void Draw(QPainter& cnv, double x0, double kx, double y0, double ky) const override;
};

class TOptOLCplus : public TOpt {
 public:
  TOptOLCplus();
  TOptOLCplus(const TOptOLCplus& o) : TOpt(o), Triangle(o.Triangle) {}
  std::unique_ptr<TOpt> Clone() const override { return std::make_unique<TOptOLCplus>(*this); }
  void AssignData(const TOpt& src) override;
  QString GetDescription(const TContestSettings& s) const override;
  double GetScore(const TContestSettings& s) const override;
  void Draw(QPainter& cnv, double x0, double kx, double y0, double ky) const override;

  TOptTriangle Triangle;
};

class TOptOLCtriangle : public TOptTriangle {
 public:
  TOptOLCtriangle() : TOptTriangle(TOptKind::OLCtriangle) {}
  std::unique_ptr<TOpt> Clone() const override { return std::make_unique<TOptOLCtriangle>(*this); }
  QString GetDescription(const TContestSettings& s) const override;
  double GetScore(const TContestSettings& s) const override;
};

class TOptOLCtriangleFAI : public TOptTriangle {
 public:
  TOptOLCtriangleFAI() : TOptTriangle(TOptKind::OLCtriangleFAI) {}
  std::unique_ptr<TOpt> Clone() const override { return std::make_unique<TOptOLCtriangleFAI>(*this); }
  QString GetDescription(const TContestSettings& s) const override;
  double GetScore(const TContestSettings& s) const override;
};

class TOptOLCfree : public TOptCloneable<TOptOLCfree> {
 public:
  TOptOLCfree() : TOptCloneable(TOptKind::OLCfree, 5, 1.0) {}
  QString GetDescription(const TContestSettings& s) const override;
  double GetScore(const TContestSettings& s) const override;
  void Draw(QPainter& cnv, double x0, double kx, double y0, double ky) const override;
};

// DMSt kinds: zones of 10 km sectors in the task copy.
class TOptDMST : public TOpt {
 public:
  using TOpt::TOpt;
  QString DmstQueryKind() const;

 protected:
  void AdjustZones(TTask& task) const override;
};

class TOptDMSTfree : public TOptDMST {
 public:
  TOptDMSTfree() : TOptDMST(TOptKind::DMSTfree, 5, 1.0) {}
  std::unique_ptr<TOpt> Clone() const override { return std::make_unique<TOptDMSTfree>(*this); }
  QString GetDescription(const TContestSettings& s) const override;
  double GetScore(const TContestSettings& s) const override;
  void Draw(QPainter& cnv, double x0, double kx, double y0, double ky) const override;
};

class TOptDMSTtriangleFAI : public TOptDMST {
 public:
  TOptDMSTtriangleFAI() : TOptDMST(TOptKind::DMSTtriangleFAI, 5, 1.0) {}
  std::unique_ptr<TOpt> Clone() const override { return std::make_unique<TOptDMSTtriangleFAI>(*this); }
  QString GetDescription(const TContestSettings& s) const override;
  double GetScore(const TContestSettings& s) const override;
  void Draw(QPainter& cnv, double x0, double kx, double y0, double ky) const override;
};

class TOptDMSTdeclared : public TOptDMST {
 public:
  TOptDMSTdeclared() : TOptDMST(TOptKind::DMSTdeclared, 0, -1.0) {}
  std::unique_ptr<TOpt> Clone() const override { return std::make_unique<TOptDMSTdeclared>(*this); }
  void AssignData(const TOpt& src) override;
  QString GetDescription(const TContestSettings& s) const override;
  double GetScore(const TContestSettings& s) const override;
  void Draw(QPainter& cnv, double x0, double kx, double y0, double ky) const override;

  bool FaiTriangle = false;
};

// FAI badge kinds: 500 m cylinders in the task copy, no score.
class TOptFai : public TOpt {
 public:
  using TOpt::TOpt;
  bool IsOnlineContest() const noexcept override { return false; }

 protected:
  void AdjustZones(TTask& task) const override;
};

class TOptFaiGoal : public TOptFai {
 public:
  TOptFaiGoal() : TOptFai(TOptKind::FaiGoal, 2, 0.0) {}
  std::unique_ptr<TOpt> Clone() const override { return std::make_unique<TOptFaiGoal>(*this); }
  QString GetDescription(const TContestSettings& s) const override;
  void Draw(QPainter& cnv, double x0, double kx, double y0, double ky) const override;
};

class TOptFaiOutAndReturn : public TOptFai {
 public:
  TOptFaiOutAndReturn() : TOptFai(TOptKind::FaiOutAndReturn, 3, 0.0) {}
  std::unique_ptr<TOpt> Clone() const override { return std::make_unique<TOptFaiOutAndReturn>(*this); }
  QString GetDescription(const TContestSettings& s) const override;
  void Draw(QPainter& cnv, double x0, double kx, double y0, double ky) const override;
};

class TOptFaiFree : public TOptFai {
 public:
  TOptFaiFree() : TOptFai(TOptKind::FaiFree, 5, 1.0) {}
  std::unique_ptr<TOpt> Clone() const override { return std::make_unique<TOptFaiFree>(*this); }
  QString GetDescription(const TContestSettings& s) const override;
  void Draw(QPainter& cnv, double x0, double kx, double y0, double ky) const override;
};

class TOptFaiTriangle : public TOptFai {
 public:
  TOptFaiTriangle() : TOptFai(TOptKind::FaiTriangle, 5, 1.0) {}
  std::unique_ptr<TOpt> Clone() const override { return std::make_unique<TOptFaiTriangle>(*this); }
  QString GetDescription(const TContestSettings& s) const override;
  void Draw(QPainter& cnv, double x0, double kx, double y0, double ky) const override;
};

class TOptSis : public TOpt {
 public:
  TOptSis() : TOpt(TOptKind::Sis, 7, 1.0) {}
  std::unique_ptr<TOpt> Clone() const override { return std::make_unique<TOptSis>(*this); }
  void AssignData(const TOpt& src) override;
  QString GetDescription(const TContestSettings& s) const override;
  double GetScore(const TContestSettings& s) const override;
  bool IsOnlineContest() const noexcept override { return false; }
  void Draw(QPainter& cnv, double x0, double kx, double y0, double ky) const override;

  TOptPts HullPoints;  // longitude and latitude only; closed (first point repeated)
  float HullPerimeter = 0;  // G, m
  float ClosingDist = 0;    // R, m
  float StartLon = 0, StartLat = 0, FinishLon = 0, FinishLat = 0;  // rad

 protected:
  void AdjustZones(TTask& task) const override;
};

// Group kinds (TOptGroupType of the settings).
enum class TOptGroupKind : int { OLCplus = 0, OLCHGPG = 1, DMST = 2, FAI = 3, SIS = 4 };

// One contest: its results (owned) and the user's choice among them.
class TOptGroup {
 public:
  explicit TOptGroup(TOptGroupKind kind, const TContestSettings& s);
  TOptGroup(const TOptGroup&) = delete;
  TOptGroup& operator=(const TOptGroup&) = delete;

  TOptGroupKind Kind() const noexcept { return FKind; }
  const QString& Name() const noexcept { return FName; }
  int Count() const noexcept { return static_cast<int>(FItems.size()); }
  TOpt* GetItem(int index) const noexcept;
  void Add(std::unique_ptr<TOpt> result);
  void Delete(int index);
  void Clear() noexcept { FItems.clear(); }
  // The chosen index, else the best-scoring result (0 when all score 0), -1 when empty.
  int GetSelectedIndex(const TContestSettings& s) const;
  // Taken only below the result count (-1 returns to the best result).
  void SetSelectedIndex(int index) noexcept;
  int RawSelectedIndex() const noexcept { return FSelected; }
  // The DMSt group's hidden OLC result (nullptr for other groups).
  TOptOLCsix* Hidden() const noexcept { return FHidden.get(); }
  // A copy with every result cloned (selection and name kept).
  std::unique_ptr<TOptGroup> Clone() const;

 private:
  TOptGroup(const TOptGroup& o, int);  // the deep copy of Clone

  TOptGroupKind FKind;
  int FSelected = -1;
  QString FName;
  std::vector<std::unique_ptr<TOpt>> FItems;
  std::unique_ptr<TOptOLCsix> FHidden;
};

// The groups of a flight.
class TOptList {
 public:
  TOptList() = default;
  TOptList(const TOptList&) = delete;
  TOptList& operator=(const TOptList&) = delete;

  int Count() const noexcept { return static_cast<int>(FGroups.size()); }
  TOptGroup* GetItem(int index) const noexcept;
  void Add(std::unique_ptr<TOptGroup> group);
  void Clear() noexcept { FGroups.clear(); }
  void Delete(int index);
  // nullptr when the selected group index is not below the group count.
  TOpt* GetSelected(const TContestSettings& s) const;
  // The group holding the result becomes the selected one; a result held by no group changes nothing.
  void Select(const TOpt* result) noexcept;
  int SelectedGroup() const noexcept { return FSelectedGroup; }
  std::unique_ptr<TOptList> Clone() const;
  // Every result (the OLC-plus triangles and hidden results not included).
  int ResultCount() const noexcept;

 private:
  std::vector<std::unique_ptr<TOptGroup>> FGroups;
  int FSelectedGroup = 0;
};

// A new list for the contest groups of the settings.
std::unique_ptr<TOptList> CreateOptList(const TContestSettings& s);

// "0.##"-style score text: at most `decimals` decimals, trailing zeros dropped.
QString FormatScore(double value, int decimals);
