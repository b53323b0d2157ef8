#include "mapviews/task_options_dialog.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "mapviews/oz_set_frame.h"
#include "mapviews/route_edit_frame.h"
#include "mapviews/start_points_frame.h"
#include "mapviews/task_set_frame.h"
#include "planning/task.h"

namespace {

TTaskOptions* gCurrent = nullptr;
constexpr int kQrSize = 300;  // pixels

}  // namespace

TTaskDialogCompetition& TaskDialogCompetition() noexcept {
  static TTaskDialogCompetition competition;
  return competition;
}

TTaskOptions::TTaskOptions(TSettingValues& settings, QPoint at, int pointIndex, TTask& task, TWpContainer* wps,
                           QWidget* parent)
    : QDialog(parent), FTask(task), FCopy(std::make_unique<TTask>()) {
  setObjectName(QStringLiteral("TaskOptions"));
  setWindowTitle(tr("Task Properties"));
  gCurrent = this;
  const auto activeWps = [wps] { return wps; };

  PageControl = new QTabWidget(this);
  PageControl->setObjectName(QStringLiteral("PageControl"));
  RouteEdit = new TRouteEditFrame;
  RouteEdit->ActiveWps = activeWps;
  FrmOzSet = new TFrameOzSet(settings);
  MiscFrame = new TTaskSet;
  FrmStarts = new TFrmStartPoints;
  FrmStarts->ActiveWps = activeWps;
  auto* share = new QWidget;
  share->setObjectName(QStringLiteral("SharePage"));
  LabelScan = new QLabel(tr("Scan this QR code with Skyrest"), share);
  LabelScan->setAlignment(Qt::AlignCenter);
  ImageQR = new QLabel(share);
  ImageQR->setObjectName(QStringLiteral("ImageQR"));
  ImageQR->setFixedSize(kQrSize, kQrSize);
  ImageQR->setCursor(Qt::PointingHandCursor);
  ImageQR->installEventFilter(this);
  auto* shareLayout = new QVBoxLayout(share);
  shareLayout->addWidget(LabelScan);
  shareLayout->addWidget(ImageQR, 1, Qt::AlignHCenter);
  FPages[pgTask] = RouteEdit;
  FPages[pgZone] = FrmOzSet;
  FPages[pgOptions] = MiscFrame;
  FPages[pgStarts] = FrmStarts;
  FPages[pgShare] = share;
  PageControl->addTab(RouteEdit, tr("&Task"));
  PageControl->addTab(FrmOzSet, tr("&Observation Zone"));
  PageControl->addTab(MiscFrame, tr("O&ptions"));
  PageControl->addTab(FrmStarts, tr("&Start points"));
  PageControl->addTab(share, tr("Share"));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &TTaskOptions::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &TTaskOptions::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(PageControl, 1);
  layout->addWidget(buttons);
  resize(640, 520);

  // Beside the point asked for, inside the main window's area and never off screen.
  QSize area = parent && parent->window() ? parent->window()->size() : QSize();
  if (area.isEmpty() && QGuiApplication::primaryScreen()) area = QGuiApplication::primaryScreen()->availableSize();
  move(std::max(0, std::min(at.x() + 10, area.width() - width())),
       std::max(0, std::min(at.y() + 10, area.height() - height())));

  TTaskContext ctx = TTaskContext::Current();
  FCopy->Assign(&task, ctx);
  FrmOzSet->LoadTask(FCopy.get(), pointIndex);
  MiscFrame->LoadTask(FCopy.get());
  FrmStarts->LoadSetting(&FCopy->Setting);
  FrmStarts->LoadStarts(&FCopy->Starts);
  RouteEdit->SetTask(FCopy.get(), true);
  RouteEdit->OnTemplateChanged = [this](TRouteEditFrame*) { MiscFrame->LoadTask(FCopy.get()); };

  TTaskDialogCompetition& competition = TaskDialogCompetition();
  if (competition.ApplyAccessMode) competition.ApplyAccessMode(this);
  if (competition.IsHangOrParaglider && competition.IsHangOrParaglider())
    PageControl->removeTab(PageControl->indexOf(FrmStarts));

  QWidget* first = pointIndex < 0 ? FPages[pgTask] : FPages[pgZone];
  PageControl->setCurrentWidget(first);
  FActivePage = first;
  PageShown(first);
  connect(PageControl, &QTabWidget::currentChanged, this, &TTaskOptions::PageChanged);
}

TTaskOptions::~TTaskOptions() {
  if (gCurrent == this) gCurrent = nullptr;
}

TTaskOptions* TTaskOptions::Current() noexcept { return gCurrent; }

bool TTaskOptions::Execute(TSettingValues& settings, QPoint at, int pointIndex, TTask& task, TWpContainer* wps,
                           QWidget* parent) {
  TTaskOptions dialog(settings, at, pointIndex, task, wps, parent);
  return dialog.exec() == QDialog::Accepted;
}

QWidget* TTaskOptions::Page(TPage page) const {
  QWidget* w = FPages[page];
  return PageControl->indexOf(w) >= 0 ? w : nullptr;
}

void TTaskOptions::RenewSmallMap() {
  if (FrmOzSet) FrmOzSet->OzPb->update();
}

void TTaskOptions::ShowPage(TPage page) {
  if (QWidget* w = Page(page)) PageControl->setCurrentWidget(w);
}

void TTaskOptions::PageChanged(int index) {
  QWidget* next = PageControl->widget(index);
  if (next == FActivePage) return;
  PageLeft(FActivePage);
  FActivePage = next;
  PageShown(next);
}

void TTaskOptions::PageLeft(QWidget* page) {
  if (page == FrmOzSet) {
    FrmOzSet->SaveTask();
  } else if (page == MiscFrame) {
    MiscFrame->SaveTask();
  } else if (page == FrmStarts) {
    // The page loads the working copy again when shown: its edits go there first.
    FCopy->Starts.Assign(FrmStarts->Starts());
    FCopy->Setting.MultiStart = FrmStarts->Setting().MultiStart;
  }
}

void TTaskOptions::PageShown(QWidget* page) {
  if (page == RouteEdit) {
    RouteEdit->SetTask(FCopy.get(), false);
    RouteEdit->RefreshGrid();
  } else if (page == FrmOzSet) {
    FrmOzSet->LoadTask(FCopy.get(), FrmOzSet->PointIndex());
  } else if (page == MiscFrame) {
    MiscFrame->LoadTask(FCopy.get());
  } else if (page == FrmStarts) {
    FrmStarts->LoadSetting(&FCopy->Setting);
    FrmStarts->LoadStarts(&FCopy->Starts);
  } else if (page == FPages[pgShare]) {
    QImage picture(ImageQR->size(), QImage::Format_RGB32);
    picture.fill(Qt::white);
    FCopy->PaintQRCode(picture);
    ImageQR->setPixmap(QPixmap::fromImage(picture));
  }
}

void TTaskOptions::ImageQRClick() { QGuiApplication::clipboard()->setText(FCopy->GetQRJson()); }

bool TTaskOptions::eventFilter(QObject* watched, QEvent* e) {
  if (watched == ImageQR && e->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
    ImageQRClick();
    return true;
  }
  return QDialog::eventFilter(watched, e);
}

void TTaskOptions::accept() {
  if (PageControl->currentWidget() == FrmOzSet) FrmOzSet->SaveTask();
  MiscFrame->SaveTask();
  FCopy->Starts.Assign(FrmStarts->Starts());
  FCopy->Setting.MultiStart = FrmStarts->Setting().MultiStart;
  const TTaskContext ctx = TTaskContext::Current();
  FCopy->Recalc(ctx);
  FTask.Assign(FCopy.get(), ctx);
  QDialog::accept();
}
