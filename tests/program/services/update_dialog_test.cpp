// The update announcement: its text, the change log and the release page.
#include "services/update_dialog.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include "core/url_container.h"

TEST(UpdateDialog, AnnouncesTheVersionAndOpensOnlyPages) {
  TUpdateDialog dialog;
  QStringList opened;
  // Urls are recorded here instead of being opened, so each click can be checked.
  dialog.OpenUrl = [&opened](const QUrl& url) { opened << url.toString(); };
  dialog.SetParams(QStringLiteral("Upgrade Volantis"), QStringLiteral("10.8"),
                   QStringLiteral("https://example.org/rel/10.8"));
  EXPECT_EQ(dialog.windowTitle(), "Upgrade Volantis");
  EXPECT_EQ(dialog.LabelText()->text(), "Volantis 10.8 is available.\n\r\n\rWould you like to upgrade?");
  EXPECT_EQ(dialog.NewLabel()->text(), "See what's new");

  dialog.NewLabelClick();
  ASSERT_EQ(opened.size(), 1);
  // The change-log link comes from the container's template with %s replaced by 10.76, not by the
  // announced 10.8.
  EXPECT_EQ(opened[0], QUrl(TUrlContainer().GetValue(QStringLiteral("VOLANTIS_CHANGELOG"))
                                .replace(QStringLiteral("%s"), QStringLiteral("10.76")))
                           .toString());
  EXPECT_TRUE(opened[0].contains(QStringLiteral("10.76")));

  // Shown first, so the hidden state after Yes proves the dialog closed itself.
  dialog.show();
  dialog.ButtonYesClick();
  EXPECT_EQ(opened.size(), 2);
  EXPECT_EQ(opened[1], "https://example.org/rel/10.8");
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_FALSE(dialog.isVisible());

  // No page given: the latest release page; a non-web address is not opened.
  TUpdateDialog fallback;
  QStringList other;
  fallback.OpenUrl = [&other](const QUrl& url) { other << url.toString(); };
  // Without a page argument, Yes falls back to the container's latest-release page.
  fallback.SetParams(QStringLiteral("t"), QStringLiteral("11"));
  fallback.ButtonYesClick();
  EXPECT_EQ(other, QStringList{QUrl(TUrlContainer().GetValue(QStringLiteral("VOLANTIS_LATEST_RELEASED_UPDATE"))).toString()});
  // A file address is refused: the count stays at one.
  fallback.SetParams(QStringLiteral("t"), QStringLiteral("11"), QStringLiteral("file:///bin/sh"));
  fallback.ButtonYesClick();
  EXPECT_EQ(other.size(), 1);
  fallback.ButtonNoClick();
  EXPECT_EQ(fallback.result(), QDialog::Rejected);
}
