/*
 * Builds the release announcement from a wrapped message, a link-styled "See what's new" label and
 * Update/Close buttons, with the dialog fixed to the size of its content. SetParams fills the
 * caption, the message and the release page before the dialog is shown. Clicks on the label arrive
 * through the event filter. Both link paths go through Open, which passes only http and https
 * addresses to the OpenUrl hook, or to the desktop's browser when that hook is empty.
 */
#include "services/update_dialog.h"

#include <QDesktopServices>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/update_check.h"
#include "core/url_container.h"

TUpdateDialog::TUpdateDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("UpdateDialog"));
  FLabelText = new QLabel(this);
  FLabelText->setObjectName(QStringLiteral("LabelText"));
  FLabelText->setWordWrap(true);
  FLabelText->setMinimumWidth(320);
  FNewLabel = new QLabel(tr("See what's new"), this);
  FNewLabel->setObjectName(QStringLiteral("NewLabel"));
  FNewLabel->setCursor(Qt::PointingHandCursor);
  FNewLabel->setStyleSheet(QStringLiteral("color: palette(link);"));
  // The dialog watches the label's pointer and mouse events itself, because a QLabel has no click
  // signal.
  FNewLabel->installEventFilter(this);
  FButtonYes = new QPushButton(tr("Update"), this);
  FButtonYes->setObjectName(QStringLiteral("ButtonYes"));
  FButtonYes->setDefault(true);
  FButtonNo = new QPushButton(tr("Close"), this);
  FButtonNo->setObjectName(QStringLiteral("ButtonNo"));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(FButtonYes);
  buttons->addWidget(FButtonNo);
  auto* main = new QVBoxLayout(this);
  main->addWidget(FLabelText);
  main->addWidget(FNewLabel);
  main->addLayout(buttons);
  main->setSizeConstraint(QLayout::SetFixedSize);
  connect(FButtonYes, &QPushButton::clicked, this, &TUpdateDialog::ButtonYesClick);
  connect(FButtonNo, &QPushButton::clicked, this, &TUpdateDialog::ButtonNoClick);
}

void TUpdateDialog::SetParams(const QString& title, const QString& version, const QString& releasePage) {
  setWindowTitle(title);
  // The "%s" placeholder is replaced only after translation, so the lookup text stays the same for
  // every version.
  FLabelText->setText(tr("Volantis %s is available.").replace(QLatin1String("%s"), version) +
                      QStringLiteral("\n\r\n\r") + tr("Would you like to upgrade?"));
  FReleasePage = releasePage;
}

void TUpdateDialog::Open(const QString& address) {
  const QUrl url(address);
  // Only web pages are opened.
  if (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")) return;
  if (OpenUrl) OpenUrl(url);
  else QDesktopServices::openUrl(url);
}

void TUpdateDialog::NewLabelClick() {
  Open(TUrlContainer().GetValue(QStringLiteral("VOLANTIS_CHANGELOG"))
           .replace(QLatin1String("%s"), QLatin1String(kOwnUpdateVersion)));
}

void TUpdateDialog::ButtonYesClick() {
  Open(FReleasePage.isEmpty() ? TUrlContainer().GetValue(QStringLiteral("VOLANTIS_LATEST_RELEASED_UPDATE"))
                              : FReleasePage);
  // The dialog is accepted even when Open dropped the address, so the caller cannot tell whether a
  // page opened.
  accept();
}

void TUpdateDialog::ButtonNoClick() { done(QDialog::Rejected); }

bool TUpdateDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == FNewLabel) {
    QFont font = FNewLabel->font();
    switch (event->type()) {
      case QEvent::Enter:
      case QEvent::Leave:
        // Underlined while the pointer is over it.
        font.setUnderline(event->type() == QEvent::Enter);
        FNewLabel->setFont(font);
        break;
      // A release of any mouse button counts as a click and is consumed here, so the label never
      // receives it.
      case QEvent::MouseButtonRelease:
        NewLabelClick();
        return true;
      default:
        break;
    }
  }
  return QDialog::eventFilter(watched, event);
}
