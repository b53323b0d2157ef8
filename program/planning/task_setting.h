// The options of a task: start gates, task time, how distances and missed
// zones count, multiple starts, start on entry, pilot-selected order and
// paraglider optimisation, with their text ("Key=Value" items joined by ",")
// and XML forms.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/unit_settings.h"
#include "planning/planning_settings.h"

class TXMLStream;

class TTaskSetting {
 public:
  // When set, the writer writes the five tolerance options even when they
  // equal the defaults.
  bool WriteAll = false;
  // Unknown items kept by the tolerant reader, in the order read.
  std::vector<std::pair<QString, QString>> Extra;

  int32_t NoStart = 0;       // s of day, start open (first gate); 0 none
  int32_t TaskTime = 0;      // s, minimum time of an assigned-area task; 0 none
  int32_t GateInterval = 0;  // min between start gates
  int32_t GateCount = 0;     // number of start gates
  bool StartOnEntry = false;
  bool MultiStart = false;
  bool RandomOrder = false;
  bool WpDis = true;    // distance over the waypoints (false: over the fixes, assigned areas)
  bool MinDis = true;   // uncompleted leg: distance still to the next zone
  bool Short = false;   // paraglider task: shortest route through the cylinders
  int32_t MaxPts = 10;  // pilot-selected tasks: most points
  int32_t BeforePts = 1;  // pilot-selected tasks: fixed points at the beginning
  int32_t AfterPts = 1;   // pilot-selected tasks: fixed points at the end
  float Bonus = 0.1f;     // pilot-selected tasks: bonus fraction
  float NearDis = 500;    // m, tolerance for a missed zone
  float NearAlt = 200;    // m, altitude tolerance for a missed zone
  float MinFinAlt = 0;    // m, minimum altitude of an uncompleted finish

  explicit TTaskSetting(const TTaskOptionDefaults& defaults = PlanningSettings().TaskDefaults) { Reset(false, defaults); }

  // Options to their creation values; the five tolerance options to the
  // defaults. shortTask sets Short and one start gate.
  void Reset(bool shortTask, const TTaskOptionDefaults& defaults = PlanningSettings().TaskDefaults);
  // Every option; not the extra items, not WriteAll.
  void Assign(const TTaskSetting& src) noexcept;
  // All options equal, the four singles within 5e-11; extra items not compared.
  bool IsEqual(const TTaskSetting& rhs) const noexcept;

  // Readers of the options text. LoadFromText compares keys exactly and
  // ignores unknown ones; LoadFromTextEx ignores case and keeps unknown items
  // in Extra. A value that does not parse leaves its option unchanged, except
  // GateInterval and GateCount: their EConvertError ends the reading (items
  // before it stay applied). A repeated unknown key raises EAppError.
  void LoadFromText(const QString& text, bool reset,
                    const TTaskOptionDefaults& defaults = PlanningSettings().TaskDefaults);
  void LoadFromTextEx(const QString& text, bool reset,
                      const TTaskOptionDefaults& defaults = PlanningSettings().TaskDefaults);

  // Items that differ from the creation values and the defaults; "" for defaults.
  QString GetText(const TTaskOptionDefaults& defaults = PlanningSettings().TaskDefaults,
                  const TUnitSettings& units = UnitSettings()) const;
  // With the five tolerance options always written.
  QString GetFullText(const TTaskOptionDefaults& defaults = PlanningSettings().TaskDefaults,
                      const TUnitSettings& units = UnitSettings()) const;
  // With the extra items.
  QString GetTextEx(const TTaskOptionDefaults& defaults = PlanningSettings().TaskDefaults,
                    const TUnitSettings& units = UnitSettings()) const;
  void AddToStrings(QStringList& strings, const QString& prefix) const;
  // The "options" element.
  void SaveToXMLStream(TXMLStream& strm) const;

  // 0 racing, 1 assigned areas, 2 pilot selected, 3 distance task, -1 other.
  int GetTaskKind() const noexcept;
  // The scoring service's name of the kind ("racing_task", ... "unknown").
  QString GetTaskTypeName() const;

 private:
  QString BuildText(bool writeAll, bool withExtra, const TTaskOptionDefaults& defaults,
                    const TUnitSettings& units) const;
  void Read(const QString& text, bool reset, bool extended, const TTaskOptionDefaults& defaults);
};
