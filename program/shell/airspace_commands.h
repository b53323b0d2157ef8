// The airspace: the program's airspace container with its map layer (a
// module of the registry), Tools > Airspace, and airspace files opened by
// the user, which the airspace dialog offers once the opening is done.
#pragma once

#include <QString>
#include <memory>

#include "core/file_opener.h"
#include "shell/command_module.h"
#include "shell/shell_environment.h"

class TAirspaceContainer;
class TAirspaceDialog;
class TAirspaceLayer;
class TMapPainterScope;

class TAirspaceCommands final : public TCommandModule {
  Q_OBJECT
 public:
  explicit TAirspaceCommands(TMainForm& main);
  ~TAirspaceCommands() override;

  // Tools > Airspace.
  void AddAirspaceCommands(QMenu* tools);
  // The global container and its layer: made in step "Airspaces", loaded by "Airspace load".
  TShellModule AirspaceModule();
  // The program's airspace; null before start-up made it.
  TAirspaceContainer* Container() const noexcept { return FAirspace.get(); }

  // The airspace dialog over the active airspace.
  void AirspaceCommand();
  // Loads the file into the airspace and checks it, so the next start loads it again.
  TOpenResult AddAirspaceFile(const QString& path);
  // After an opening: the dialog over the opened files (show) or nothing;
  // a map frames the airspace when no map window is open.
  void ShowPendingAirspaceDialog(bool show);

 private:
  void SetUpAirspace();
  void FreeAirspace();
  // A load that met unreadable airspace lines says so in the status bar.
  void TellAirspaceReadErrors();
  std::unique_ptr<TAirspaceDialog> MakeDialog(TAirspaceContainer& container);

  std::unique_ptr<TAirspaceContainer> FAirspace;
  std::unique_ptr<TAirspaceLayer> FAirspaceLayer;
  std::unique_ptr<TMapPainterScope> FAirspacePainter;
  std::unique_ptr<TAirspaceDialog> FPendingAirspace;
  int FLinesTold = 0;  // lines of the airspace load log already shown
};
