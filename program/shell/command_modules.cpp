#include "shell/command_modules.h"

TCommandModules::TCommandModules(TMainForm& main)
    : File(std::make_unique<TFileCommands>(main)), WpTask(std::make_unique<TWpTaskCommands>(main)),
      Flights(std::make_unique<TFlightCommands>(main)), Maps(std::make_unique<TMapCommands>(main)),
      Replay(std::make_unique<TReplayCommands>(main)), Airspace(std::make_unique<TAirspaceCommands>(main)),
      Weather(std::make_unique<TWeatherCommands>(main)), Tools(std::make_unique<TToolsCommands>(main)),
      Contest(std::make_unique<TContestCommands>(main)) {}

TCommandModules::~TCommandModules() = default;

QList<TCommandModule*> TCommandModules::All() const { return {File.get(), WpTask.get(), Flights.get(), Maps.get(), Replay.get(), Airspace.get(), Weather.get(), Tools.get(), Contest.get()}; }
