/*
 * Holds the fixed table of usage events, grouped by category and action, and a process-wide
 * TMatomo that can report them. The constructor draws a random visitor id and flattens the table
 * into one list of actions and one list of events. TrackEvent by names looks the triple up there
 * and passes only known events to SendEvent, as "category/action" plus the name. Matomo() builds
 * the single instance on first use, seeded from the clock and random_device and given the primary
 * screen's size.
 */
#include "services/usage_events.h"

#include <QGuiApplication>
#include <QScreen>
#include <chrono>
#include <random>

#include "core/update_check.h"

namespace {

struct TEventGroup {
  const char* Category;
  const char* Action;
  std::vector<const char*> Names;
};

// A function-local static builds the table once, on the first call.
const std::vector<TEventGroup>& Groups() {
  static const std::vector<TEventGroup> groups = {
      {"overall", "user", {"glider", "paraglider", "hangglider", "other"}},
      {"overall", "version", {kOwnUpdateVersion}},
      {"overall",
       "map_open",
       {"layer_waypoints", "layer_airspace", "layer_vector_maps", "layer_raster_maps", "layer_satellite_pictures",
        "layer_meteo", "sky_sight", "top_meteo"}},
      {"dashboard",
       "open",
       {"open_file", "volantis_cloud", "ridgepost", "my_waypoints_and_tasks_dashboard", "latest_flight_or_file",
        "latest_waypoints_and_tasks"}},
      {"main_menu",
       "file",
       {"open_single_flight", "open_multiple_flights", "open_competition", "search", "volantis_mobile_wizard",
        "connection_wizard", "open_latest_flight_or_file", "exit"}},
      {"main_menu",
       "edit",
       {"go_to_location", "upload_to_cloud", "upload_to_xcontest", "upload_to_xcglobe", "upload_to_olc",
        "upload_to_dhvxc", "flight_properties", "task_declaration", "assign_task", "optimize_flight", "import_photos",
        "my_waypoints_and_tasks_menu", "add_task", "remove_task", "copy_task", "task_to_sd_card", "task_properties"}},
      {"main_menu",
       "view",
       {"show_hide_fai_area", "rotate_fai_area", "flight_view_route", "flight_view_3d", "flight_view_graph",
        "flight_view_statistics", "flight_view_instruments", "flight_view_parameters", "flight_view_photos",
        "flight_view_legend", "flight_view_airspace_violation", "flight_validate_igc_file", "planner_view_map",
        "planner_view_task_details", "planner_view_waypoint_details", "planner_view_waypoint_list",
        "planner_view_timetable", "other_view_item"}},
      {"main_menu", "tools", {"options", "other_tools_item"}},
      {"main_menu", "window", {"tile_vertically_or_horizontally", "open_desktop", "other_window_item"}},
      {"main_menu", "help", {"troubleshooting", "other_help_item"}},
  };
  return groups;
}

}  // namespace

TMatomo::TMatomo(uint64_t seed) {
  std::mt19937_64 generator(seed);
  // Each draw lies in 0..2147483646, so it fits in 8 hex digits.
  std::uniform_int_distribution<uint32_t> number(0, 2147483646u);
  const uint32_t first = number(generator), second = number(generator);
  // Both numbers are zero-padded to 8 hex digits and upper-cased, giving 16 characters; 255 and
  // 4096 give 000000FF00001000.
  FVisitorId = QStringLiteral("%1%2").arg(first, 8, 16, QLatin1Char('0')).arg(second, 8, 16, QLatin1Char('0')).toUpper();
  FCategories = {QStringLiteral("overall"), QStringLiteral("dashboard"), QStringLiteral("main_menu")};
  for (const TEventGroup& group : Groups()) {
    // FActions gets one entry per group and FEvents one per name, both in table order.
    FActions.push_back({QString::fromLatin1(group.Category), QString::fromLatin1(group.Action)});
    for (const char* name : group.Names)
      FEvents.push_back({QString::fromLatin1(group.Category), QString::fromLatin1(group.Action), QString::fromLatin1(name)});
  }
}

void TMatomo::SetResolution(int width, int height) {
  // A zero or negative size leaves the fragment empty, while 1920 by 1080 gives "&res=1920x1080".
  FResolution = width > 0 && height > 0 ? QStringLiteral("&res=%1x%2").arg(width).arg(height) : QString();
}

const TMatomoEvent* TMatomo::FindEvent(const QString& category, const QString& action, const QString& name) const {
  // A linear search over every event; the first exact match of all three strings wins.
  for (const TMatomoEvent& e : FEvents)
    if (e.Category == category && e.Action == action && e.Name == name) return &e;
  return nullptr;
}

void TMatomo::TrackEvent(const TMatomoEvent& event) { SendEvent(event.Category + u'/' + event.Action, event.Name); }

void TMatomo::TrackEvent(const QString& category, const QString& action, const QString& name) {
  // A triple not in the table is dropped without being reported.
  if (const TMatomoEvent* event = FindEvent(category, action, name)) TrackEvent(*event);
}

TMatomo& Matomo() {
  static TMatomo instance = [] {
    // The seed XORs the steady clock's tick count with one random_device draw.
    TMatomo m(static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
              std::random_device{}());
    // Without a primary screen the resolution stays empty.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
      m.SetResolution(screen->size().width(), screen->size().height());
    return m;
  }();
  return instance;
}
