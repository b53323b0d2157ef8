#include "flightviews/flight_desktop.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <algorithm>
#include <cstring>

#include "core/ansi_text.h"
#include "core/app_error.h"
#include "flightviews/flight_graph.h"
#include "flightviews/flight_graph_view.h"
#include "flightviews/flight_stat_view.h"
#include "flightviews/flight_win.h"
#include "flightviews/param_list.h"
#include "flightviews/phase_list.h"

namespace {

void Put32(QByteArray& b, int at, int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((u >> (8 * i)) & 0xFF);
}
int32_t Get32(const QByteArray& b, int at) {
  uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(static_cast<uint8_t>(b[at + i])) << (8 * i);
  return static_cast<int32_t>(u);
}

// The named zooms are kept in English; the window speaks the user's language.
constexpr const char* kNamedZooms[] = {"Fit Task", "Fit Flight", "Fit Flights"};

}  // namespace

void TFlightDesktopRecord::Init() {
  State = 0;
  ParamWidths.fill(kNoColumnWidth);
  PhaseWidths.fill(kNoColumnWidth);
  for (int i = 0; i < kDesktopColumns; ++i) ParamOrder[i] = PhaseOrder[i] = i;
  Client.fill(0);
}

QByteArray TFlightDesktopRecord::Serialize() const {
  QByteArray b(kFlightDesktopSize, '\0');
  Put32(b, 0, Left);
  Put32(b, 4, Top);
  Put32(b, 8, Width);
  Put32(b, 12, Height);
  b[16] = static_cast<char>(LegendWanted);
  b[17] = static_cast<char>(ParamVisible);
  b[18] = static_cast<char>(View);
  b[19] = static_cast<char>(GraphType);
  b[20] = static_cast<char>(ColorMode);
  std::memcpy(b.data() + 21, Zoom.data(), 33);
  b[54] = static_cast<char>(State);
  for (int i = 0; i < kDesktopColumns; ++i) {
    Put32(b, 56 + 4 * i, ParamWidths[i]);
    Put32(b, 184 + 4 * i, PhaseWidths[i]);
    Put32(b, 312 + 4 * i, ParamOrder[i]);
    Put32(b, 440 + 4 * i, PhaseOrder[i]);
  }
  for (int i = 0; i < 4; ++i) Put32(b, 568 + 4 * i, Client[i]);
  return b;
}

void TFlightDesktopRecord::Parse(const QByteArray& bytes) {
  // Over a full record, so that a shorter value leaves the tail as it was.
  QByteArray b = Serialize();
  std::memcpy(b.data(), bytes.constData(), std::min<size_t>(bytes.size(), kFlightDesktopSize));
  Left = Get32(b, 0);
  Top = Get32(b, 4);
  Width = Get32(b, 8);
  Height = Get32(b, 12);
  LegendWanted = static_cast<uint8_t>(b[16]);
  ParamVisible = static_cast<uint8_t>(b[17]);
  View = static_cast<uint8_t>(b[18]);
  GraphType = static_cast<uint8_t>(b[19]);
  ColorMode = static_cast<uint8_t>(b[20]);
  std::memcpy(Zoom.data(), b.constData() + 21, 33);
  Zoom[32] = '\0';
  State = static_cast<uint8_t>(b[54]);
  Reserved = static_cast<uint8_t>(b[55]);
  for (int i = 0; i < kDesktopColumns; ++i) {
    ParamWidths[i] = Get32(b, 56 + 4 * i);
    PhaseWidths[i] = Get32(b, 184 + 4 * i);
    ParamOrder[i] = Get32(b, 312 + 4 * i);
    PhaseOrder[i] = Get32(b, 440 + 4 * i);
  }
  for (int i = 0; i < 4; ++i) Client[i] = Get32(b, 568 + 4 * i);
}

QString TFlightDesktopRecord::ZoomText() const {
  return DecodeWindows1252(QByteArray(Zoom.data(), static_cast<qsizetype>(strnlen(Zoom.data(), 33))));
}

void TFlightDesktopRecord::SetZoomText(const QString& text) {
  const QByteArray bytes = EncodeWindows1252(text).left(32);
  Zoom.fill('\0');
  std::memcpy(Zoom.data(), bytes.constData(), static_cast<size_t>(bytes.size()));
}

QRect ScaledDesktopBounds(const TFlightDesktopRecord& r, const QSize& client) {
  const int64_t ws = int64_t(r.Client[2]) - r.Client[0], hs = int64_t(r.Client[3]) - r.Client[1];
  if (ws == 0 || hs == 0) return QRect(r.Left, r.Top, r.Width, r.Height);
  const int64_t w = client.width(), h = client.height();
  const int64_t left = r.Left * w / ws, top = r.Top * h / hs;
  const int64_t width = int64_t(r.Left) + r.Width == ws ? w - left : r.Width * w / ws;
  const int64_t height = int64_t(r.Top) + r.Height == hs ? h - top : r.Height * h / hs;
  return QRect(static_cast<int>(left), static_cast<int>(top), static_cast<int>(width), static_cast<int>(height));
}

// --- The flight window's part

namespace {

void ReadColumns(const QHeaderView& header, std::array<int32_t, kDesktopColumns>& widths,
                 std::array<int32_t, kDesktopColumns>& order) {
  for (int i = 0; i < kDesktopColumns; ++i) {
    if (i < header.count()) {
      const int tag = header.logicalIndex(i);
      if (tag >= 0 && tag < kDesktopColumns) widths[tag] = header.sectionSize(tag);
      order[i] = tag;
    } else {
      widths[i] = kNoColumnWidth;
      order[i] = i;
    }
  }
}

void ApplyColumns(QHeaderView& header, const std::array<int32_t, kDesktopColumns>& widths,
                  const std::array<int32_t, kDesktopColumns>& order) {
  for (int tag = 0; tag < header.count() && tag < kDesktopColumns; ++tag)
    if (widths[tag] >= -99) header.resizeSection(tag, std::max(widths[tag], 0));
  for (int r = 0; r < header.count() && r < kDesktopColumns; ++r) {
    const int tag = order[r];
    if (tag < 0 || tag >= header.count()) continue;
    header.moveSection(header.visualIndex(tag), r);
  }
}

}  // namespace

void TFlightWin::InitDesktopRecord(TFlightDesktopRecord& record) { record.Init(); }

void TFlightWin::SaveDesktop(TFlightDesktopRecord& r) const {
  const QWidget* frame = parentWidget() ? parentWidget() : this;
  const QRect g = frame->geometry();
  r.Left = g.left();
  r.Top = g.top();
  r.Width = g.width();
  r.Height = g.height();
  r.LegendWanted = FLegendWanted ? 1 : 0;
  r.ParamVisible = FParamVisible ? 1 : 0;
  r.View = View();
  r.GraphType = static_cast<uint8_t>(FGraphView->Graph().GraphType);
  r.ColorMode = static_cast<uint8_t>(FColorMode);
  QString zoom = View() == kMapView || View() == kGraphView ? GetZoomText() : QString();
  for (const char* named : kNamedZooms)
    if (zoom.compare(tr(named), Qt::CaseInsensitive) == 0) {
      zoom = QLatin1String(named);
      break;
    }
  r.SetZoomText(zoom);
  const auto* sub = qobject_cast<const QMdiSubWindow*>(parentWidget());
  r.State = sub && sub->isMinimized() ? 1 : sub && sub->isMaximized() ? 2 : 0;
  ReadColumns(*FParam->header(), r.ParamWidths, r.ParamOrder);
  ReadColumns(*FStatView->PhaseList()->header(), r.PhaseWidths, r.PhaseOrder);
  r.Client.fill(0);
  if (sub && sub->mdiArea()) {
    const QSize c = sub->mdiArea()->viewport()->size();
    r.Client = {0, 0, c.width(), c.height()};
  }
}

void TFlightWin::LoadDesktop(const TFlightDesktopRecord& r) {
  ApplyColumns(*FParam->header(), r.ParamWidths, r.ParamOrder);
  ApplyColumns(*FStatView->PhaseList()->header(), r.PhaseWidths, r.PhaseOrder);
  SetView(r.View);
  QString zoom = r.ZoomText();
  for (const char* named : kNamedZooms)
    if (zoom.compare(QLatin1String(named), Qt::CaseInsensitive) == 0) {
      zoom = tr(named);
      break;
    }
  try {
    if (!zoom.isEmpty()) SetZoomText(zoom);
  } catch (const EAppError&) {
    // a zoom this window cannot show leaves its zoom as it is
  }
  SetGraphType(r.GraphType);
  SetColorMode(r.ColorMode);
  UpdateLegend(r.LegendWanted != 0);
  ShowParamList(r.ParamVisible != 0);
  auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
  if (!sub) return;
  sub->showNormal();
  QSize client = sub->mdiArea() ? sub->mdiArea()->viewport()->size() : QSize();
  sub->setGeometry(ScaledDesktopBounds(r, client));
  if (r.State == 1) sub->showMinimized();
  else if (r.State == 2) sub->showMaximized();
}

QByteArray TFlightWin::SaveDesktop() const {
  TFlightDesktopRecord r;
  r.Init();
  SaveDesktop(r);
  return r.Serialize();
}

bool TFlightWin::LoadDesktop(const QByteArray& bytes) {
  TFlightDesktopRecord r;
  InitDesktopRecord(r);
  r.Parse(bytes);
  LoadDesktop(r);
  return true;
}
