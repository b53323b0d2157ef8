// Program entry of Volantis.
#include <QApplication>
#include <clocale>

#include "competition/script_scoring.h"
#include "competitionviews/script_error_dlg.h"
#include "widgets/dialog_prompt.h"
#include "shell/program_entry.h"
#include "shell/volantis_application.h"

int main(int argc, char* argv[]) {
  MaskFloatingPointExceptions();
  TVolantisApplication app(argc, argv);
  // Numbers in files and on the wire always use "."; Qt set the locale from
  // the environment, so put the numeric part back.
  std::setlocale(LC_NUMERIC, "C");
  QApplication::setOrganizationName(QStringLiteral("Pelmora"));
  QApplication::setApplicationName(QStringLiteral("Volantis"));
  QApplication::setApplicationVersion(QStringLiteral(VOLANTIS_VERSION));

  TDialogPrompt prompt;
  const TPromptScope scope(&prompt);
  // Competitions are scored by their classes' scripts; a failing script
  // opens the script error dialog.
  TScriptScoring scoring;
  const TScriptScoringScope scoringScope(scoring);
  TScriptErrorDialogView scriptErrors;
  const TScriptErrorViewScope scriptErrorScope(&scriptErrors);
  TEntryOptions options;
  // Runs without the network (test children) fetch no data packages.
  options.startDownloads = qEnvironmentVariableIsEmpty("VOLANTIS_OFFLINE");
  return RunProgram(QApplication::arguments().mid(1), options);
}
