// The program's folders form layers: the engine is a stack (binding, core,
// flights, planning, contests, then mapdata, competition and devices side by
// side), each engine folder includes only itself and the folders below it and
// never a widget header; the view folders sit on top of the whole engine.
// The link order of the libraries follows the same stack, but it only catches
// an upward include whose code is called; this scan catches every one.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <map>

namespace {

const QString ProgramDir = QStringLiteral(VOLANTIS_SOURCE_DIR "/program");

// The public header of the cloud library lies below every program folder.
const QString CloudHeaders = QStringLiteral("cloud");

struct TLayer {
  bool Engine;
  QStringList MayInclude;  // besides the folder itself and the cloud headers
};

const std::map<QString, TLayer>& Layers() {
  static const std::map<QString, TLayer> table = [] {
    const QStringList belowContests{"binding", "core", "flights", "planning", "contests"};
    const QStringList engine = belowContests + QStringList{"mapdata", "competition", "devices"};
    const QStringList views{"shell", "mapviews", "flightviews", "competitionviews", "services", "options"};
    std::map<QString, TLayer> t{
        {"binding", {true, {}}},
        {"core", {true, {"binding"}}},
        {"flights", {true, {"binding", "core"}}},
        {"planning", {true, {"binding", "core", "flights"}}},
        {"contests", {true, {"binding", "core", "flights", "planning"}}},
        {"mapdata", {true, belowContests}},
        // The scoring scripts run in the interpreter of platform/.
        {"competition", {true, belowContests + QStringList{"pascalscript"}}},
        {"devices", {true, belowContests}},
    };
    // The view folders call the engine and each other (the main window and
    // the windows it opens).
    for (const QString& v : views) t[v] = {false, engine + views};
    return t;
  }();
  return table;
}

// The Qt modules whose headers need a widget application.
QStringList WidgetModules() {
  const QDir headers(QLibraryInfo::path(QLibraryInfo::HeadersPath));
  QStringList modules = headers.entryList({QStringLiteral("Qt*Widgets")}, QDir::Dirs);
  if (!modules.contains(u"QtWidgets")) modules << QStringLiteral("QtWidgets");
  return modules;
}

bool IsWidgetHeader(const QString& header, const QStringList& modules) {
  const QDir headers(QLibraryInfo::path(QLibraryInfo::HeadersPath));
  for (const QString& m : modules) {
    if (header == m || header.startsWith(m + u'/')) return true;
    if (!header.contains(u'/') && QFileInfo::exists(headers.filePath(m + u'/' + header))) return true;
  }
  return false;
}

TEST(FolderLayers, EveryIncludeStaysInItsLayer) {
  static const QRegularExpression includeLine(QStringLiteral(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])"),
                                              QRegularExpression::MultilineOption);
  const QStringList widgetModules = WidgetModules();
  QStringList faults;
  int scanned = 0;
  const QStringList folders = QDir(ProgramDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  ASSERT_FALSE(folders.isEmpty()) << ProgramDir.toStdString();
  for (const QString& folder : folders) {
    const auto layer = Layers().find(folder);
    if (layer == Layers().end()) {
      faults << QStringLiteral("program/%1 has no place in the table of layers").arg(folder);
      continue;
    }
    QDirIterator it(ProgramDir + u'/' + folder, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      const QString rel = QDir(ProgramDir).relativeFilePath(path);
      QFile file(path);
      ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << rel.toStdString();
      const QString text = QString::fromUtf8(file.readAll());
      ++scanned;
      for (auto m = includeLine.globalMatch(text); m.hasNext();) {
        const auto match = m.next();
        const QString header = match.captured(2);
        if (match.captured(1) == u"<") {
          if (layer->second.Engine && IsWidgetHeader(header, widgetModules))
            faults << QStringLiteral("%1 includes the widget header <%2>").arg(rel, header);
          continue;
        }
        if (!header.contains(u'/')) continue;  // beside the file itself
        const QString target = header.section(u'/', 0, 0);
        if (target == folder || target == CloudHeaders || layer->second.MayInclude.contains(target)) continue;
        faults << QStringLiteral("%1 includes \"%2\": %3 may not use %4").arg(rel, header, folder, target);
      }
    }
  }
  EXPECT_GT(scanned, 0);
  EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
}

}  // namespace
