// "Publishing contest" over the loopback fake of the scoring service: the
// steps reach the dialog, closing it mid-upload lets the upload finish
// unseen, and the box closes it after a success only.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <atomic>
#include <chrono>
#include <memory>

#include "../competition/publish_fixture.h"
#include "competitionviews/contest_publish_dialog.h"

namespace {

TEST(PublishDialog, ClosingDuringTheUploadLetsItFinishWithoutAResult) {
  TPublishFixture f;
  auto release = std::make_shared<std::promise<void>>();
  std::shared_future<void> released = release->get_future().share();
  auto arrived = std::make_shared<std::atomic<bool>>(false);
  // The lambda holds shared pointers, so its state lives as long as the server thread needs it.
  // exchange(true) lets only the first POST wait; later requests pass at once. The wait ends when
  // the test releases it or after kWaitLimitMs.
  f.Service.BeforeReply = [released, arrived](const loopback::HttpRequest& r) {
    if (r.method != "POST" || arrived->exchange(true)) return;
    released.wait_for(std::chrono::milliseconds(kWaitLimitMs));
  };
  f.ServeAll();
  TContestPublishDialog dialog(nullptr, &f.Window);
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Publishing contest"));
  EXPECT_EQ(dialog.CheckClose->text(), QStringLiteral("&Close this dialog when upload completes"));
  EXPECT_EQ(CurrentContestWin(), &f.Window);
  dialog.show();
  // While the first POST is held, the dialog is in its upload step: the title reads "Uploading
  // data", progress is at 40 and the animation runs.
  ASSERT_TRUE(PumpUntil([&] { return arrived->load(); }));
  EXPECT_EQ(dialog.TitleLabel->text(), QStringLiteral("Uploading data"));
  EXPECT_EQ(dialog.ProgressBar->value(), 40);
  EXPECT_TRUE(dialog.Animate->Active());
  // Closing the dialog sets PublishCancelled on the class; the held upload then goes on once it is
  // released.
  dialog.close();
  EXPECT_TRUE(f.Class->PublishCancelled.load());
  release->set_value();
  // Wait for every contest thread to end, so the upload and the download after it have both run
  // before the dialog is checked.
  ASSERT_TRUE(PumpUntil([] { return TContestThread::Running() == 0; }));
  EXPECT_FALSE(dialog.Ended()) << "no result reaches a closed dialog";
  EXPECT_EQ(dialog.TitleLabel->text(), QStringLiteral("Uploading data"));
  EXPECT_EQ(f.Uploads(), 1);
  EXPECT_EQ(f.Service.Count("GET", "/rpt/v1/contests/77/download"), 1) << "the publish ran to its end";
  // The dialog made the fixture's window current; it is cleared so later tests start without one.
  SetCurrentContestWin(nullptr);
}

TEST(PublishDialog, TheBoxClosesTheDialogAfterASuccessOnly) {
  for (const bool success : {true, false}) {
    TPublishFixture f;
    // ServeAll lets the whole publish succeed. ServeHelloOnly answers only the first step, so the
    // publish ends with the denied title.
    if (success)
      f.ServeAll();
    else
      f.ServeHelloOnly();
    TContestPublishDialog dialog(nullptr, &f.Window);
    dialog.CheckClose->setChecked(true);
    dialog.show();
    ASSERT_TRUE(PumpUntil([&] { return dialog.Ended() && TContestThread::Running() == 0; })) << success;
    // With the close box ticked, the dialog hides itself only after a success and is then
    // accepted. After a failure it stays visible with the error title. Both cases end with Close
    // on the button and the animation stopped.
    EXPECT_EQ(dialog.isVisible(), !success) << success;
    EXPECT_EQ(dialog.BtnCancel->text(), QStringLiteral("Close"));
    EXPECT_FALSE(dialog.Animate->Active());
    if (success) {
      EXPECT_EQ(dialog.result(), QDialog::Accepted);
    } else {
      EXPECT_EQ(dialog.TitleLabel->text(), QStringLiteral("Permision denied"));
    }
    SetCurrentContestWin(nullptr);
  }
}

TEST(PublishDialog, WithoutAWindowNothingStarts) {
  // Without a window no thread starts, and the button keeps its Cancel caption.
  TContestPublishDialog dialog(nullptr, nullptr);
  dialog.show();
  PumpEventsOnce();
  EXPECT_EQ(TContestThread::Running(), 0);
  EXPECT_EQ(dialog.BtnCancel->text(), QStringLiteral("Cancel"));
}

}  // namespace
