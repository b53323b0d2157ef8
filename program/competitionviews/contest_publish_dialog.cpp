/*
 * Runs one publish of a competition window's current class and shows its progress. The constructor
 * sends the class's progress callback to this dialog and posts step 0. UMPublishStep starts the
 * publish thread on step 0; any later step is taken as the end, which restores the old callback,
 * stops the spinner and turns Cancel into Close. Cancel, Escape and the close box only set the
 * class's cancel flag and hide the dialog. TBusyIndicator turns twelve dots on its own timer until
 * stopped. The destructor saves the auto-close choice and gives the class back its callback.
 */
#include "competitionviews/contest_publish_dialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "competition/contest_win.h"
#include "core/setting.h"
#include "flights/flight_ui.h"
#include "widgets/main_window.h"

// --- TBusyIndicator

TBusyIndicator::TBusyIndicator(QWidget* parent) : QWidget(parent), FTimer(new QTimer(this)) {
  setObjectName(QStringLiteral("Animate"));
  setFixedSize(48, 48);
  connect(FTimer, &QTimer::timeout, this, [this] {
    // Twelve steps, one per dot, at 80 ms each, so a full turn takes 960 ms.
    FStep = (FStep + 1) % 12;
    update();
  });
  FTimer->start(80);
}

void TBusyIndicator::Stop() { FTimer->stop(); }
bool TBusyIndicator::Active() const { return FTimer->isActive(); }

void TBusyIndicator::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QPointF centre(width() / 2.0, height() / 2.0);
  // The 6 px inset keeps the 4 px-radius dots inside the widget; at 48×48 the ring radius is 18.
  const double radius = std::min(width(), height()) / 2.0 - 6;
  for (int i = 0; i < 12; ++i) {
    // π/6 rad puts the twelve dots 30° apart.
    const double angleRad = i * M_PI / 6;
    // The dot at the step is darkest, the ones behind it fade.
    const int age = (FStep - i + 12) % 12;
    QColor colour = palette().color(QPalette::Highlight);
    // Alpha drops by 18 for each step behind the current dot: 255 at the current one, 57 at age
    // 11. Once stopped, every dot is drawn at 90, which shows a still ring.
    colour.setAlpha(FTimer->isActive() ? 255 - age * 18 : 90);
    p.setBrush(colour);
    p.setPen(Qt::NoPen);
    p.drawEllipse(centre + QPointF(std::cos(angleRad), std::sin(angleRad)) * radius, 4, 4);
  }
}

// --- TContestPublishDialog

TContestPublishDialog::TContestPublishDialog(QWidget* owner, IContestWin* window)
    : QDialog(owner), FWindow(window) {
  setObjectName(QStringLiteral("ContestPublishDialog"));
  setWindowTitle(QStringLiteral("Publishing contest"));
  Animate = new TBusyIndicator(this);
  TitleLabel = new QLabel(this);
  TitleLabel->setObjectName(QStringLiteral("TitleLabel"));
  TitleLabel->setMinimumWidth(320);
  TitleLabel->setWordWrap(true);
  auto* bevel = new QFrame(this);
  bevel->setFrameShape(QFrame::HLine);
  bevel->setFrameShadow(QFrame::Sunken);
  ProgressBar = new QProgressBar(this);
  ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
  ProgressBar->setRange(0, 100);
  ProgressBar->setValue(0);
  CheckClose = new QCheckBox(QStringLiteral("&Close this dialog when upload completes"), this);
  CheckClose->setObjectName(QStringLiteral("CheckClose"));
  BtnCancel = new QPushButton(QStringLiteral("Cancel"), this);
  BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
  connect(BtnCancel, &QPushButton::clicked, this, [this] { BtnCancelClick(); });

  auto* top = new QHBoxLayout;
  top->addWidget(Animate);
  top->addWidget(TitleLabel, 1);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(CheckClose, 1);
  bottom->addWidget(BtnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(bevel);
  layout->addWidget(ProgressBar);
  layout->addLayout(bottom);

  // The auto-close box starts from the saved setting; the destructor writes the user's choice
  // back.
  if (const TSettingValues* settings = MainWindow().Settings()) CheckClose->setChecked(settings->CompLoadAutoClose);
  if (!window) return;
  SetCurrentContestWin(window);
  FContest = window->Contest();
  if (!FContest) return;
  // The class's previous callback is kept so it can be restored at the end report or on
  // destruction, whichever comes first.
  FOldProgress = FContest->OnProgress;
  // The class may outlive this dialog: a late report finds it gone.
  FContest->OnProgress = [self = QPointer<TContestPublishDialog>(this)](TContest* sender, uint8_t percent,
                                                                       const QString& text) {
    if (self) self->OnPublishProgress(sender, percent, text);
  };
  // Posted rather than called, so the thread starts only once the dialog's event loop is running
  // under exec.
  PostPublishStep(this, this, 0, 0);
}

TContestPublishDialog::~TContestPublishDialog() {
  if (TSettingValues* settings = MainWindow().Settings()) settings->CompLoadAutoClose = CheckClose->isChecked();
  if (FContest) FContest->OnProgress = FOldProgress;
}

void TContestPublishDialog::OnPublishProgress(TContest*, uint8_t percent, const QString& text) {
  TitleLabel->setText(text);
  ProgressBar->setValue(percent);
}

// wParam 0 starts the run. Any other value is the end report, and lParam above zero means the
// publish succeeded.
void TContestPublishDialog::UMPublishStep(int wParam, intptr_t lParam) {
  if (!FContest) return;
  if (wParam == 0) {
    // The thread is given the forwarding callback installed above, so its reports reach this
    // dialog only while the dialog exists.
    StartPublishThread(*FContest, this, this, FWindow, FContest->OnProgress);
    return;
  }
  FEnded = true;
  FContest->OnProgress = FOldProgress;
  Animate->Stop();
  BtnCancel->setText(QStringLiteral("Close"));
  // The main window's progress display is cleared, when the main window has one.
  if (auto* display = dynamic_cast<IProgressDisplay*>(&MainWindow())) display->ShowProgress(this, 0, QString());
  // The dialog closes itself only after a successful run with the box ticked; otherwise it stays
  // open with a Close button.
  if (lParam > 0 && CheckClose->isChecked()) accept();
}

void TContestPublishDialog::Cancel() {
  // Only a flag on the class is set; the publish thread decides when, or whether, to stop.
  if (FContest) FContest->PublishCancelled = true;
}

void TContestPublishDialog::BtnCancelClick() {
  Cancel();
  QDialog::reject();
}

void TContestPublishDialog::reject() {
  Cancel();
  QDialog::reject();
}

void TContestPublishDialog::closeEvent(QCloseEvent* event) {
  Cancel();
  QDialog::closeEvent(event);
}

int ExecPublishDialog(QWidget* owner, IContestWin* window) {
  // The dialog lives on the stack, so its destructor restores the class's callback as soon as exec
  // returns.
  TContestPublishDialog dialog(owner, window);
  return dialog.exec();
}
