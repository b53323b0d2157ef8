// File > Print and Print Preview of a flight window: its own pages through
// the print engine, each print job its own PDF without a system printer.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>

#include "core/file_opener.h"
#include "core/prompt.h"
#include "core/setting.h"
#include "flightviews/flight_win.h"
#include "mapviews/wp_task_win.h"
#include "modal_answer.h"
#include "options/page_settings.h"
#include "options/page_setup_dlg.h"
#include "planning/route.h"
#include "planning/waypoint.h"
#include "planning/wp_container.h"
#include "shell/command_modules.h"
#include "shell/main_form.h"
#include "widgets/print_preview.h"
#include "igc_text.h"
#include "shared_flights.h"
#define WRITE_FAULTS_SCOPE_ONLY
#include "write_faults.h"

namespace {

// Posted events are sent first, then deferred deletes on their own, because a plain
// sendPostedEvents() leaves DeferredDelete events queued; windows closed with deleteLater are
// really gone afterwards.
void Flush() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class FlightPrint : public testing::Test {
 protected:
  FlightPrint() {
    form.resize(1000, 800);
    form.show();
    Flush();
    // With no default printer reported, the print command writes PDF files instead of reaching for
    // a system printer.
    form.Commands().File->Periphery.HasDefaultPrinter = [] { return false; };
  }
  // The window returned is whichever flight window is active after the flush, so a file that did
  // not open yields whatever was active before.
  TFlightWin* Open(const QString& path) {
    form.OpenFiles(JoinOpenList({path}), false);
    Flush();
    return form.ActiveFlightWindow();
  }
  QTemporaryDir dir;
  TSettingValues settings;
  TScriptedPrompt prompt;
  TPromptScope scope{&prompt};
  // Declared last, the form is built after the settings and the prompt scope and destroyed before
  // them.
  TMainForm form{settings};
};

// Any pixel other than pure white makes the image count as drawn; an image of zero size counts as
// blank.
bool Blank(const QImage& image) {
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) != qRgb(255, 255, 255)) return false;
  return true;
}

}  // namespace

TEST_F(FlightPrint, AFlightWindowPrintsItsSectionsAsJobsOfTheirOwn) {
  QFile igc(dir.filePath("flight.igc"));
  ASSERT_TRUE(igc.open(QIODevice::WriteOnly));
  igc.write(IgcText({}));
  igc.close();
  TFlightWin* w = Open(igc.fileName());
  ASSERT_NE(w, nullptr);
  TPageSettings* page = form.Commands().File->PageSettings();
  ASSERT_NE(page, nullptr) << "start-up creates the page settings";
  *page = TPageSettings();
  settings.PhaseStat = false;

  int offered = 0;
  // The stub only records the page count and accepts; the chosen output name is overridden, as the
  // check at the end shows.
  form.Commands().File->Periphery.PrintDialog = [&](QPrinter& printer, int& first, int& last, int count) {
    offered = count;
    printer.setOutputFileName(dir.filePath("chosen.pdf"));
    return true;
  };
  form.Action("ActionPrint")->trigger();
  EXPECT_EQ(offered, 4) << "route, two statistics pages, barogram";
  const QString caption = w->windowTitle();
  for (const char* section : {"route", "statistics", "graphs"}) {
    // Each section lands in the temporary folder as "Volantis - <window caption> - <section>.pdf",
    // for example "Volantis - flight.igc - route.pdf" if the caption were the file name.
    const QString pdf = dir.filePath(QStringLiteral("Volantis - %1 - %2.pdf").arg(caption, QLatin1String(section)));
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << pdf.toStdString();
    EXPECT_EQ(file.read(5), "%PDF-");
  }
  EXPECT_FALSE(QFileInfo::exists(dir.filePath("chosen.pdf")));
}

TEST_F(FlightPrint, ThePreviewOfARealFlightDrawsItsPages) {
  const QString path = SharedDataRoot() + "/igc/glider/01lz1hq1.igc";
  // The real flight comes from shared test data; without it the test is skipped rather than
  // failed.
  if (!QFileInfo::exists(path)) GTEST_SKIP() << "no shared data";
  ASSERT_NE(Open(path), nullptr);
  form.Commands().File->OpenPreview();
  Flush();
  TPreviewer* previewer = form.Commands().File->Previewer();
  ASSERT_NE(previewer, nullptr);
  EXPECT_GE(previewer->PageCount(), 4);
  // Pages are numbered from 1 to PageCount inclusive; each is rendered onto a white image so an
  // empty page stays all white.
  for (int n = 1; n <= previewer->PageCount(); ++n) {
    previewer->SetPage(n);
    previewer->UpdatePreview();
    QImage image(previewer->PaintBox()->size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    previewer->PaintBox()->render(&image);
    EXPECT_FALSE(Blank(image)) << "page " << n;
  }
  form.Commands().File->ClosePreview();
}

// A waypoints-and-tasks window showing its waypoint list prints that list,
// and File > Page Setup offers the list's sheets.
TEST_F(FlightPrint, AWaypointWindowPrintsItsListAndSetsUpItsPages) {
  auto* wps = new TWpContainer;
  TDuplicateMode mode = dmAddAll;
  for (const char* name : {"ALPHA", "BRAVO", "CHARLIE"}) {
    auto wp = std::make_unique<TWp>();
    wp->Name = QLatin1String(name);
    wps->AddWp(std::move(wp), mode);
  }
  auto* w = new TWpTaskWin(settings, dir.filePath("points.cup"), new TRteContainer(wps), wps);
  w->setAttribute(Qt::WA_DeleteOnClose);
  QMdiSubWindow* sub = form.mdiArea()->addSubWindow(w);
  sub->show();
  form.mdiArea()->setActiveSubWindow(sub);
  // Per the test's heading, these put the window on its waypoint list, which the print command
  // offers as a single page.
  w->SetPageKind(1);
  w->SetView(2);
  Flush();

  int offered = 0;
  form.Commands().File->Periphery.PrintDialog = [&](QPrinter& printer, int&, int&, int count) {
    offered = count;
    printer.setOutputFileName(dir.filePath("chosen.pdf"));
    return true;
  };
  form.Action("ActionPrint")->trigger();
  EXPECT_EQ(offered, 1);
  QFile pdf(dir.filePath("Volantis - Waypoint List.pdf"));
  ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
  EXPECT_EQ(pdf.read(5), "%PDF-");

  // A full disk: no half file, the user is told, and the next print works again.
  {
    // Writes under the temporary folder fail as on a full disk only while the scope lives; the
    // next print, outside it, writes normally.
    write_faults::TScope full(write_faults::TFault::DiskFull, dir.path().toStdString());
    form.Action("ActionPrint")->trigger();
  }
  // The name taken by the first job makes the next one "(2)"; the failed job left no file under
  // that name.
  EXPECT_FALSE(QFileInfo::exists(dir.filePath("Volantis - Waypoint List (2).pdf")));
  ASSERT_EQ(prompt.Messages.size(), 1u);
  form.Action("ActionPrint")->trigger();
  QFile again(dir.filePath("Volantis - Waypoint List (2).pdf"));
  ASSERT_TRUE(again.open(QIODevice::ReadOnly));
  EXPECT_EQ(again.read(5), "%PDF-");
  // A successful print adds no message, so the one message stays the disk-full notice.
  EXPECT_EQ(prompt.Messages.size(), 1u);

  QStringList sheets;
  // Every modal dialog is rejected; only the page setup dialog has its sheet captions read, so the
  // list stays empty if another comes.
  TModalAnswer answer([&](QWidget* modal) {
    if (auto* d = qobject_cast<TPageSetupDlg*>(modal)) sheets = d->SheetCaptions();
    qobject_cast<QDialog*>(modal)->reject();
  });
  form.Action("ActionPageSetup")->trigger();
  EXPECT_EQ(sheets, (QStringList{"General", "Waypoint"}));
}
