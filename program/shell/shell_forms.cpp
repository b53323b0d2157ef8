#include "shell/shell_forms.h"

#include <QApplication>
#include <QDate>
#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "core/app_paths.h"
#include "core/prompt.h"
#include "widgets/form_shaper.h"
#include "shell/home_screen.h"
#include "shell/program_entry.h"

namespace {
QDate BuildDate() { return QLocale::c().toDate(QStringLiteral(__DATE__).simplified(), QStringLiteral("MMM d yyyy")); }
}  // namespace

QString VersionText() {
  return QCoreApplication::translate("TTitleForm", "Version %1 (Build %2)")
      .arg(QLatin1String(kProgramVersion), QLocale().toString(BuildDate(), QLocale::ShortFormat));
}

TTitleForm::TTitleForm(QWidget* owner)
    : QDialog(owner, owner ? Qt::Dialog : (Qt::SplashScreen | Qt::FramelessWindowHint)), FAbout(owner != nullptr) {
  setObjectName(QStringLiteral("TitleForm"));
  setWindowTitle(tr("About Volantis"));
  auto* layout = new QVBoxLayout(this);
  auto* title = new QLabel(QStringLiteral("<h1>Volantis</h1>"), this);
  FVersion = new QLabel(VersionText(), this);
  FVersion->setObjectName(QStringLiteral("VersionLabel"));
  FStatus = new QLabel(this);
  FStatus->setObjectName(QStringLiteral("StatusLabel"));
  FProgress = new QProgressBar(this);
  FProgress->setObjectName(QStringLiteral("StatusProgressBar"));
  FProgress->setRange(0, 100);
  FProgress->setValue(0);
  FProgress->setTextVisible(false);
  layout->addWidget(title);
  layout->addWidget(FVersion);
  if (FAbout) {
    // Credits.rtf beside the program, shown as rich text; none is no error.
    FCredits = new QTextBrowser(this);
    FCredits->setObjectName(QStringLiteral("CreditText"));
    QFile credits(GetProgramDir() + QStringLiteral("Credits.rtf"));
    if (credits.open(QIODevice::ReadOnly)) FCredits->setHtml(QString::fromUtf8(credits.readAll()));
    layout->addWidget(FCredits);
    FStatus->hide();
    FProgress->hide();
  }
  layout->addWidget(FStatus);
  layout->addWidget(FProgress);
  resize(420, FAbout ? 360 : 180);
  if (!FAbout) {
    // The splash is its picture, borderless, dragged anywhere by it. The
    // about box keeps the window manager's frame, which moves and closes it.
    FShaper = new TFormShaper(this);
    FShaper->SetBkgndBitmap(QPixmap::fromImage(HomePicture(QStringLiteral("HOMEHEADERJPG"), QSize(478, 286))));
    title->hide();
    QPalette onPicture = palette();
    onPicture.setColor(QPalette::WindowText, Qt::white);
    for (QLabel* label : {FVersion, FStatus}) label->setPalette(onPicture);
    layout->insertStretch(0, 1);
  }
}

void TTitleForm::ShowStatus(int percent, const QString& text) {
  if (text.isEmpty()) {
    FStatus->clear();
    FProgress->setValue(0);
  } else {
    FStatus->setText(text + QStringLiteral("..."));
    FProgress->setValue(std::clamp(percent, 0, 100));
  }
  if (isVisible()) repaint();
}

QString TTitleForm::StatusText() const { return FStatus->text(); }

int TTitleForm::StatusPercent() const { return FProgress->value(); }

void TTitleForm::keyReleaseEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape) close();
}

void TTitleForm::mousePressEvent(QMouseEvent*) { close(); }

TEulaForm::TEulaForm(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("EulaForm"));
  // The form comes only while the terms were never accepted (a first start):
  // it is the licence agreement, not a change to one already known.
  setWindowTitle(tr("License Agreement"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("<b>") + tr("License Agreement") + QStringLiteral("</b>"), this));
  layout->addWidget(new QLabel(tr("Please read the following important information before continuing."), this));
  // The form's own text is empty.
  layout->addWidget(new QLabel(QString(), this));
  FMemo = new QPlainTextEdit(this);
  FMemo->setReadOnly(true);
  QFile terms(GetTermsFilePath());
  if (terms.open(QIODevice::ReadOnly)) FMemo->setPlainText(QString::fromUtf8(terms.readAll()));
  layout->addWidget(FMemo);
  FAccept = new QRadioButton(tr("I &accept the agreement"), this);
  FDecline = new QRadioButton(tr("I &do not accept the agreement"), this);
  FDecline->setChecked(true);
  layout->addWidget(FAccept);
  layout->addWidget(FDecline);
  auto* buttons = new QHBoxLayout;
  FCont = new QPushButton(tr("Continue"), this);
  FCancel = new QPushButton(tr("Cancel"), this);
  FCont->setEnabled(false);
  buttons->addStretch();
  buttons->addWidget(FCont);
  buttons->addWidget(FCancel);
  layout->addLayout(buttons);
  connect(FAccept, &QRadioButton::toggled, this, [this] { FCont->setEnabled(FAccept->isChecked()); });
  connect(FCont, &QPushButton::clicked, this, &QDialog::accept);
  connect(FCancel, &QPushButton::clicked, this, &TEulaForm::ButtonCancelClick);
  resize(560, 460);
}

void TEulaForm::ButtonCancelClick() {
  // The question's two leading texts are empty.
  const QString text = QStringLiteral("\r\n\r\n\r\n\r\n") + tr("Exit Volantis?");
  if (PromptAsk(TPromptKind::Confirmation, text, pbYes | pbNo) == mrYes) reject();
}

TOlcDialog::TOlcDialog(QWidget* owner, const QString& homeUrl) : QDialog(owner) {
  setObjectName(QStringLiteral("OlcDialog"));
  setWindowTitle(tr("OLC upload disabled"));
  auto* layout = new QVBoxLayout(this);
  auto* text = new QLabel(tr("This functionality was disabled by the OLC Team. ") + QStringLiteral("\n\n") +
                              tr("If you want to help reverse that decision please read more here:"),
                          this);
  text->setWordWrap(true);
  layout->addWidget(text);
  const QString page = homeUrl + QStringLiteral("/2020/03/olc-upload-disabled/");
  auto* link = new QLabel(QStringLiteral("<a href=\"%1\">%1</a>").arg(page.toHtmlEscaped()), this);
  link->setObjectName(QStringLiteral("NewLabel"));
  link->setOpenExternalLinks(true);
  layout->addWidget(link);
  auto* close = new QPushButton(tr("Close"), this);
  connect(close, &QPushButton::clicked, this, &QDialog::close);
  layout->addWidget(close);
}
