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

  FPageControl = new QTabWidget(this);
  FPageControl->setObjectName(QStringLiteral("PageControl"));
  FRouteEdit = new TRouteEditFrame;
  FRouteEdit->setObjectName(QStringLiteral("RouteEdit"));
  FRouteEdit->ActiveWps = activeWps;
  FFrmOzSet = new TFrameOzSet(settings);
  FFrmOzSet->setObjectName(QStringLiteral("FrmOzSet"));
  FMiscFrame = new TTaskSet;
  FMiscFrame->setObjectName(QStringLiteral("MiscFrame"));
  FFrmStarts = new TFrmStartPoints;
  FFrmStarts->setObjectName(QStringLiteral("FrmStarts"));
  FFrmStarts->ActiveWps = activeWps;
  auto* share = new QWidget;
  share->setObjectName(QStringLiteral("SharePage"));
  FLabelScan = new QLabel(tr("Scan this QR code with Skyrest"), share);
  FLabelScan->setObjectName(QStringLiteral("LabelScan"));
  FLabelScan->setAlignment(Qt::AlignCenter);
  FImageQR = new QLabel(share);
  FImageQR->setObjectName(QStringLiteral("ImageQR"));
  FImageQR->setFixedSize(kQrSize, kQrSize);
  FImageQR->setCursor(Qt::PointingHandCursor);
  FImageQR->installEventFilter(this);
  auto* shareLayout = new QVBoxLayout(share);
  shareLayout->addWidget(FLabelScan);
  shareLayout->addWidget(FImageQR, 1, Qt::AlignHCenter);
  FPages[pgTask] = FRouteEdit;
  FPages[pgZone] = FFrmOzSet;
  FPages[pgOptions] = FMiscFrame;
  FPages[pgStarts] = FFrmStarts;
  FPages[pgShare] = share;
  FPageControl->addTab(FRouteEdit, tr("&Task"));
  FPageControl->addTab(FFrmOzSet, tr("&Observation Zone"));
  FPageControl->addTab(FMiscFrame, tr("O&ptions"));
  FPageControl->addTab(FFrmStarts, tr("&Start points"));
  FPageControl->addTab(share, tr("Share"));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &TTaskOptions::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &TTaskOptions::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(FPageControl, 1);
  layout->addWidget(buttons);
  resize(640, 520);

  // Beside the point asked for, inside the main window's area and never off screen.
  QSize area = parent && parent->window() ? parent->window()->size() : QSize();
  if (area.isEmpty() && QGuiApplication::primaryScreen()) area = QGuiApplication::primaryScreen()->availableSize();
  move(std::max(0, std::min(at.x() + 10, area.width() - width())),
       std::max(0, std::min(at.y() + 10, area.height() - height())));

  TTaskContext ctx = TTaskContext::Current();
  FCopy->Assign(&task, ctx);
  FFrmOzSet->LoadTask(FCopy.get(), pointIndex);
  FMiscFrame->LoadTask(FCopy.get());
  FFrmStarts->LoadSetting(&FCopy->Setting);
  FFrmStarts->LoadStarts(&FCopy->Starts);
  FRouteEdit->SetTask(FCopy.get(), true);
  FRouteEdit->OnTemplateChanged = [this](TRouteEditFrame*) { FMiscFrame->LoadTask(FCopy.get()); };

  TTaskDialogCompetition& competition = TaskDialogCompetition();
  if (competition.ApplyAccessMode) competition.ApplyAccessMode(this);
  if (competition.IsHangOrParaglider && competition.IsHangOrParaglider())
    FPageControl->removeTab(FPageControl->indexOf(FFrmStarts));

  QWidget* first = pointIndex < 0 ? FPages[pgTask] : FPages[pgZone];
  FPageControl->setCurrentWidget(first);
  FActivePage = first;
  PageShown(first);
  connect(FPageControl, &QTabWidget::currentChanged, this, &TTaskOptions::PageChanged);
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
  return FPageControl->indexOf(w) >= 0 ? w : nullptr;
}

void TTaskOptions::RenewSmallMap() {
  if (FFrmOzSet) FFrmOzSet->RepaintZone();
}

void TTaskOptions::ShowPage(TPage page) {
  if (QWidget* w = Page(page)) FPageControl->setCurrentWidget(w);
}

void TTaskOptions::PageChanged(int index) {
  QWidget* next = FPageControl->widget(index);
  if (next == FActivePage) return;
  PageLeft(FActivePage);
  FActivePage = next;
  PageShown(next);
}

void TTaskOptions::PageLeft(QWidget* page) {
  if (page == FFrmOzSet) {
    FFrmOzSet->SaveTask();
  } else if (page == FMiscFrame) {
    FMiscFrame->SaveTask();
  } else if (page == FFrmStarts) {
    // The page loads the working copy again when shown: its edits go there first.
    FCopy->Starts.Assign(FFrmStarts->Starts());
    FCopy->Setting.MultiStart = FFrmStarts->Setting().MultiStart;
  }
}

void TTaskOptions::PageShown(QWidget* page) {
  if (page == FRouteEdit) {
    FRouteEdit->SetTask(FCopy.get(), false);
    FRouteEdit->RefreshGrid();
  } else if (page == FFrmOzSet) {
    FFrmOzSet->LoadTask(FCopy.get(), FFrmOzSet->PointIndex());
  } else if (page == FMiscFrame) {
    FMiscFrame->LoadTask(FCopy.get());
  } else if (page == FFrmStarts) {
    FFrmStarts->LoadSetting(&FCopy->Setting);
    FFrmStarts->LoadStarts(&FCopy->Starts);
  } else if (page == FPages[pgShare]) {
    QImage picture(FImageQR->size(), QImage::Format_RGB32);
    picture.fill(Qt::white);
    FCopy->PaintQRCode(picture);
    FImageQR->setPixmap(QPixmap::fromImage(picture));
  }
}

void TTaskOptions::ImageQRClick() { QGuiApplication::clipboard()->setText(FCopy->GetQRJson()); }

bool TTaskOptions::eventFilter(QObject* watched, QEvent* e) {
  if (watched == FImageQR && e->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
    ImageQRClick();
    return true;
  }
  return QDialog::eventFilter(watched, e);
}

void TTaskOptions::accept() {
  if (FPageControl->currentWidget() == FFrmOzSet) FFrmOzSet->SaveTask();
  FMiscFrame->SaveTask();
  FCopy->Starts.Assign(FFrmStarts->Starts());
  FCopy->Setting.MultiStart = FFrmStarts->Setting().MultiStart;
  const TTaskContext ctx = TTaskContext::Current();
  FCopy->Recalc(ctx);
  FTask.Assign(FCopy.get(), ctx);
  QDialog::accept();
}
