// Saving a waypoints-and-tasks window: nothing the window has is dropped
// without asking, Save As writes every waypoint format (the dialog's filter
// comes from the file-type table), and a task built by clicks is stored
// without the point that still follows the pointer.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QMouseEvent>
#include <QTemporaryDir>

#include "core/file_types.h"
#include "planning/wp_file_hooks.h"
#include "planning/wp_file_io.h"
#include "widgets/paint_win.h"
#include "wp_task_win_fixture.h"

namespace {

using namespace wptask_test;

// A waypoint file in memory: waypoints and routes linked both ways.
struct TWpFile {
  TWpContainer wps;
  TRteContainer rtes{&wps};
};

QByteArray Md5(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Md5) : QByteArray();
}

// The Save As dialog as the user answers it.
class TSaveAnswer {
 public:
  TSaveAnswer() : FOld(TWpTaskWin::SaveDialog()) {
    TWpTaskWin::SaveDialog() = [this](QWidget*, const QString&, const QString& filter, const QString& proposed,
                                      QString& selected) {
      ++Shown;
      Filter = filter;
      Proposed = proposed;
      ProposedEntry = selected;
      selected = Entry;
      return Name;
    };
  }
  ~TSaveAnswer() { TWpTaskWin::SaveDialog() = FOld; }
  QString Name, Entry;  // the answer
  int Shown = 0;
  QString Filter, Proposed, ProposedEntry;

 private:
  TWpTaskWin::TSaveDialog FOld;
};

class WpTaskWinSave : public WpTaskWinFixture {
 protected:
  // A window over a file read from disk, as File > Open makes it.
  TWpTaskWin* OpenFile(const QString& path, uint8_t view = 2) {
    auto* wps = new TWpContainer;
    auto* rtes = new TRteContainer(wps);
    EXPECT_TRUE(wps->LoadFromFile(path, dmAddAll));
    settings.WpTskViewStyle = view;
    auto host = std::make_unique<THostWindow>();
    auto* win = new TWpTaskWin(settings, path, rtes, wps);
    win->SetPixelsPerInch(96);
    host->setCentralWidget(win);
    host->resize(1000, 700);
    host->show();
    QApplication::processEvents();
    hosts.push_back(std::move(host));
    return win;
  }
  void Mouse(TWpTaskWin* w, QEvent::Type type, QPoint p) {
    TPaintWin* pb = w->PaintWindow();
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
    QMouseEvent e(type, QPointF(p), QPointF(pb->mapToGlobal(p)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(pb, &e);
  }
  void Click(TWpTaskWin* w, const char* name) {
    const TWp* wp = w->WpContainer()->FindByName(QLatin1String(name));
    const QPoint p(static_cast<int>(std::lround(w->Numbers().X(wp->Lon))),
                   static_cast<int>(std::lround(w->Numbers().Y(wp->Lat))));
    Mouse(w, QEvent::MouseButtonPress, p);
    Mouse(w, QEvent::MouseButtonRelease, p);
  }

  QTemporaryDir dir;
};

constexpr double kDeg = 3.14159265358979323846 / 180;  // rad

// A .qzp file of three waypoints, with a task over them when asked.
QString WriteThree(const QString& path, bool withTask) {
  TWpFile f;
  for (const auto& [name, lat, lon] : {std::tuple{"ALPHA", 46.0, 14.0}, {"BRAVO", 46.1, 14.2}, {"CHARLIE", 45.9, 14.3}}) {
    TDuplicateMode mode = dmAddAll;
    auto wp = std::make_unique<TWp>();
    wp->Name = QLatin1String(name);
    wp->Lat = lat * kDeg;
    wp->Lon = lon * kDeg;
    wp->Style = wsWaypoint;
    f.wps.AddWp(std::move(wp), mode);
  }
  if (withTask) {
    auto r = std::make_unique<TRte>(&f.rtes, 5);
    for (int i = 1; i <= 3; ++i) r->PutPts(i, f.wps.GetWp(i - 1));
    f.rtes.Add(std::move(r));
  }
  f.wps.SaveToFile(path, wfkQzp, true, false);
  return path;
}

// A region from a flight computer: comment lines above the waypoints.
QString WriteRegion(const QTemporaryDir& dir) {
  const QString path = dir.filePath(QStringLiteral("region.dat"));
  WriteWpFileAnsiLines(path, {"** Contest turnpoints", "** contributed by hand", "** use at your own risk",
                              "1,50:48:51N,006:11:29E,189M,T,Aachen,Church", "2,50:46:48N,006:06:28E,153M,TA,Merzbrueck,122.875",
                              "3,50:35:36N,007:56:42E,471M,TA,Ailertchen,FLP Gafor=39", ""});
  return path;
}

TEST_F(WpTaskWinSave, SaveAsksWhatTheFormatWouldLoseAndCancelLeavesTheFile) {
  const QString dat = WriteRegion(dir);
  const QByteArray before = Md5(dat);
  TWpTaskWin* w = OpenFile(dat);
  // The user adds a task; the file's format holds none.
  auto task = std::make_unique<TRte>(w->RteContainer(), 5);
  for (int i = 1; i <= 3; ++i) task->PutPts(i, w->WpContainer()->GetWp(i - 1));
  w->RteContainer()->Add(std::move(task));
  w->RefreshTaskList();
  w->WpContainer()->Changed();
  ASSERT_EQ(w->RteContainer()->Count(), 1);
  ASSERT_TRUE(w->Modified());

  prompt.Push(mrCancel);
  EXPECT_FALSE(w->SaveFile());
  ASSERT_EQ(prompt.Questions.size(), 1u);
  const QString question = prompt.Questions[0];
  EXPECT_TRUE(question.contains(QStringLiteral("3 comment lines and 1 task"))) << question.toStdString();
  EXPECT_TRUE(question.contains(QStringLiteral("DAT Cambridge Waypoint File"))) << question.toStdString();
  EXPECT_TRUE(question.contains(QStringLiteral(".qzp or .qzpx"))) << question.toStdString();
  EXPECT_EQ(prompt.Buttons[0], pbYes | pbNo | pbCancel);
  EXPECT_EQ(Md5(dat), before);
  EXPECT_TRUE(w->Modified());

  // No: Save As a Volantis file, proposed beside the file; the .dat stays as it was.
  TSaveAnswer save;
  save.Name = dir.filePath(QStringLiteral("region.qzp"));
  save.Entry = WpFileFilterEntry(wfkQzp);
  prompt.Push(mrNo);
  EXPECT_TRUE(w->SaveFile());
  EXPECT_EQ(save.Proposed, dir.filePath(QStringLiteral("region.qzp")));
  EXPECT_EQ(save.ProposedEntry, WpFileFilterEntry(wfkQzp));
  EXPECT_EQ(Md5(dat), before);
  EXPECT_EQ(w->FileName(), save.Name);
  EXPECT_FALSE(w->Modified());
  TWpFile back;
  ASSERT_TRUE(back.wps.LoadFromFile(save.Name, dmAddAll));
  EXPECT_EQ(back.wps.Count(), 3);
  EXPECT_EQ(back.rtes.Count(), 1);
  // The window's file keeps everything now: the next save asks nothing.
  const size_t asked = prompt.Questions.size();
  w->WpContainer()->Changed();
  EXPECT_TRUE(w->SaveFile());
  EXPECT_EQ(prompt.Questions.size(), asked);
}

TEST_F(WpTaskWinSave, SaveAnywayWritesTheFormatAndForgetsTheComments) {
  const QString dat = WriteRegion(dir);
  TWpTaskWin* w = OpenFile(dat);
  w->WpContainer()->Changed();
  prompt.Push(mrYes);
  EXPECT_TRUE(w->SaveFile());
  ASSERT_EQ(prompt.Questions.size(), 1u);
  EXPECT_TRUE(prompt.Questions[0].contains(QStringLiteral("loses 3 comment lines."))) << prompt.Questions[0].toStdString();
  const QStringList lines = ReadWpFileAnsiLines(dat);
  EXPECT_FALSE(lines.join(u'\n').contains(QStringLiteral("**")));
  EXPECT_TRUE(lines.contains(QStringLiteral("2,50:35.600N,007:56.700E,471M,TAL,Ailertchen,FLP Gafor=39")))
      << lines.join(u'\n').toStdString();
  w->WpContainer()->Changed();
  EXPECT_TRUE(w->SaveFile());
  EXPECT_EQ(prompt.Questions.size(), 1u);
}

// Save As from the window writes every waypoint format under the name the
// user typed, also a new file the format is not yet known from.
TEST_F(WpTaskWinSave, SaveAsWritesEveryWaypointFormat) {
  const QString qzp = WriteThree(dir.filePath(QStringLiteral("start.qzp")), true);
  TWpTaskWin* w = OpenFile(qzp);
  TScriptedPrompt yes({}, mrYes);  // what a format loses is accepted
  TPromptScope scope(&yes);
  TSaveAnswer save;
  for (int code = wfkQzp; code <= wfkJson; ++code) {
    SCOPED_TRACE(code);
    QTemporaryDir out;
    save.Name = ChangeWpFileExt(out.filePath(QStringLiteral("a.x")), code);
    save.Entry = WpFileFilterEntry(code);
    w->SaveAs();
    EXPECT_EQ(save.Filter, WpFileSaveFilter());
    ASSERT_TRUE(QFile::exists(save.Name));
    EXPECT_TRUE(yes.Messages.empty()) << yes.Messages.back().toStdString();
    EXPECT_EQ(GetWpFileType(save.Name), code == wfkQzpWrite ? wfkQzp : code);
    EXPECT_EQ(w->FileName(), save.Name);
    EXPECT_EQ(w->WpContainer()->SelectedCount(), 0);  // the save's selection is not the user's
    TWpFile back;
    ASSERT_TRUE(back.wps.LoadFromFile(save.Name, dmAddAll));
    EXPECT_GE(back.wps.Count(), 3);
  }
  // A typed extension decides over the entry: "b.gpx" with the QZP entry is GPX.
  save.Name = dir.filePath(QStringLiteral("b.gpx"));
  save.Entry = WpFileFilterEntry(wfkQzp);
  w->SaveAs();
  EXPECT_EQ(GetWpFileType(save.Name), wfkGpx);
  EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("b.qzp"))));
}

// The main file's Save As shows the selection dialog when the user wants it
// (WpShowSelector) or the format's limits are exceeded.
TEST_F(WpTaskWinSave, MainFileSaveAsShowsTheSelectionDialog) {
  class TCountingDialog : public ISaveWpRteDialog {
   public:
    bool Choose(TWpContainer&, int formatCode) override {
      Codes.push_back(formatCode);
      return Answer;
    }
    std::vector<int> Codes;
    bool Answer = true;
  } dialog;
  ISaveWpRteDialog* old = SetSaveWpRteDialog(&dialog);
  TWpContainer wps;
  TRteContainer rtes(&wps);
  TDuplicateMode mode = dmAddAll;
  for (int i = 0; i < 120; ++i) {
    auto wp = std::make_unique<TWp>();
    wp->Name = QStringLiteral("P%1").arg(i);
    wp->Lat = (46 + i * 0.01) * kRad;
    wp->Lon = 14 * kRad;
    wps.AddWp(std::move(wp), mode);
  }
  WpTaskContainers().MainWps = &wps;
  WpTaskContainers().MainRtes = &rtes;
  SetMainWpContainer(&wps);
  settings.WpTskViewStyle = 2;
  auto host = std::make_unique<QMainWindow>();
  auto* w = new TWpTaskWin(settings, QString(), &rtes, &wps);
  host->setCentralWidget(w);
  ASSERT_TRUE(w->IsMainFile());
  TSaveAnswer save;
  const bool selector = WpFileOptions().ShowSelector;
  // Within the limits and without the setting nobody is asked.
  WpFileOptions().ShowSelector = false;
  save.Name = dir.filePath(QStringLiteral("mine.qzp"));
  save.Entry = WpFileFilterEntry(wfkQzp);
  w->SaveAs();
  EXPECT_TRUE(dialog.Codes.empty());
  EXPECT_TRUE(QFile::exists(save.Name));
  // 120 waypoints are more than an LX400 file holds.
  save.Name = dir.filePath(QStringLiteral("mine.att"));
  save.Entry = WpFileFilterEntry(wfkAtt12000);
  w->SaveAs();
  EXPECT_EQ(dialog.Codes, std::vector<int>{wfkAtt12000});
  // With the setting on, every save asks; a cancelled dialog writes nothing.
  WpFileOptions().ShowSelector = true;
  dialog.Answer = false;
  save.Name = dir.filePath(QStringLiteral("mine.gpx"));
  save.Entry = WpFileFilterEntry(wfkGpx);
  w->SaveAs();
  EXPECT_EQ(dialog.Codes, (std::vector<int>{wfkAtt12000, wfkGpx}));
  EXPECT_FALSE(QFile::exists(save.Name));
  WpFileOptions().ShowSelector = selector;
  host.reset();
  SetMainWpContainer(nullptr);
  WpTaskContainers().MainWps = nullptr;
  WpTaskContainers().MainRtes = nullptr;
  SetSaveWpRteDialog(old);
}

// A task built by clicks and saved while its next point follows the pointer:
// the file, the task list and the window's task have it without that point.
TEST_F(WpTaskWinSave, SavingWhileAPointFollowsThePointerStoresTheTaskWithoutIt) {
  const QString qzp = WriteThree(dir.filePath(QStringLiteral("points.qzp")), false);
  TWpTaskWin* w = OpenFile(qzp, kMapView);
  w->SetPageKind(2);
  w->SetView(kMapView);
  w->SetZoomText(QStringLiteral("1:2000000"));
  ASSERT_TRUE(w->RouteEditing());
  Click(w, "ALPHA");
  Click(w, "BRAVO");
  Click(w, "CHARLIE");
  Mouse(w, QEvent::MouseMove, QPoint(500, 600));
  ASSERT_EQ(w->DragPoint(), 3);
  ASSERT_EQ(w->EditTask()->Count(), 4);
  // The list and the window's task already lack the point.
  ASSERT_EQ(w->RteContainer()->Count(), 1);
  EXPECT_EQ(w->RteContainer()->GetRte(0)->GetTurnpointNames(), "ALPHA, BRAVO, CHARLIE");
  EXPECT_EQ(w->Task().Count(), 3);
  EXPECT_TRUE(w->SaveFile());
  EXPECT_EQ(w->DragPoint(), -1);
  EXPECT_EQ(w->EditTask()->Count(), 3);
  const QStringList lines = ReadWpFileAnsiLines(qzp);
  const qsizetype task = lines.indexOf(QStringLiteral("-----Related Tasks-----")) + 1;
  ASSERT_GT(task, 0);
  EXPECT_EQ(lines.value(task), R"("","???","ALPHA","BRAVO","CHARLIE","???")");
}

}  // namespace
