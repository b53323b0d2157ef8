#include "flightviews/flight_dialogs.h"

#include <QButtonGroup>
#include <QColorDialog>
#include <QComboBox>
#include <QDate>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/binary_record.h"
#include "core/color_symbols.h"
#include "core/setting.h"
#include "core/units.h"
#include "flights/flight.h"
#include "flightviews/color_scale.h"
#include "flightviews/flight_win.h"

namespace {

QColor FromBgr(uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
uint32_t ToBgr(const QColor& c) {
  return static_cast<uint32_t>(c.red()) | (static_cast<uint32_t>(c.green()) << 8) |
         (static_cast<uint32_t>(c.blue()) << 16);
}

QString DateText(double serial) {
  if (serial <= 0) return QString();
  return QLocale().toString(QDate(1899, 12, 30).addDays(static_cast<qint64>(serial)), QLocale::ShortFormat);
}

QTreeWidget* FlightList(const QStringList& captions, QAbstractItemView::SelectionMode mode, QWidget* parent) {
  auto* list = new QTreeWidget(parent);
  list->setRootIsDecorated(false);
  list->setHeaderLabels(captions);
  list->setSelectionMode(mode);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setMinimumWidth(360);
  return list;
}

// One row per flight; with more rows than one the first column takes the
// flight's colour.
void AddFlightRow(QTreeWidget* list, int i, int count, const QStringList& cells) {
  auto* item = new QTreeWidgetItem(list, cells);
  if (count > 1) item->setForeground(0, FromBgr(HueToColor(static_cast<double>(i) / count)));
}

QDialogButtonBox* OkCancel(QDialog* dialog, bool cancel = true) {
  auto* buttons = new QDialogButtonBox(cancel ? QDialogButtonBox::Ok | QDialogButtonBox::Cancel : QDialogButtonBox::Ok,
                                       dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  return buttons;
}

}  // namespace

// --- Remove Flight

TDeleteFlightDlg::TDeleteFlightDlg(TFlightWin& window, QWidget* parent) : QDialog(parent), FWindow(window) {
  setWindowTitle(tr("Remove Flight"));
  FList = FlightList({tr("Date"), tr("Pilot"), tr("Glider")}, QAbstractItemView::MultiSelection, this);
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* remove = buttons->addButton(tr("Remove"), QDialogButtonBox::AcceptRole);
  buttons->addButton(QDialogButtonBox::Close);
  connect(remove, &QPushButton::clicked, this, [this] {
    RemoveSelected();
    accept();
  });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* column = new QVBoxLayout(this);
  column->addWidget(FList);
  column->addWidget(buttons);
  Fill();
  // The dialog's keys come first, also while the list has the focus.
  FList->installEventFilter(this);
}

bool TDeleteFlightDlg::eventFilter(QObject* watched, QEvent* e) {
  if (watched == FList && e->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(e);
    if (key->key() == Qt::Key_Insert || key->key() == Qt::Key_Delete) {
      keyPressEvent(key);
      return true;
    }
  }
  return QDialog::eventFilter(watched, e);
}

void TDeleteFlightDlg::Fill() {
  FList->clear();
  const int n = FWindow.FlightCount();
  for (int i = 0; i < n; ++i) {
    const TFlightHeader& h = FWindow.GetFlight(i)->Header();
    AddFlightRow(FList, i, n, {DateText(h.FlightDate), h.Pilot, h.GliderType});
  }
  if (n > 0) {
    FList->setCurrentItem(FList->topLevelItem(0));
    FList->topLevelItem(0)->setSelected(true);
  }
}

void TDeleteFlightDlg::RemoveSelected() {
  // Rows and flights go together, from the last up, never the last one.
  for (int row = FList->topLevelItemCount() - 1; row >= 0; --row) {
    if (FList->topLevelItemCount() < 2) break;
    if (!FList->topLevelItem(row)->isSelected()) continue;
    FWindow.RemoveFlight(row);
    delete FList->takeTopLevelItem(row);
  }
  FWindow.UpdateFlights();
}

void TDeleteFlightDlg::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Insert) {
    const int row = FList->indexOfTopLevelItem(FList->currentItem());
    if (row >= 0 && row + 1 < FList->topLevelItemCount()) {
      QTreeWidgetItem* next = FList->topLevelItem(row + 1);
      FList->setCurrentItem(next, 0, QItemSelectionModel::NoUpdate);
      next->setSelected(!next->isSelected());
    }
    return;
  }
  if (e->key() == Qt::Key_Delete) {
    RemoveSelected();
    Fill();
    return;
  }
  QDialog::keyPressEvent(e);
}

// --- Synchronize

TSynhroDlg::TSynhroDlg(TFlightWin& window, QWidget* parent) : QDialog(parent), FWindow(window) {
  setWindowTitle(tr("Synchronize"));
  FList = FlightList({tr("Pilot"), tr("CN"), tr("Syn Time")}, QAbstractItemView::ExtendedSelection, this);
  FModes = new QComboBox(this);
  FModes->addItems({tr("Real Time"), tr("Take Off"), tr("Start Time"), tr("Finish Time"), tr("Landing"),
                    tr("Selected Time")});
  FModes->setCurrentIndex(std::clamp(static_cast<int>(window.State().SyncMode), 0, 5));
  connect(FModes, &QComboBox::activated, this, &TSynhroDlg::ApplyMode);
  auto* row = new QHBoxLayout;
  auto* label = new QLabel(tr("&Synhronize:"), this);
  label->setBuddy(FModes);
  row->addWidget(label);
  row->addWidget(FModes, 1);
  auto* column = new QVBoxLayout(this);
  column->addLayout(row);
  column->addWidget(FList);
  column->addWidget(OkCancel(this, false));
  Fill();
}

void TSynhroDlg::Fill() {
  FList->clear();
  const int n = FWindow.FlightCount();
  for (int i = 0; i < n; ++i) {
    TFlight* f = FWindow.GetFlight(i);
    AddFlightRow(FList, i, n,
                 {f->Header().Pilot, f->Header().CompetitionId,
                  SecToTimeStr(FWindow.State().ShiftOf(f), QStringLiteral("hh:nn:ss"))});
  }
}

void TSynhroDlg::ApplyMode(int mode) {
  FWindow.Synchronize(static_cast<uint8_t>(mode));
  Fill();
}

// --- Track color

TColorDialog::TColorDialog(TFlightWin& window, TSettingValues& settings, QWidget* parent)
    : QDialog(parent), FWindow(window), FSettings(settings) {
  setWindowTitle(tr("Track color"));
  auto* group = new QGroupBox(tr("Select Fix Color "), this);
  auto* grid = new QGridLayout(group);
  FModes = new QButtonGroup(this);
  const QStringList names = {tr("F&ixed"),          tr("M&ultiple flights"), tr("A&ltitude"),
                             tr("G&ps altitude"),   tr("V&ertical speed"),   tr("G&round speed"),
                             tr("True &airspeed"),  tr("Nett&o vertical speed"), tr("Tas&k speed"),
                             tr("G&ps status"),     tr("Fi&x accuracy"),     tr("En&gine noise level"),
                             tr("Means of &propulsion"), tr("&Time"),        tr("Air&space violation"),
                             tr("Tas&k")};
  const int half = (static_cast<int>(names.size()) + 1) / 2;
  for (int i = 0; i < names.size(); ++i) {
    auto* b = new QRadioButton(names[i], group);
    FModes->addButton(b, i);
    grid->addWidget(b, i % half, (i / half) * 2);
  }
  FColorButton = new QPushButton(group);
  FColorButton->setObjectName(QStringLiteral("ColorButton"));
  FColorButton->setFixedWidth(48);
  grid->addWidget(FColorButton, 0, 1);
  FTime = new QLineEdit(group);
  FTime->setObjectName(QStringLiteral("TimeBox"));
  FTime->setFixedWidth(80);
  grid->addWidget(FTime, 13 % half, (13 / half) * 2 + 1);
  connect(FColorButton, &QPushButton::clicked, this, [this] {
    SetMode(cmFixed);
    const QColor c = QColorDialog::getColor(FColor, this, tr("Track color"));
    if (c.isValid()) SetFixedColor(c);
  });
  FTime->installEventFilter(this);
  connect(FTime, &QLineEdit::textEdited, this, [this] { SetMode(cmTime); });
  auto* column = new QVBoxLayout(this);
  column->addWidget(group);
  column->addWidget(OkCancel(this));
  connect(this, &QDialog::accepted, this, &TColorDialog::Apply);

  SetMode(window.ColorMode());
  // Minutes as "0.###".
  QString minutes = FormatValue(QStringLiteral("%.3f"), settings.TimeInc / 60.0);
  while (minutes.endsWith(QLatin1Char('0'))) minutes.chop(1);
  if (minutes.endsWith(QLatin1Char('.'))) minutes.chop(1);
  FTime->setText(minutes + tr("min"));
  SetFixedColor(FromBgr(StoredFixedColor(settings)));
}

uint32_t TColorDialog::StoredFixedColor(const TSettingValues& s) {
  if (s.OpenPage == 1) return static_cast<uint32_t>(s.DrawGraph[2]);
  return TRecordReader(s.DrawRouteV3).Get<uint32_t>(8);
}

bool TColorDialog::eventFilter(QObject* watched, QEvent* e) {
  if (watched == FTime && e->type() == QEvent::MouseButtonPress) SetMode(cmTime);
  return QDialog::eventFilter(watched, e);
}

int TColorDialog::Mode() const { return FModes->checkedId(); }
void TColorDialog::SetMode(int mode) {
  if (QAbstractButton* b = FModes->button(mode)) b->setChecked(true);
}

void TColorDialog::SetFixedColor(const QColor& c) {
  FColor = c;
  FColorButton->setStyleSheet(QStringLiteral("background-color: %1").arg(c.name()));
}

void TColorDialog::Apply() {
  const int mode = std::max(Mode(), 0);
  FSettings.TimeInc = StrToTimeSecDef(FTime->text(), FSettings.TimeInc);
  const uint32_t c = ToBgr(FColor);
  if (FSettings.OpenPage == 1)
    FSettings.DrawGraph[2] = static_cast<int32_t>(c);
  else
    TRecordWriter(FSettings.DrawRouteV3).Put<uint32_t>(8, c);
  if (mode != cmMultiple) FSettings.StartupFltColor = mode;
  FWindow.ApplyDrawSettings();
  FWindow.SetColorMode(mode);
}

// --- Animate

TAniSpeedDialog::TAniSpeedDialog(int speed, QWidget* parent) : QDialog(parent) {
  setWindowTitle(tr("Animate"));
  FGroup = new QGroupBox(this);
  FBar = new QSlider(Qt::Horizontal, FGroup);
  FBar->setRange(1, 500);
  FBar->setPageStep(10);
  FBar->setTickInterval(50);
  FBar->setTickPosition(QSlider::TicksBelow);
  auto* row = new QHBoxLayout(FGroup);
  row->addWidget(new QLabel(QStringLiteral("1x"), FGroup));
  row->addWidget(FBar, 1);
  row->addWidget(new QLabel(QStringLiteral("500x"), FGroup));
  connect(FBar, &QSlider::valueChanged, this, [this] { FGroup->setTitle(GroupCaption()); });
  auto* column = new QVBoxLayout(this);
  column->addWidget(FGroup);
  column->addWidget(OkCancel(this));
  SetSpeed(speed);
  FGroup->setTitle(GroupCaption());
  setMinimumWidth(320);
}

int TAniSpeedDialog::Speed() const { return FBar->value(); }
void TAniSpeedDialog::SetSpeed(int speed) { FBar->setValue(std::clamp(speed, 1, 500)); }
QString TAniSpeedDialog::GroupCaption() const {
  return tr("Animation rate") + QStringLiteral(" (") + QString::number(FBar->value()) + QStringLiteral("x)");
}

// --- Active Flight

TActiveFlightDlg::TActiveFlightDlg(TFlightWin& window, QWidget* parent) : QDialog(parent), FWindow(window) {
  setWindowTitle(tr("Active Flight"));
  FList = FlightList({tr("Date"), tr("Pilot"), tr("Glider")}, QAbstractItemView::SingleSelection, this);
  const int n = window.FlightCount();
  for (int i = 0; i < n; ++i) {
    const TFlightHeader& h = window.GetFlight(i)->Header();
    AddFlightRow(FList, i, n, {DateText(h.FlightDate), h.Pilot, h.GliderType});
  }
  if (QTreeWidgetItem* item = FList->topLevelItem(std::max(window.ActiveIndex(), 0))) {
    FList->setCurrentItem(item);
    item->setSelected(true);
  }
  connect(FList, &QTreeWidget::itemDoubleClicked, this, [this] { accept(); });
  connect(this, &QDialog::accepted, this, &TActiveFlightDlg::Apply);
  auto* column = new QVBoxLayout(this);
  column->addWidget(FList);
  column->addWidget(OkCancel(this));
}

void TActiveFlightDlg::Apply() {
  const QList<QTreeWidgetItem*> selected = FList->selectedItems();
  if (!selected.isEmpty()) FWindow.SetActiveFlight(FList->indexOfTopLevelItem(selected.first()));
}

// --- Selection

namespace {

// The active flight's track fitted into the box, the selection red.
class TSelectionPreview : public QWidget {
 public:
  TSelectionPreview(TFlightWin& window, QWidget* parent) : QWidget(parent), FWindow(window) {
    setMinimumSize(240, 160);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    TFlight* f = FWindow.ActiveFlight();
    if (!f || f->Count() < 2) return;
    const int a = f->GetSelectionStart(), b = f->GetSelectionEnd();
    const bool graph = FWindow.View() == kGraphView;
    double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300;
    const auto xy = [&](const TFix& x) {
      return graph ? QPointF(x.tsec, x.aa == NoValue ? 0 : x.aa) : QPointF(x.lo * std::cos((y0 + y1) / 2), x.la);
    };
    for (const TFix& x : f->Fixes()) {
      y0 = std::min(y0, graph ? static_cast<double>(x.aa) : x.la);
      y1 = std::max(y1, graph ? static_cast<double>(x.aa) : x.la);
    }
    for (const TFix& x : f->Fixes()) {
      const QPointF q = xy(x);
      x0 = std::min(x0, q.x());
      x1 = std::max(x1, q.x());
    }
    // 10 % margin; the map keeps its aspect, the graph fills the box.
    const double mx = (x1 - x0) * 0.1 + 1e-12, my = (y1 - y0) * 0.1 + 1e-12;
    double kx = width() / (x1 - x0 + 2 * mx), ky = height() / (y1 - y0 + 2 * my);
    if (!graph) kx = ky = std::min(kx, ky);
    const auto screen = [&](const TFix& x) {
      const QPointF q = xy(x);
      return QPointF((q.x() - x0 + mx) * kx, height() - (q.y() - y0 + my) * ky);
    };
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 1; i < f->Count(); ++i) {
      p.setPen(QPen(i > a && i <= b ? QColor(Qt::red) : QColor(192, 192, 192), 1));
      p.drawLine(screen(f->Fix(i - 1)), screen(f->Fix(i)));
    }
  }

 private:
  TFlightWin& FWindow;
};

int BoxSeconds(const QString& text, bool& ok) {
  const QStringList parts = text.split(QLatin1Char(':'));
  ok = parts.size() == 3;
  int total = 0;
  const int scale[] = {3600, 60, 1};
  for (int i = 0; ok && i < 3; ++i) {
    bool fieldOk = false;
    const int v = parts[i].trimmed().toInt(&fieldOk);
    ok = fieldOk && v >= 0;
    total += v * scale[i];
  }
  return total;
}

}  // namespace

TSelectionDlg::TSelectionDlg(TFlightWin& window, QWidget* parent) : QDialog(parent), FWindow(window) {
  setWindowTitle(tr("Selection"));
  if (TFlight* f = window.ActiveFlight()) {
    FSaved1 = f->GetMarker1();
    FSaved2 = f->GetMarker2();
  }
  FEdit1 = new QLineEdit(this);
  FEdit2 = new QLineEdit(this);
  for (QLineEdit* e : {FEdit1, FEdit2}) {
    e->setInputMask(QStringLiteral("99:99:99"));
    e->setFixedWidth(90);
  }
  connect(FEdit1, &QLineEdit::editingFinished, this, [this] { ReadBox(1); });
  connect(FEdit2, &QLineEdit::editingFinished, this, [this] { ReadBox(2); });
  auto* reset = new QPushButton(tr("&Reset"), this);
  connect(reset, &QPushButton::clicked, this, &TSelectionDlg::Reset);
  FPreview = new TSelectionPreview(window, this);
  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel(tr("1st Marker:"), this), 0, 0);
  grid->addWidget(FEdit1, 0, 1);
  grid->addWidget(new QLabel(tr("2nd Marker:"), this), 1, 0);
  grid->addWidget(FEdit2, 1, 1);
  grid->addWidget(reset, 2, 1);
  auto* row = new QHBoxLayout;
  row->addLayout(grid);
  row->addWidget(FPreview, 1);
  auto* column = new QVBoxLayout(this);
  column->addLayout(row, 1);
  column->addWidget(OkCancel(this));
  ShowTimes();
}

void TSelectionDlg::ShowTimes() {
  TFlight* f = FWindow.ActiveFlight();
  if (!f || f->Count() == 0) return;
  const auto text = [&](int i) {
    return i >= 0 && i < f->Count() ? SecToTimeStr(f->Fix(i).tsec, QStringLiteral("hh:nn:ss")) : QString();
  };
  FEdit1->setText(text(f->GetSelectionStart()));
  FEdit2->setText(text(f->GetSelectionEnd()));
  FPreview->update();
}

void TSelectionDlg::ReadBox(int marker) {
  TFlight* f = FWindow.ActiveFlight();
  if (!f || f->Count() == 0) return;
  bool ok = false;
  const int t = BoxSeconds((marker == 1 ? FEdit1 : FEdit2)->text(), ok);
  if (ok) {
    const int fix = f->FindFixByTime(t);
    const int current = marker == 1 ? f->GetSelectionStart() : f->GetSelectionEnd();
    if (fix >= 0 && fix != current) {
      if (marker == 1)
        f->SetMarker1(fix);
      else
        f->SetMarker2(fix);
    }
  }
  ShowTimes();
}

void TSelectionDlg::Reset() {
  if (TFlight* f = FWindow.ActiveFlight()) f->ClearMarkers();
  ShowTimes();
}

void TSelectionDlg::reject() {
  if (TFlight* f = FWindow.ActiveFlight()) {
    if (FSaved1 < 0 && FSaved2 < 0) {
      if (f->GetMarker1() >= 0 || f->GetMarker2() >= 0) f->ClearMarkers();
    } else {
      f->SetMarker1(FSaved1);
      f->SetMarker2(FSaved2);
    }
  }
  QDialog::reject();
}
