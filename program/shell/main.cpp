// Program entry of Volantis.
#include <QApplication>
#include <clocale>

#include "cloud/cloud.h"
#include "shell/main_form.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  // Numbers in files and on the wire always use "."; Qt set the locale from
  // the environment, so put the numeric part back.
  std::setlocale(LC_NUMERIC, "C");
  QApplication::setOrganizationName(QStringLiteral("Pelmora"));
  QApplication::setApplicationName(QStringLiteral("Volantis"));
  QApplication::setApplicationVersion(QStringLiteral(VOLANTIS_VERSION));

  // The library keeps its own log level; reading it proves it is loaded.
  Host_CAppLog_GetLevel();

  TMainForm form;
  form.show();
  return app.exec();
}
