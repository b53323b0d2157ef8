// Which toolbars and panels of the main window show: each has a state byte,
// bit 0 when the active child needs it (its context), bit 1 when the user
// wants it; it shows exactly when both are set. The wanted bits of nine of
// them are kept between runs in the settings group "Toolbars".
#pragma once

#include <QString>
#include <array>
#include <cstdint>

class QSettings;

enum TBarItem : int {
  tbStandard,
  tbAnimate,
  tbFlight,
  tbWaypoint,
  tbTask,
  tbPreview,
  tbTaskEdit,
  tbTaskInfo,
  tbContest,
  tbOptimization,
  kBarItemCount
};

// The active child as the toolbars see it.
enum class TChildKind { None, Map, Flight, WpTask, Contest };

struct TBarContext {
  TChildKind Kind = TChildKind::None;
  bool PreviewOpen = false;
  // The active map window edits a task, and shows its task editor.
  bool EditingTask = false;
  bool TaskEditorShown = false;
};

class TToolbarStates {
 public:
  static constexpr uint8_t kContext = 1, kWanted = 2;

  TToolbarStates();

  // The caption of an item ("Standard", "Task Edit", ...).
  static QString Caption(TBarItem item);
  // The stored value's name; empty for the Optimization panel (never stored).
  static QString ValueName(TBarItem item);

  // Reads the nine wanted bits from the store's group "Toolbars". A value
  // that is missing or not a 0/1 number makes all nine wanted. The
  // Optimization panel starts unwanted at every start.
  void Load(QSettings& store);
  void Save(QSettings& store) const;

  // Clears every context bit and sets those the active child needs.
  void SetContext(const TBarContext& context);

  bool Wanted(TBarItem item) const noexcept { return FState[item] & kWanted; }
  bool HasContext(TBarItem item) const noexcept { return FState[item] & kContext; }
  void SetWanted(TBarItem item, bool wanted) noexcept;
  // Shown: both bits set. The Waypoint toolbar and the Task Info panel stay hidden.
  bool Visible(TBarItem item) const noexcept;
  uint8_t State(TBarItem item) const noexcept { return FState[item]; }

 private:
  std::array<uint8_t, kBarItemCount> FState{};
};
