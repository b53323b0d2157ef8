// The main window's command modules, one per menu area. The main window
// makes them before its menus and lets each add its part of the menu bar in
// order; they live as long as the window's frame.
#pragma once

#include <QList>
#include <memory>

#include "shell/airspace_commands.h"
#include "shell/contest_menu.h"
#include "shell/file_commands.h"
#include "shell/flight_commands.h"
#include "shell/map_commands.h"
#include "shell/replay_commands.h"
#include "shell/tools_commands.h"
#include "shell/weather_commands.h"
#include "shell/wp_task_commands.h"

class TMainForm;

struct TCommandModules {
  explicit TCommandModules(TMainForm& main);
  ~TCommandModules();
  // Every module, in the order of the menu bar.
  QList<TCommandModule*> All() const;

  // File and window: opening, saving, closing, arranging, printing, desktops, updates.
  std::unique_ptr<TFileCommands> File;
  // Waypoints and tasks: the waypoint files, their windows, editing, the wizard, Assign Task.
  std::unique_ptr<TWpTaskCommands> WpTask;
  // Flights and flight views: flight files, the Flight menu, pages and graphs, optimisation, polars.
  std::unique_ptr<TFlightCommands> Flights;
  // Maps and map data: vector, raster and tile maps, terrain cells, layers, zoom, go-to, mouse mode.
  std::unique_ptr<TMapCommands> Maps;
  // Replay and outputs: the Animate menu over the replay clock, the NMEA output.
  std::unique_ptr<TReplayCommands> Replay;
  // Airspace: the container with its layer, Tools > Airspace, opened airspace files.
  std::unique_ptr<TAirspaceCommands> Airspace;
  // Weather: the weather manager commands, the map corner texts and timetable, the forecast tiles.
  std::unique_ptr<TWeatherCommands> Weather;
  // Tools and help: Options, help, the problem report form, the developer commands.
  std::unique_ptr<TToolsCommands> Tools;
  // Contest and competition: the Contest menu and toolbar, the competition window's hooks.
  std::unique_ptr<TContestCommands> Contest;
};
