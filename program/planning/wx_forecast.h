// What the weather forecast of a waypoint file's tasks needs of the weather
// manager: task processors of the cloud library's weather container for the
// file's text, the weather configuration, and the weather log.
#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

#include "planning/wx_task_plan.h"

// One weather task processor: collects the points of the current task and plans it.
class IWxTaskProcessor {
 public:
  virtual ~IWxTaskProcessor() = default;
  // Appends a task point (name as UTF-8, position in radians).
  virtual void AddPointByLocation(const QByteArray& nameUtf8, double latRad, double lonRad) = 0;
  // Removes the points of the current task.
  virtual void Clear() = 0;
  // The plan of the current task for the plan hour, or nullptr with the reason in error.
  virtual std::unique_ptr<IWxTaskPlan> GetPlan(int planHour, bool useEllipsoid, QString& error,
                                               double declaredDistM) = 0;
};

// The weather manager's container with the weather configuration.
class IWxForecaster {
 public:
  virtual ~IWxForecaster() = default;
  // A processor for the waypoint and task text (UTF-8, may be empty) with the
  // given weather provider (0 or 1); nullptr when none can be made.
  virtual std::unique_ptr<IWxTaskProcessor> ProcessTasks(const QByteArray& fileText, int provider) = 0;
  // The hour for which plans are computed.
  virtual int PlanHour() const = 0;
  // The selected provider.
  virtual int Provider() const = 0;
  // One line into the weather log "wx.log".
  virtual void WriteLog(const QString& line) = 0;
};
