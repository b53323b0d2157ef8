#include "flightviews/param_list.h"

#include <QDate>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLocale>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>
#include <cmath>

#include "core/angles.h"
#include "core/atmosphere.h"
#include "core/color_symbols.h"
#include "core/display_numbers.h"
#include "core/file_types.h"
#include "core/number_utils.h"
#include "core/units.h"
#include "flights/flight.h"
#include "flightviews/flight_view_state.h"
#include "planning/declared_task.h"
#include "planning/stat_list.h"
#include "planning/task_point.h"
#include "widgets/drag_formats.h"

namespace {

const TTask* TaskOf(TFlight& flight) {
  const auto* declared = dynamic_cast<const TDeclaredTask*>(&flight.DeclaredTask());
  return declared ? &declared->Task() : nullptr;
}

// The first and last task points the evaluation reached; null when none.
void EvaluatedPoints(const TTask* task, const TStatPoint*& first, const TStatPoint*& last) {
  first = last = nullptr;
  const TStatList* result = task ? task->Result.get() : nullptr;
  if (!result) return;
  for (int i = 0; i < result->Count(); ++i) {
    const TStatPoint* p = result->Row(i);
    if (!p || p->Time < 0) continue;
    if (!first) first = p;
    last = p;
  }
}

QString IntOrEmpty(int32_t v) { return v == NoValue ? QString() : QString::number(v); }

QColor FromBgr(uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

QString DateText(double serial) {
  if (serial <= 0) return QString();
  return QLocale().toString(QDate(1899, 12, 30).addDays(static_cast<qint64>(serial)), QLocale::ShortFormat);
}

}  // namespace

QString ParamText(int tag, TFlight& flight, bool selecting) {
  if (tag == 0) {
    const TFlightHeader& h = flight.Header();
    return h.CompetitionId.trimmed().isEmpty() ? h.GliderId : h.CompetitionId;
  }
  TFix fix = flight.CurrentFix();
  if (selecting) {
    const int m = flight.GetMarker2();
    if (m >= 0 && m < flight.Count()) fix = flight.Fix(m);
  }
  const TPhaseInfo& ph = flight.PhaseInfo();
  const auto alt = [](const char* fmt, double v) {
    return FormatAltitude(QString::fromLatin1(fmt), true, false, static_cast<float>(v));
  };
  const auto speed = [](const char* fmt, double v) {
    return FormatSpeed(QString::fromLatin1(fmt), true, static_cast<float>(v));
  };
  double windDir = NoValue, windSpeed = NoValue;
  if (tag == 15 || tag == 22) WindToShow(windDir, windSpeed, fix.wx, fix.wy);
  switch (tag) {
    case 1: return SecToTimeStr(fix.tsec, QStringLiteral("hh:nn:ss"));
    case 2: return alt("%5.0f", fix.aa);
    case 3: return FormatVario(QStringLiteral("%4.1f"), true, fix.w);
    case 4: return speed("%3.0f", fix.gsp);
    case 5: return ph.duration;
    case 6: return ph.altitudeDiff;
    case 7: return ph.vario;
    case 8: return ph.speed;
    case 9: return ph.distance;
    case 10: return ph.glideRatio;
    case 11: return fix.dot > 0 ? FormatDistance(QStringLiteral("%.1f"), true, fix.dot) : QString();
    case 12: return fix.sot > 0 ? speed("%.1f", fix.sot) : QString();
    case 13: {
      const TStatPoint *first = nullptr, *last = nullptr;
      EvaluatedPoints(TaskOf(flight), first, last);
      const int t = first ? std::max(std::min(last->Time, fix.tsec) - first->Time, 0) : 0;
      return t > 0 ? speed("%.1f", std::max(fix.dot, 0.0f) / t) : QString();
    }
    case 14: {
      const TTask* task = TaskOf(flight);
      const TStatPoint *first = nullptr, *last = nullptr;
      EvaluatedPoints(task, first, last);
      if (!last || !last->TaskPoint || last->TaskPoint->Elev == NoValue || fix.aa == NoValue) return QString();
      // A glide ratio means something only in the air, above the finish and short of it.
      if (fix.tsec < flight.TakeOff().tsec || fix.tsec > flight.Landing().tsec) return QString();
      const double above = fix.aa - last->TaskPoint->Elev;
      const double toGo = task->TotDis - std::max(fix.dot, 0.0f);
      if (above <= 0 || toGo <= 0) return QString();
      return FormatGlideRatio(toGo, -above);
    }
    case 15:
      return windSpeed == NoValue ? FormatWind(NoValue, NoValue, false, true) : FormatWind(windDir, windSpeed, false, true);
    case 16: return alt("%.0f", fix.aa != NoValue && fix.gnd != NoValue ? fix.aa - fix.gnd : NoValue);
    case 17: return speed("%.1f", fix.tas == NoValue || fix.aa == NoValue ? NoValue : TasToIas(fix.aa, fix.tas));
    case 18: return speed("%.1f", fix.tas);
    case 19: return FormatCourse(fix.trk, false);
    case 20: return alt("%.0f", fix.ga);
    case 21: return FormatVario(QStringLiteral("%.1f"), true, fix.net);
    case 22:
      // Without a track there is no component: AngleDiff would say 0.
      if (windSpeed == NoValue || fix.trk == NoValue) return speed("%.0f", NoValue);
      return speed("%.0f", -std::cos(AngleDiff(fix.trk, windDir)) * windSpeed);
    case 23: return IntOrEmpty(fix.enl);
    case 24: return alt("%.0f", fix.aa == NoValue ? NoValue : flight.GetRecordedAltitude(fix));
    case 25: return IntOrEmpty(fix.mop);
    case 26: return IntOrEmpty(fix.acz);
    case 27: return IntOrEmpty(fix.oat);
    default: break;
  }
  if (tag >= kParamFixedColumns) {
    float v = 0;
    if (flight.ExtValues().Val(tag - kParamFixedColumns, fix, v)) return QString::number(v);
  }
  return QString();
}

QStringList ParamCaptions() {
  return {QObject::tr("CN"),        QObject::tr("Time"),     QObject::tr("Alt."),     QObject::tr("Vario"),
          QObject::tr("Gsp."),      QObject::tr("dt"),       QObject::tr("dH"),       QObject::tr("AVario"),
          QObject::tr("AGsp"),      QObject::tr("Dis.Done"), QObject::tr("L/D"),      QObject::tr("Dis.Task"),
          QObject::tr("Vt"),        QObject::tr("Vavg."),    QObject::tr("L/D Finish"), QObject::tr("Wind"),
          QObject::tr("AGL"),       QObject::tr("IAS"),      QObject::tr("TAS"),      QObject::tr("Trk"),
          QObject::tr("GPS Alt."),  QObject::tr("Netto"),    QObject::tr("Comp."),    QObject::tr("ENL"),
          QObject::tr("Std.Alt."),  QObject::tr("MOP"),      QObject::tr("ACZ"),      QObject::tr("OAT")};
}

std::vector<int> ParamDefaultWidths(const QFontMetrics& fm) {
  const auto w = [&](const char* s) { return fm.horizontalAdvance(QString::fromLatin1(s)); };
  std::vector<int> d(kParamFixedColumns, w("M.MMmmm "));
  d[0] = std::max(w("MMMM "), w("Flightmmmm"));
  d[1] = w("MM:MM:MM ");
  d[2] = w("MMMMmm ");
  d[3] = w("M.MMmmm ");
  d[4] = w("MMMmmmm ");
  for (int i = 5; i <= 8; ++i) d[static_cast<size_t>(i)] = d[static_cast<size_t>(i - 4)];
  d[9] = std::max(w("MMMMMmm "), w("DisDonemmmm"));
  d[10] = w("MMMMMMMM ");
  d[11] = d[9];
  d[12] = d[13] = d[4];
  d[14] = d[10];
  d[23] = w("MMM ");
  return d;
}

QString ParamInfoTip(const TFlight& flight, bool mixedDates) {
  const TFlightHeader& h = flight.Header();
  QString tip;
  const auto add = [&](const QString& s) {
    if (!s.trimmed().isEmpty()) tip += s + QStringLiteral(", ");
  };
  if (mixedDates) add(DateText(h.FlightDate));
  add(CapitalizeWords(h.Pilot));
  add(h.GliderType);
  add(h.GliderId);
  add(h.CompetitionClass);
  if (const qsizetype comma = tip.lastIndexOf(QLatin1Char(',')); comma >= 0) tip[comma] = QLatin1Char(' ');
  return tip.isEmpty() ? flight.FileName() : tip;
}

// --- Model

TParamListModel::TParamListModel(const TFlightViewState& state, QObject* parent)
    : QAbstractTableModel(parent), FState(state) {}

void TParamListModel::Reset() {
  // Rows and columns change in place: a model reset would take the header's
  // stored widths and order with it.
  const TFlight* active = FState.Active();
  const int ext = active ? active->ExtValues().Count() : 0;
  if (ext > FExtColumns) {
    beginInsertColumns({}, kParamFixedColumns + FExtColumns, kParamFixedColumns + ext - 1);
    FExtColumns = ext;
    endInsertColumns();
  } else if (ext < FExtColumns) {
    beginRemoveColumns({}, kParamFixedColumns + ext, kParamFixedColumns + FExtColumns - 1);
    FExtColumns = ext;
    endRemoveColumns();
  }
  const int rows = FState.Count();
  if (rows > FRows) {
    beginInsertRows({}, FRows, rows - 1);
    FRows = rows;
    endInsertRows();
  } else if (rows < FRows) {
    beginRemoveRows({}, rows, FRows - 1);
    FRows = rows;
    endRemoveRows();
  }
  if (FExtColumns > 0) Q_EMIT headerDataChanged(Qt::Horizontal, kParamFixedColumns, columnCount() - 1);
  RedrawAll();
}

void TParamListModel::RedrawAll() {
  if (FRows != FState.Count()) return Reset();
  if (FRows > 0) Q_EMIT dataChanged(index(0, 0), index(FRows - 1, columnCount() - 1), {Qt::DisplayRole});
}

void TParamListModel::RedrawRow(int row) {
  if (FRows != FState.Count()) return Reset();
  if (row >= 0 && row < FRows) Q_EMIT dataChanged(index(row, 0), index(row, columnCount() - 1), {Qt::DisplayRole});
}

TFlight* TParamListModel::FlightAt(int row) const {
  return row >= 0 && row < FState.Count() && row < FRows ? FState.Flights[static_cast<size_t>(row)] : nullptr;
}

int TParamListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : FRows; }
int TParamListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kParamFixedColumns + FExtColumns;
}

QVariant TParamListModel::data(const QModelIndex& index, int role) const {
  TFlight* flight = index.isValid() ? FlightAt(index.row()) : nullptr;
  if (!flight) return {};
  switch (role) {
    case Qt::DisplayRole: return ToDisplayNumber(ParamText(index.column(), *flight, SelectingFlag && *SelectingFlag));
    case Qt::ToolTipRole: return ParamInfoTip(*flight, MixedDates);
    default: return {};
  }
}

QVariant TParamListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  if (section < kParamFixedColumns) {
    static const QStringList captions = ParamCaptions();
    return captions.value(section);
  }
  const TFlight* active = FState.Active();
  return active ? active->ExtValues().GetCode(section - kParamFixedColumns) : QString();
}

Qt::ItemFlags TParamListModel::flags(const QModelIndex& index) const {
  return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled : Qt::ItemIsDropEnabled;
}

QStringList TParamListModel::mimeTypes() const { return {QString::fromLatin1(kFlightRowsFormat)}; }

QMimeData* TParamListModel::mimeData(const QModelIndexList& indexes) const {
  QStringList rows;
  for (const QModelIndex& i : indexes)
    if (i.column() == 0) rows << QString::number(i.row());
  auto* data = new QMimeData;
  data->setData(QString::fromLatin1(kFlightRowsFormat), rows.join(QLatin1Char(',')).toLatin1());
  return data;
}

// --- Delegate

// Every cell changes on each cursor step, so cells are drawn directly: the
// style's item painter lays out and shapes each text several times over.
// Values are digits, signs and units, which need no shaping: their glyphs
// are drawn straight from the font; anything else takes the full text path.
bool TParamDelegate::DrawPlainGlyphs(QPainter* p, const QFont& font, const QPointF& baseline, const QString& text,
                                     int maxWidth) const {
  for (QChar c : text)
    if (c.unicode() >= 0x0300) return false;
  if (!FRawFont.isValid() || !(FRawFontOf == font)) {
    FRawFont = QRawFont::fromFont(font);
    FRawFontOf = font;
    if (!FRawFont.isValid()) return false;
  }
  const QList<quint32> glyphs = FRawFont.glyphIndexesForString(text);
  if (glyphs.size() != text.size() || glyphs.contains(0u)) return false;
  const QList<QPointF> advances = FRawFont.advancesForGlyphIndexes(glyphs);
  QList<QPointF> positions;
  positions.reserve(advances.size());
  qreal x = 0;
  for (const QPointF& a : advances) {
    positions.append(QPointF(x, 0));
    x += a.x();
  }
  if (x > maxWidth) return false;
  QGlyphRun run;
  run.setRawFont(FRawFont);
  run.setGlyphIndexes(glyphs);
  run.setPositions(positions);
  p->drawGlyphRun(baseline, run);
  return true;
}

void TParamDelegate::PaintPlainCell(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const bool selected = option.state & QStyle::State_Selected;
  const QPalette::ColorGroup group = option.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
  if (selected) p->fillRect(option.rect, option.palette.brush(group, QPalette::Highlight));
  const QString text = index.data(Qt::DisplayRole).toString();
  if (text.isEmpty()) return;
  constexpr int kMargin = 3;
  const QRect r = option.rect.adjusted(kMargin, 0, -kMargin, 0);
  const QFontMetrics& fm = option.fontMetrics;
  const QPointF baseline(r.left(), r.top() + (r.height() + fm.ascent() - fm.descent()) / 2.0);
  p->setPen(option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
  if (!DrawPlainGlyphs(p, option.font, baseline, text, r.width()))
    p->drawText(baseline, fm.elidedText(text, Qt::ElideRight, r.width()));
}

void TParamDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  if (index.column() != 0 || FState.Count() < 2) {
    PaintPlainCell(p, option, index);
    return;
  }
  const QRect r = option.rect;
  const bool selected = option.state & QStyle::State_Selected;
  p->save();
  p->fillRect(r, selected ? option.palette.highlight() : option.palette.base());
  const QColor color = FromBgr(HueToColor(static_cast<double>(index.row()) / FState.Count()));
  int textLeft = r.left() + 1;
  if (index.row() == FState.ActiveIndex) {
    const int d = r.height() / 3;
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(Qt::NoPen);
    p->setBrush(color);
    p->drawEllipse(QRect(r.left() + d + 1, r.top() + d, d, d));
    textLeft = r.left() + 2 * d + 2;
  }
  p->setClipRect(r);
  p->setPen(color);
  p->drawText(QRect(textLeft, r.top(), r.right() - textLeft, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
              index.data().toString());
  p->restore();
}

// --- View

TParamListView::TParamListView(const TFlightViewState& state, QWidget* parent)
    : QTreeView(parent), FModel(new TParamListModel(state, this)) {
  setObjectName(QStringLiteral("Param"));
  setModel(FModel);
  setItemDelegate(new TParamDelegate(state, this));
  setRootIsDecorated(false);
  setUniformRowHeights(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setFocusPolicy(Qt::NoFocus);  // the views keep the keys
  setDragEnabled(true);
  setAcceptDrops(true);
  setDropIndicatorShown(false);
  setDragDropMode(QAbstractItemView::DragDrop);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  header()->setSectionsMovable(true);
  header()->setSectionsClickable(false);
  header()->setStretchLastSection(false);
  header()->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(header(), &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    if (OnHeaderMenu) OnHeaderMenu(this, header()->logicalIndexAt(p), header()->mapToGlobal(p));
  });
  FDefaultWidths = ParamDefaultWidths(fontMetrics());
}

std::vector<TFlight*> TParamListView::SelectedFlights() const {
  QModelIndexList rows = selectionModel()->selectedRows();
  std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  std::vector<TFlight*> flights;
  for (const QModelIndex& i : rows)
    if (TFlight* f = FModel->FlightAt(i.row())) flights.push_back(f);
  return flights;
}

int TParamListView::WantedHeight(int maxHeight) const {
  const int rowH = std::max(sizeHintForRow(0), fontMetrics().height() + 4);
  const int rows = std::max(FModel->rowCount() + 1, 2);
  return std::min(rows * rowH + 6, maxHeight) + 10;
}

void TParamListView::mousePressEvent(QMouseEvent* e) {
  QTreeView::mousePressEvent(e);
  const QModelIndex i = indexAt(e->position().toPoint());
  if (e->button() == Qt::LeftButton && i.isValid() && OnActivate) OnActivate(i.row());
}

void TParamListView::mouseDoubleClickEvent(QMouseEvent* e) {
  const QModelIndex i = indexAt(e->position().toPoint());
  if (i.isValid() && selectionModel()->isRowSelected(i.row(), {}) && OnProperties) OnProperties(i.row());
}

void TParamListView::dragEnterEvent(QDragEnterEvent* e) {
  if (qobject_cast<TParamListView*>(e->source()))
    e->acceptProposedAction();
  else
    e->ignore();
}

void TParamListView::dragMoveEvent(QDragMoveEvent* e) {
  if (qobject_cast<TParamListView*>(e->source()))
    e->acceptProposedAction();
  else
    e->ignore();
}

void TParamListView::dropEvent(QDropEvent* e) {
  auto* source = qobject_cast<TParamListView*>(e->source());
  if (!source) {
    e->ignore();
    return;
  }
  e->setDropAction(Qt::CopyAction);  // the source keeps its rows
  e->accept();
  const QModelIndex at = indexAt(e->position().toPoint());
  if (OnRowsDropped) OnRowsDropped(source, at.isValid() ? at.row() : -1);
}

bool TParamListView::viewportEvent(QEvent* e) {
  if (e->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(e);
    const QModelIndex i = indexAt(help->pos());
    if (TFlight* f = FModel->FlightAt(i.row()); f && i.isValid())
      QToolTip::showText(help->globalPos(), ParamInfoTip(*f, FModel->MixedDates), viewport());
    else
      QToolTip::hideText();
    return true;
  }
  return QTreeView::viewportEvent(e);
}
