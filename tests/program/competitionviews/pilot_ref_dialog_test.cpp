// The ranking-list id lookup against a loopback stand-in: what each row
// shows after the lookup, the required mode's OK, typing and picking, and
// "Stop" during a lookup.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <condition_variable>
#include <mutex>

#include "../../support/loopback_http_server.h"
#include "competition/contestant.h"
#include "competitionviews/pilot_editor.h"
#include "competitionviews/pilot_ref_dialog.h"
#include "core/cthread.h"
#include "pump_until.h"
#include "widgets/search_popup.h"

namespace {

// The id defaults to 0 for a pilot whose ranking-list id is still unknown. A positive id, such as
// the 99 used below, makes that row count as found before any lookup.
void AddContestant(TContestantList& list, const char* given, const char* last, int64_t id = 0) {
  auto c = std::make_unique<TContestant>();
  c->FirstPilot()->GivenName = QString::fromLatin1(given);
  c->FirstPilot()->LastName = QString::fromLatin1(last);
  c->FirstPilot()->IgcRankingListId = id;
  list.Append(std::move(c));
}

// Wraps the given JSON items in the reply shape the lookup expects: status 200 and a data array.
std::string Reply(const std::string& items) { return R"({"status":200,"data":[)" + items + "]}"; }

struct PilotRefDialogTest : ::testing::Test {
  loopback::LoopbackHttpServer Server;
  TContestantList Pilots;

  void SetUp() override {
    SetPilotServiceLinks({QString::fromStdString(Server.Url("/")), QStringLiteral("http://127.0.0.1:1/%s")});
  }
  void TearDown() override {
    // Waits until every anonymous worker thread has ended before clearing the links, so that no
    // lookup outlives the fixture.
    EXPECT_TRUE(PumpUntil([] { return TCThread::LiveAnonymousThreads() == 0; }));
    SetPilotServiceLinks({});
  }
  // The handler matches exact URL-encoded paths. "Ann Berg" returns one exact hit with id 778.
  // "Dorn" returns a pilot with a different first name. "Eva Fink" and "Fin" each return two hits.
  // Any other path returns an empty data array.
  static loopback::HttpResponse Answer(const loopback::HttpRequest& r) {
    const std::string& q = r.path;
    if (q == "/rest/api/rlpilot?partialFullname=Ann%20Berg")
      return loopback::HttpResponse::Status(200, Reply(R"({"pilotid":778,"firstname":"Ann","surname":"Berg"})"));
    if (q == "/rest/api/rlpilot?partialFullname=Dorn")
      return loopback::HttpResponse::Status(200, Reply(R"({"pilotid":12,"firstname":"Karl","surname":"Dorn"})"));
    if (q == "/rest/api/rlpilot?partialFullname=Eva%20Fink" || q == "/rest/api/rlpilot?partialFullname=Fin")
      return loopback::HttpResponse::Status(
          200, Reply(R"({"pilotid":5,"firstname":"Eva","surname":"Fink"},{"pilotid":6,"firstname":"Eve","surname":"Fink"})"));
    return loopback::HttpResponse::Status(200, Reply(""));
  }
};

TEST_F(PilotRefDialogTest, RowsShowWhatTheLookupFoundAndOkStoresTheIds) {
  Server.SetHandler(Answer);
  AddContestant(Pilots, "Ann", "Berg");
  AddContestant(Pilots, "Carl", "Dorn");
  AddContestant(Pilots, "Eva", "Fink");
  AddContestant(Pilots, "Known", "Pilot", 99);
  AddContestant(Pilots, "Nobody", "Here");
  TPilotRefDialog dialog;
  dialog.SetContestants(Pilots);
  ASSERT_EQ(dialog.RowCount(), 5);
  EXPECT_TRUE(dialog.RowFound(3));
  EXPECT_EQ(dialog.RowEdit(3)->text(), QStringLiteral("99"));
  dialog.SetRequired(true);
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Please enter IGC Ranking list IDs"));

  // Reference starts the lookup, and while it runs the Cancel button reads "Stop".
  dialog.Reference();
  EXPECT_EQ(dialog.BtnCancel->text(), QStringLiteral("Stop"));
  // PumpUntil processes events until the lookup has ended.
  ASSERT_TRUE(PumpUntil([&] { return !dialog.Looking(); }));
  EXPECT_EQ(dialog.BtnCancel->text(), QStringLiteral("Cancel"));
  for (const auto& r : Server.Requests()) EXPECT_EQ(r.path.find("Known"), std::string::npos) << "found rows are skipped";

  const struct {
    int row;
    const char* edit;
    bool found;
  } rows[] = {{0, "778", true}, {1, "Confirm ...", false}, {2, "Pick one ...", false}, {4, "", false}};
  for (const auto& r : rows) {
    EXPECT_EQ(dialog.RowEdit(r.row)->text(), QString::fromLatin1(r.edit)) << r.row;
    EXPECT_EQ(dialog.RowFound(r.row), r.found) << r.row;
    EXPECT_EQ(dialog.RowLabel(r.row)->palette().color(QPalette::WindowText),
              r.found ? QColor(0, 127, 0) : TPilotRefDialog::MissingColor)
        << r.row;
  }
  EXPECT_EQ(dialog.RowPopup(2)->ListBox()->count(), 2);
  EXPECT_EQ(dialog.RowPopup(2)->ListBox()->item(1)->text(), QStringLiteral("6 - Eve Fink"));

  // Required: OK only once every row holds a positive number.
  EXPECT_FALSE(dialog.BtnSubmit->isEnabled());
  // Picking the second popup entry for row 2 stores Eve Fink's id, 6, and marks the row found.
  dialog.PickResult(2, 1);
  EXPECT_EQ(dialog.RowEdit(2)->text(), QStringLiteral("6"));
  EXPECT_TRUE(dialog.RowFound(2));
  EXPECT_FALSE(dialog.BtnSubmit->isEnabled());
  for (int row : {1, 4}) {
    dialog.RowEdit(row)->setText(QStringLiteral("-3"));
    // setText does not emit textEdited, so the signal is emitted by hand to make the dialog check
    // the row again. A negative number does not enable OK.
    Q_EMIT dialog.RowEdit(row)->textEdited(QStringLiteral("-3"));
  }
  EXPECT_FALSE(dialog.BtnSubmit->isEnabled());
  dialog.RowEdit(4)->setText(QStringLiteral("31"));
  Q_EMIT dialog.RowEdit(4)->textEdited(QStringLiteral("31"));
  // Row 1 still holds its placeholder text, so OK stays disabled even though row 4 now has 31.
  dialog.RowEdit(1)->setText(QStringLiteral("Confirm ..."));
  Q_EMIT dialog.RowEdit(1)->textEdited(QStringLiteral("Confirm ..."));
  EXPECT_FALSE(dialog.BtnSubmit->isEnabled());
  // With the required mode off, submitting stores the ids. Row 1's placeholder becomes 0, and row
  // 3 keeps its 99.
  dialog.SetRequired(false);
  dialog.BtnSubmitClick();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  const int64_t want[] = {778, 0, 6, 99, 31};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Pilots.GetContestant(i)->FirstPilot()->IgcRankingListId, want[i]) << i;
}

TEST_F(PilotRefDialogTest, TypingInARowOffersResultsToPick) {
  Server.SetHandler(Answer);
  AddContestant(Pilots, "E", "F");
  TPilotRefDialog dialog;
  dialog.SetContestants(Pilots);
  dialog.RowEdit(0)->setText(QStringLiteral("Fin"));
  // Editing a row's text starts a lookup for that text, and the row stays not found until a result
  // is picked.
  Q_EMIT dialog.RowEdit(0)->textEdited(QStringLiteral("Fin"));
  EXPECT_FALSE(dialog.RowFound(0));
  ASSERT_TRUE(PumpUntil([&] { return dialog.RowPopup(0)->ListBox()->count() == 2; }));
  dialog.RowPopup(0)->ListBox()->setCurrentRow(0);
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  // Return in the edit takes the popup's current entry, Eva Fink with id 5, and the typing caused
  // only one request.
  QApplication::sendEvent(dialog.RowEdit(0), &enter);
  EXPECT_EQ(dialog.RowEdit(0)->text(), QStringLiteral("5"));
  EXPECT_TRUE(dialog.RowFound(0));
  EXPECT_EQ(Server.RequestCount(), 1u);
}

TEST_F(PilotRefDialogTest, StopEndsTheLookupAfterTheCurrentRow) {
  std::mutex lock;
  std::condition_variable changed;
  bool inside = false, release = false;
  // The handler blocks the server thread until the test releases it, so the lookup is caught in
  // the middle of row 0. The ten-second limits keep a failing run from hanging.
  Server.SetHandler([&](const loopback::HttpRequest& r) {
    std::unique_lock<std::mutex> l(lock);
    inside = true;
    changed.notify_all();
    changed.wait_for(l, std::chrono::seconds(10), [&] { return release; });
    return Answer(r);
  });
  AddContestant(Pilots, "Ann", "Berg");
  AddContestant(Pilots, "Eva", "Fink");
  TPilotRefDialog dialog;
  int finished = 0;
  QObject::connect(&dialog, &QDialog::finished, [&finished] { ++finished; });
  dialog.SetContestants(Pilots);
  dialog.Reference();
  {
    std::unique_lock<std::mutex> l(lock);
    // Waiting until the first request is inside the handler makes sure "Stop" arrives during row
    // 0's lookup.
    ASSERT_TRUE(changed.wait_for(l, std::chrono::seconds(10), [&] { return inside; }));
  }
  dialog.BtnCancelClick();  // "Stop": the dialog stays
  EXPECT_EQ(finished, 0);
  {
    std::lock_guard<std::mutex> l(lock);
    // The flag is set under the lock and the waiter is notified afterwards, so the handler cannot
    // miss the release.
    release = true;
  }
  changed.notify_all();
  // Row 0 still receives its answer, 778, but row 1 is never requested.
  ASSERT_TRUE(PumpUntil([&] { return !dialog.Looking(); }));
  EXPECT_EQ(dialog.BtnCancel->text(), QStringLiteral("Cancel"));
  EXPECT_EQ(dialog.RowEdit(0)->text(), QStringLiteral("778"));
  EXPECT_EQ(Server.RequestCount(), 1u) << "the second row is not looked up";
  EXPECT_TRUE(dialog.RowEdit(1)->text().isEmpty());
  // Once the lookup has ended, the same button cancels and closes the dialog as rejected.
  dialog.BtnCancelClick();
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

}  // namespace
