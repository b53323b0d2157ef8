// The airspace update dialog driving the updater's download against a
// loopback data service: the ticked files are written and listed, a
// cancelled run leaves the dialog's reports behind safely.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <map>

#include "core/prompt.h"
#include "loopback_http_server.h"
#include "mapviews/as_dl_dlg.h"
#include "modal_answer.h"
#include "planning/airspace_container.h"
#include "planning/airspace_download.h"
#include "planning/airspace_qzb.h"
#include "shell/airspace_update_ui.h"

namespace {

class TNoUi : public IAirspaceUpdateUi {
 public:
  void ShowLatestAirspace() override {}
  void OfferAirspaceUpdate(const TAirspaceOffer&, bool) override {}
};

QByteArray Qzb() {
  TAirspaceContainer c(nullptr);
  c.LoadOpenAir("AC C\nAN Ridge\nAL 1000 ft\nAH FL65\nV X=47:00:00 N 008:00:00 E\nDC 2\n", "t.txt");
  QByteArray out;
  SaveToQzbBytes(c, out);
  return out;
}

}  // namespace

TEST(AirspaceUpdateDialog, TickedFilesDownloadThroughTheUpdaterAndUntickedOnesStayAway) {
  QTemporaryDir dir;
  const QByteArray qzb = Qzb();
  loopback::LoopbackHttpServer server;
  server.SetHandler([&qzb](const loopback::HttpRequest& r) {
    return r.path == "/as/ALPS_2030-01-01.qzb" || r.path == "/as/JURA_2030-01-01.qzb"
               ? loopback::HttpResponse::Status(200, qzb.toStdString())
               : loopback::HttpResponse::Status(404);
  });
  QSettings store(dir.filePath("store.ini"), QSettings::IniFormat);
  TAirspaceContainer container(&store);
  TNoUi ui;
  TAirspaceUpdater updater(container, store, &ui);
  updater.BaseUrl = QString::fromStdString(server.Url("/as/"));
  updater.AirspaceDir = dir.filePath("airspace");
  TAirspaceOffer offer;
  offer.NewFiles = {"ALPS_2030-01-01.qzb", "JURA_2030-01-01.qzb"};
  offer.Selected = {true, true};

  TScriptedPrompt prompt;
  TPromptScope scope{&prompt};
  TModalAnswer answer([](QWidget* modal) {
    auto* dialog = qobject_cast<TAsDlDlg*>(modal);
    ASSERT_NE(dialog, nullptr);
    dialog->ToggleRow(1);  // JURA stays online
    dialog->ButtonYesClick();
  });
  const TAirspaceUpdateAnswer result = ShowAirspaceUpdateDialog(nullptr, offer, updater);
  EXPECT_TRUE(result.Yes);
  EXPECT_FALSE(result.DontShowAgain);
  EXPECT_EQ(prompt.Messages, std::vector<QString>{"Selected airspace data successfully downloaded."});
  EXPECT_TRUE(QFile::exists(dir.filePath("airspace/ALPS_2030-01-01.qzb")));
  EXPECT_FALSE(QFile::exists(dir.filePath("airspace/JURA_2030-01-01.qzb")));
  store.sync();
  EXPECT_EQ(store.value("Airspace/Car_1").toString(), dir.filePath("airspace/ALPS_2030-01-01.qzb"));
}

TEST(AirspaceUpdateDialog, NothingWrittenReportsErrors) {
  QTemporaryDir dir;
  loopback::LoopbackHttpServer server;
  server.SetHandler([](const loopback::HttpRequest&) { return loopback::HttpResponse::Status(404); });
  QSettings store(dir.filePath("store.ini"), QSettings::IniFormat);
  TAirspaceContainer container(&store);
  TNoUi ui;
  TAirspaceUpdater updater(container, store, &ui);
  updater.BaseUrl = QString::fromStdString(server.Url("/as/"));
  updater.AirspaceDir = dir.filePath("airspace");
  TAirspaceOffer offer;
  offer.NewFiles = {"ALPS_2030-01-01.qzb"};
  offer.Selected = {true};
  TScriptedPrompt prompt;
  TPromptScope scope{&prompt};
  TModalAnswer answer([](QWidget* modal) { qobject_cast<TAsDlDlg*>(modal)->ButtonYesClick(); });
  ShowAirspaceUpdateDialog(nullptr, offer, updater);
  EXPECT_EQ(prompt.Messages, std::vector<QString>{"Volantis encountered errors during airspace download."});
  EXPECT_TRUE(store.childGroups().isEmpty() || !store.contains("Airspace/Car_1"));
}
