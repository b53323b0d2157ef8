#include "flightviews/open_flight_dialog.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QSettings>
#include <QTimer>
#include <QTreeView>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "core/app_error.h"
#include "core/distance.h"
#include "core/file_types.h"
#include "core/setting.h"
#include "core/units.h"
#include "flights/flight.h"
#include "flights/flight_digest.h"
#include "flights/flight_loader.h"
#include "planning/declared_task.h"
#include "planning/stat_list.h"
#include "planning/task.h"
#include "planning/task_point.h"

namespace {

QString Hms(int tsec) {
  const int s = std::max(tsec, 0);
  return QStringLiteral("%1:%2:%3")
      .arg(s / 3600, 2, 10, QChar(u'0'))
      .arg(s / 60 % 60, 2, 10, QChar(u'0'))
      .arg(s % 60, 2, 10, QChar(u'0'));
}

// The first flight of a log, thinned; never a converter program.
void ReadFirstFlight(TIgcStringList& lines, const QString& path) {
  int position = 0;
  const int kind = FlightFileKind(path);
  if (kind == ffkLo4 || kind == ffkLog73836 || kind == ffkLog74136) {
    const std::vector<TListedFlight> flights = ListFlightsInFile(path, kind);
    if (flights.empty()) throw EAppError(QString());
    position = flights.front().Object;
  }
  ReadFlightDigest(lines, path, position, false);
}

}  // namespace

// The paint box of the preview.
class TFilePreview::TBox final : public QWidget {
 public:
  explicit TBox(TFilePreview* owner) : QWidget(owner), FOwner(owner) { setMinimumSize(200, 200); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    FOwner->Paint(p, size());
  }

 private:
  TFilePreview* FOwner;
};

TFilePreview::TFilePreview(int mode, QWidget* parent)
    : QFrame(parent), FFlight(std::make_unique<TFlight>()), FReader(ReadFirstFlight) {
  setObjectName(QStringLiteral("FilePreview"));
  FFlight->SetDeclaredTask(std::make_unique<TDeclaredTask>());
  FFlight->SetOnChange({});
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* buttons = new QHBoxLayout;
  const QString captions[3] = {tr("Flight Information"), tr("Route Preview"), tr("Barogram Preview")};
  for (int i = 0; i < 3; ++i) {
    auto* b = new QToolButton(this);
    b->setText(captions[i]);
    b->setCheckable(true);
    b->setAutoRaise(true);
    FButtons[i] = b;
    buttons->addWidget(b);
    connect(b, &QToolButton::clicked, this, [this, i](bool down) {
      // At most one button is down; a click on the down one switches all off.
      for (int k = 0; k < 3; ++k)
        if (k != i) FButtons[k]->setChecked(false);
      FMode = down ? i + 1 : 0;
      LoadPreview();
    });
  }
  buttons->addStretch();
  layout->addLayout(buttons);
  auto* scroll = new QScrollArea(this);
  FBox = new TBox(this);
  scroll->setWidget(FBox);
  scroll->setWidgetResizable(true);
  layout->addWidget(scroll, 1);
  SetMode(mode);
}

TFilePreview::~TFilePreview() = default;

void TFilePreview::SetMode(int mode) {
  FMode = mode >= 1 && mode <= 3 ? mode : 0;
  for (int k = 0; k < 3; ++k) FButtons[k]->setChecked(FMode == k + 1);
}

void TFilePreview::LoadPreview() {
  FLoaded = false;
  if (PreviewOn() && !FileName.isEmpty() && QFileInfo(FileName).isFile()) {
    try {
      FReader(FLines, FileName);
      FFlight->Lines().clear();
      for (const QString& line : FLines) FFlight->Lines().append(line);
      FFlight->SetFilePath(FileName);
      FFlight->ParseIgc(ffTask);
      FLoaded = FFlight->Count() > 0;
    } catch (const EAppError&) {
      FLoaded = false;  // shown as unknown, nothing told
    }
  }
  FBox->update();
}

QImage TFilePreview::Render(const QSize& size) const {
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  Paint(p, size);
  return image;
}

void TFilePreview::Paint(QPainter& p, const QSize& size) const {
  p.fillRect(QRect(QPoint(0, 0), size), Qt::white);
  p.setPen(Qt::black);
  if (!FLoaded) {
    p.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter,
               u'[' + (PreviewOn() ? tr("Unknown") : tr("No Preview")) + u']');
    return;
  }
  p.setRenderHint(QPainter::Antialiasing);
  switch (FMode) {
    case 1: PaintInfo(p, size); break;
    case 2: PaintRoute(p, size); break;
    case 3: PaintBarogram(p, size); break;
    default: break;
  }
}

void TFilePreview::PaintInfo(QPainter& p, const QSize& size) const {
  const int w = size.width();
  const int h = p.fontMetrics().height();
  const int ascent = p.fontMetrics().ascent();
  const TFlightHeader& head = FFlight->Header();
  const auto line = [&](int y, const QString& text) { p.drawText(4, y + ascent, text); };
  line(1, tr("Date:") + u' ' + FormatIsoDate(head.FlightDate));
  line(h + 3, tr("Duration") + QStringLiteral(": ") + Hms(FFlight->Landing().tsec - FFlight->TakeOff().tsec));
  line(2 * h + 5, tr("Pilot:") + u' ' + head.Pilot);
  line(3 * h + 7, tr("Glider:") + u' ' + head.GliderType);
  line(4 * h + 9, tr("Registration:") + u' ' + head.GliderId);
  p.setPen(Qt::gray);
  p.drawLine(4, 5 * h + 11, w - 4, 5 * h + 11);
  p.setPen(Qt::black);
  auto* declared = dynamic_cast<TDeclaredTask*>(&FFlight->DeclaredTask());
  const TTask* task = declared ? &declared->Task() : nullptr;
  int y = 5 * h + 15;
  if (!task || task->Count() == 0) {
    line(y, tr("No task specified"));
    return;
  }
  const int courseWidth = p.fontMetrics().horizontalAdvance(QStringLiteral(" 999° "));
  double total = 0;
  for (int i = 0; i < task->Count(); ++i, y += h + 2) {
    const TTaskPoint* tp = task->Point(i);
    line(y, tp->Name);
    if (i == 0) continue;
    total += tp->LegDis;
    const QString dist = FormatDistance(QStringLiteral(" %.0f"), true, static_cast<float>(tp->LegDis));
    p.drawText(QRect(0, y, w - courseWidth, h), Qt::AlignRight | Qt::AlignVCenter, dist);
    const int course = static_cast<int>(std::lround(tp->CrsIn * 180 / 3.14159265358979323846 + 360)) % 360;
    p.drawText(QRect(0, y, w - 4, h), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("%1° ").arg(course));
  }
  p.drawLine(4, y, w - 4, y);
  line(y + 2, tr("Total dist.") + u':');
  p.drawText(QRect(0, y + 2, w - courseWidth, h), Qt::AlignRight | Qt::AlignVCenter,
             FormatDistance(QStringLiteral(" %.0f"), true, static_cast<float>(total)));
}

void TFilePreview::PaintRoute(QPainter& p, const QSize& size) const {
  // The box holds the track and the declared task: a task larger than the
  // flight (an outlanding) is shown whole too. Points a log leaves empty
  // (0, 0) are no places.
  const auto placed = [](const TTaskPoint& tp) { return tp.Lat != 0 || tp.Lon != 0; };
  double south = FFlight->MinFix().la, north = FFlight->MaxFix().la;
  double west = FFlight->MinFix().lo, east = FFlight->MaxFix().lo;
  const auto* declared = dynamic_cast<TDeclaredTask*>(&FFlight->DeclaredTask());
  if (declared)
    for (int i = 0; i < declared->Task().Count(); ++i) {
      const TTaskPoint& tp = *declared->Task().Point(i);
      if (!placed(tp)) continue;
      south = std::min(south, tp.Lat);
      north = std::max(north, tp.Lat);
      west = std::min(west, tp.Lon);
      east = std::max(east, tp.Lon);
    }
  const double midLat = (south + north) / 2, midLon = (west + east) / 2;
  const double cosine = std::cos(midLat);
  const double lonRange = std::max(east - west, 1e-7), latRange = std::max(north - south, 1e-7);
  const double s = std::min(size.width() / (lonRange * cosine * 1.1), size.height() / (latRange * 1.1));
  const auto at = [&](double la, double lon) {
    return QPointF(s * cosine * (lon - midLon) + size.width() / 2.0, -s * (la - midLat) + size.height() / 2.0);
  };
  QFont small = p.font();
  small.setPointSize(5);
  p.setFont(small);
  if (declared) {
    const TTask& task = declared->Task();
    p.setPen(QPen(QColor(0, 0, 255), 1));
    QPolygonF legs;
    for (int i = 0; i < task.Count(); ++i) {
      if (!placed(*task.Point(i))) continue;
      legs << at(task.Point(i)->Lat, task.Point(i)->Lon);
      p.drawText(legs.last() + QPointF(3, -3), task.Point(i)->Name);
    }
    p.drawPolyline(legs);
  }
  QPolygonF track;
  for (const TFix& f : FFlight->Fixes()) track << at(f.la, f.lo);
  p.setPen(QPen(QColor(255, 0, 0), 1));
  p.drawPolyline(track);
}

void TFilePreview::PaintBarogram(QPainter& p, const QSize& size) const {
  const auto fixes = FFlight->Fixes();
  if (fixes.empty()) return;
  const double t0 = fixes.front().tsec, t1 = std::max<double>(fixes.back().tsec, t0 + 1);
  double a0 = fixes.front().aa, a1 = a0;
  for (const TFix& f : fixes) {
    a0 = std::min<double>(a0, f.aa);
    a1 = std::max<double>(a1, f.aa);
  }
  if (a1 <= a0) a1 = a0 + 1;
  const auto x = [&](double t) { return (t - t0) * size.width() / (t1 - t0); };
  const auto y = [&](double a) { return size.height() - (a - a0) * size.height() / (a1 - a0); };
  QFont small = p.font();
  small.setPointSize(5);
  p.setFont(small);
  if (auto* declared = dynamic_cast<TDeclaredTask*>(&FFlight->DeclaredTask()); declared && declared->Task().Result) {
    const TStatList& stats = *declared->Task().Result;
    for (int i = 0; i < stats.Count(); ++i) {
      const TStatPoint* row = stats.Row(i);
      if (!row || row->Time < 0) continue;
      p.setPen(QPen(QColor(0, 0, 255), 1, Qt::DotLine));
      p.drawLine(QPointF(x(row->Time), y(a0)), QPointF(x(row->Time), y(a1)));
      p.setPen(Qt::black);
      if (row->TaskPoint) p.drawText(QPointF(x(row->Time) + 3, size.height() - 2), row->TaskPoint->Name);
    }
  }
  QPolygonF trace;
  for (const TFix& f : fixes) trace << QPointF(x(f.tsec), y(f.aa));
  p.setPen(QPen(QColor(0, 128, 0), 1));
  p.drawPolyline(trace);
}

// --- The dialog

TOpenFlightDialog::TOpenFlightDialog(TSettingValues& settings, QSettings& store, QWidget* parent)
    : QFileDialog(parent, tr("Open")), FSettings(settings), FStore(store) {
  setObjectName(QStringLiteral("OpenFlightDialog"));
  setOption(QFileDialog::DontUseNativeDialog, true);
  setOption(QFileDialog::ReadOnly, false);
  setFileMode(QFileDialog::ExistingFiles);
  setAcceptMode(QFileDialog::AcceptOpen);
  setViewMode(QFileDialog::Detail);
  setNameFilter(FileOpenFilter(AvailableConverters()));
  setSizeGripEnabled(true);
  resize(800, 600);
  FPreview = new TFilePreview(settings.FileOpenPreview, this);
  FPreview->setMinimumWidth(240);
  FDesktops = new QComboBox(this);
  FDesktops->setObjectName(QStringLiteral("DesktopList"));
  FDesktopLabel = new QLabel(tr("Des&ktop") + u':', this);
  FDesktopLabel->setBuddy(FDesktops);
  if (auto* grid = qobject_cast<QGridLayout*>(layout())) {
    // The desktop list one row below the file-type list, the preview at the right.
    const int row = grid->rowCount();
    grid->addWidget(FDesktopLabel, row, 0);
    grid->addWidget(FDesktops, row, 1);
    grid->addWidget(FPreview, 0, grid->columnCount(), row + 1, 1);
  }
  // Names and sizes show whole beside the preview ("294.87 KiB", not
  // "294...KiB"); the type and date follow to the right.
  if (auto* files = findChild<QTreeView*>(QStringLiteral("treeView")))
    for (int column : {0, 1}) files->header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
  connect(this, &QFileDialog::currentChanged, this, [this](const QString& path) {
    QStringList files = selectedFiles();
    if (files.isEmpty() || !files.contains(path)) files = {path};
    SelectionChanged(files);
  });
}

bool TOpenFlightDialog::Execute() {
  FDesktops->clear();
  FDesktops->addItem(tr("<none>"));
  FStore.beginGroup(QStringLiteral("Desktops"));
  FDesktops->addItems(FStore.childGroups());
  FStore.endGroup();
  FDesktops->setCurrentIndex(std::clamp(FSettings.FlOpenDesktop, 0, FDesktops->count() - 1));
  FDesktops->setEnabled(DesktopChoice);
  FDesktopLabel->setEnabled(DesktopChoice);
  DesktopName.clear();
  if (!FSettings.LastUsedFolder.isEmpty()) setDirectory(FSettings.LastUsedFolder);
  return exec() == QDialog::Accepted && !selectedFiles().isEmpty();
}

void TOpenFlightDialog::SelectionChanged(const QStringList& files) {
  FPending = files.value(0);
  // Only the latest of quick changes is previewed.
  if (FPendingPosted) return;
  FPendingPosted = true;
  QTimer::singleShot(0, this, &TOpenFlightDialog::PreviewPending);
}

void TOpenFlightDialog::PreviewPending() {
  FPendingPosted = false;
  const bool flight = !FPending.isEmpty() && QFileInfo(FPending).isFile() && FlightFileKind(FPending) != 0;
  FDesktops->setEnabled(flight && DesktopChoice);
  FDesktopLabel->setEnabled(flight && DesktopChoice);
  if (!flight) return;
  FPreview->FileName = FPending;
  FPreview->LoadPreview();
}

void TOpenFlightDialog::done(int result) {
  if (FDesktops->currentIndex() > 0 && DesktopChoice && result == QDialog::Accepted)
    DesktopName = FDesktops->currentText();
  FSettings.FlOpenDesktop = std::max(FDesktops->currentIndex(), 0);
  FSettings.FileOpenPreview = FPreview->Mode();
  if (result == QDialog::Accepted && !selectedFiles().isEmpty())
    FSettings.LastUsedFolder = QFileInfo(selectedFiles().first()).absolutePath();
  QFileDialog::done(result);
}
