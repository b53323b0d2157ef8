#include "shell/command_modules.h"

TCommandModules::TCommandModules(TMainForm& main)
    : File(std::make_unique<TFileCommands>(main)), WpTask(std::make_unique<TWpTaskCommands>(main)),
      Flights(std::make_unique<TFlightCommands>(main)), Maps(std::make_unique<TMapCommands>(main)),
      Replay(std::make_unique<TReplayCommands>(main)) {}

TCommandModules::~TCommandModules() = default;

QList<TCommandModule*> TCommandModules::All() const { return {File.get(), WpTask.get(), Flights.get(), Maps.get(), Replay.get()}; }
