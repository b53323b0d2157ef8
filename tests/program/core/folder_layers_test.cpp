// The program's folders form two stacks. The engine: binding, core, flights,
// planning, contests, then mapdata, competition and devices side by side;
// an engine folder never includes a widget header. The views, on top of the
// whole engine: widgets, mapviews, flightviews, then options,
// competitionviews and services side by side, and shell on top. A folder
// includes only itself and the folders below it.
// The link order of the libraries follows the same stacks, but it only
// catches an upward include whose code is called; this scan catches every one.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QList>
#include <QPair>
#include <QRegularExpression>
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

// One row per folder of program/ (a folder a later change adds has its row here first).
const std::map<QString, TLayer>& Layers() {
  static const QStringList belowContests{"binding", "core", "flights", "planning", "contests"};
  static const QStringList engine = belowContests + QStringList{"mapdata", "competition", "devices"};
  static const QStringList belowMapviews = engine + QStringList{"widgets"};
  static const QStringList belowFlightviews = belowMapviews + QStringList{"mapviews"};
  static const QStringList belowWindows = belowFlightviews + QStringList{"flightviews"};
  static const std::map<QString, TLayer> table{
      {"binding", {true, {}}},
      {"core", {true, {"binding"}}},
      {"flights", {true, {"binding", "core"}}},
      {"planning", {true, {"binding", "core", "flights"}}},
      {"contests", {true, {"binding", "core", "flights", "planning"}}},
      {"mapdata", {true, belowContests}},
      // The scoring scripts run in the interpreter of platform/.
      {"competition", {true, belowContests + QStringList{"pascalscript"}}},
      {"devices", {true, belowContests}},
      {"widgets", {false, engine}},
      {"mapviews", {false, belowMapviews}},
      {"flightviews", {false, belowFlightviews}},
      {"options", {false, belowWindows}},
      {"competitionviews", {false, belowWindows}},
      {"services", {false, belowWindows}},
      {"shell", {false, belowWindows + QStringList{"options", "competitionviews", "services"}}},
  };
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

using TSourceFile = QPair<QString, QString>;  // path below program/, text

// Every include that leaves its layer, one line each; a file of a folder
// without a row is a fault of its own.
QStringList LayerFaults(const QList<TSourceFile>& files) {
  static const QRegularExpression includeLine(QStringLiteral(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])"),
                                              QRegularExpression::MultilineOption);
  static const QStringList widgetModules = WidgetModules();
  QStringList faults;
  for (const auto& [path, text] : files) {
    const QString folder = path.section(u'/', 0, 0);
    const auto layer = Layers().find(folder);
    if (layer == Layers().end()) {
      faults << QStringLiteral("program/%1 has no place in the table of layers (%2)").arg(folder, path);
      continue;
    }
    for (auto m = includeLine.globalMatch(text); m.hasNext();) {
      const auto match = m.next();
      const QString header = match.captured(2);
      if (match.captured(1) == u"<") {
        if (layer->second.Engine && IsWidgetHeader(header, widgetModules))
          faults << QStringLiteral("%1 includes the widget header <%2>").arg(path, header);
        continue;
      }
      if (!header.contains(u'/')) continue;  // beside the file itself
      const QString target = header.section(u'/', 0, 0);
      if (target == folder || target == CloudHeaders || layer->second.MayInclude.contains(target)) continue;
      faults << QStringLiteral("%1 includes \"%2\": %3 may not use %4").arg(path, header, folder, target);
    }
  }
  return faults;
}

TEST(FolderLayers, AnUpwardIncludeIsOneFault) {
  const struct {
    TSourceFile File;
    QString Fault;
  } cases[] = {
      {{"mapviews/x.cpp", "#include \"widgets/paint_win.h\"\n#include \"shell/main_form.h\"\n"},
       "mapviews/x.cpp includes \"shell/main_form.h\": mapviews may not use shell"},
      {{"flightviews/y.h", "#include \"mapviews/map_form.h\"\n  #  include \"competitionviews/contest_win.h\"\n"},
       "flightviews/y.h includes \"competitionviews/contest_win.h\": flightviews may not use competitionviews"},
      {{"services/z.cpp", "#include \"options/options_dialog.h\"\n"},
       "services/z.cpp includes \"options/options_dialog.h\": services may not use options"},
      {{"planning/w.cpp", "#include <QWidget>\n#include \"core/units.h\"\n"},
       "planning/w.cpp includes the widget header <QWidget>"},
      {{"newfolder/v.cpp", "\n"}, "program/newfolder has no place in the table of layers (newfolder/v.cpp)"},
  };
  for (const auto& c : cases) EXPECT_EQ(LayerFaults({c.File}), QStringList{c.Fault}) << c.File.first.toStdString();
  // Every folder may use itself, the folders below it and the cloud headers.
  EXPECT_TRUE(LayerFaults({{"shell/a.cpp", "#include \"services/b.h\"\n#include \"widgets/c.h\"\n#include \"core/d.h\"\n"},
                           {"widgets/e.cpp", "#include \"widgets/f.h\"\n#include \"cloud/cloud.h\"\n#include <QWidget>\n"},
                           {"flightviews/g.cpp", "#include \"mapviews/h.h\"\n#include \"g.h\"\n"}})
                  .isEmpty());
}

TEST(FolderLayers, EveryIncludeStaysInItsLayer) {
  QList<TSourceFile> files;
  const QStringList folders = QDir(ProgramDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  ASSERT_FALSE(folders.isEmpty()) << ProgramDir.toStdString();
  for (const QString& folder : folders) {
    QDirIterator it(ProgramDir + u'/' + folder, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      QFile file(path);
      ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
      files.append({QDir(ProgramDir).relativeFilePath(path), QString::fromUtf8(file.readAll())});
    }
  }
  EXPECT_GT(files.size(), 0);
  const QStringList faults = LayerFaults(files);
  EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
}

// The libraries link as the stacks stand: no group lets a folder call up.
TEST(FolderLayers, TheProgramLinksWithoutAGroup) {
  QFile cmake(ProgramDir + QStringLiteral("/CMakeLists.txt"));
  ASSERT_TRUE(cmake.open(QIODevice::ReadOnly));
  const QByteArray text = cmake.readAll();
  EXPECT_FALSE(text.contains("LINK_GROUP"));
  EXPECT_FALSE(text.contains("RESCAN"));
}

}  // namespace
