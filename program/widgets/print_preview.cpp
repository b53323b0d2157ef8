/*
 * Implements the print preview. A scroll area holds a sheet holder with a paint box, and the
 * current page is drawn on that box through an IPrintProcessor. UpdatePreview asks the processor
 * for the page count and for the sheet of the current page, falls back to a default sheet when the
 * processor gives none, recomputes the zoom and sizes the box. An event filter catches the box's
 * paints. With its own sheet, the processor draws the scaled printable area through
 * DrawPreviewPage; otherwise it paints the page itself with PaintPage.
 */
#include "widgets/print_preview.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>
#include <QScrollBar>
#include <cmath>
#include <cstring>

#include "core/setting.h"

// Prints first to last inclusive, with a new printer page before each page but the first; nothing
// prints when the painter cannot begin on the printer.
void IPrintProcessor::PrintPages(QPrinter& printer, int first, int last) {
  QPainter painter;
  if (!painter.begin(&printer)) return;
  for (int page = first; page <= last; ++page) {
    if (page > first) printer.newPage();
    PaintPage(painter, painter.viewport(), page);
  }
  painter.end();
}

int TWidgetPrintProcessor::PreparePages() { return FChild ? 1 : 0; }

// The grab is scaled to fit the page with its proportions kept and placed at the page's top-left
// corner.
void TWidgetPrintProcessor::PaintPage(QPainter& painter, const QRect& pageRect, int page) {
  if (!FChild || page != 1) return;
  const QPixmap picture = FChild->grab();
  if (picture.isNull()) return;
  const QSize fitted = picture.size().scaled(pageRect.size(), Qt::KeepAspectRatio);
  painter.drawPixmap(QRect(pageRect.topLeft(), fitted), picture);
}

namespace {

QString WholePage() { return QCoreApplication::translate("TMainForm", "Whole Page"); }
QString PageWidth() { return QCoreApplication::translate("TMainForm", "Page Width"); }

int Round(double v) { return static_cast<int>(std::lrint(v)); }

// Copies the four bytes of value, in the machine's byte order, to offset at.
template <size_t N>
void PutInt(std::array<uint8_t, N>& record, size_t at, int32_t value) {
  std::memcpy(record.data() + at, &value, 4);
}

// The records a page setup preview draws with: thin lines, grey and silver
// grid, the rest of the user's copies left alone.
void BuiltInRecords(TPreviewRecords& r, const TRouteDrawRecord& userRoute, const std::array<int32_t, 8>& userGraph) {
  // Starts from the user's route record and overwrites only fixed offsets, the first four bytes
  // among them.
  r.Route = userRoute;
  for (size_t i = 0; i < 4; ++i) r.Route[i] = 0;
  PutInt(r.Route, 8, 8421504);
  PutInt(r.Route, 20, 12632256);
  PutInt(r.Route, 32, 0);
  PutInt(r.Route, 36, 20);
  for (size_t at : {40, 44, 48, 52}) PutInt(r.Route, at, 1);
  r.Graph = userGraph;
  // Graph entries 3 and 4 become 0 and entries 5 to 7 become 1, while entries 0 to 2 keep the
  // user's values.
  r.Graph[3] = r.Graph[4] = 0;
  r.Graph[5] = r.Graph[6] = r.Graph[7] = 1;
}

}  // namespace

TPreviewSheet TPreviewer::DefaultSheet() {
  TPreviewSheet sheet;
  sheet.PageWidth = 595;
  sheet.PageHeight = 842;
  sheet.DpiX = 72;
  sheet.Printable = QRect(0, 0, 595, 842);
  return sheet;
}

TPreviewer::TPreviewer(IPrintProcessor& processor, QWidget* parent) : QScrollArea(parent), FProcessor(processor) {
  setObjectName(QStringLiteral("Previewer"));
  setAlignment(Qt::AlignCenter);
  setBackgroundRole(QPalette::Dark);
  setWidgetResizable(false);
  // The box sits 10 pixels in from the holder's corner, which is why 20 is added to the sizes
  // below. The sheet stays the default until UpdatePreview runs.
  FHolder = new QWidget;
  FHolder->setObjectName(QStringLiteral("PreviewSheetHolder"));
  FBox = new QWidget(FHolder);
  FBox->setObjectName(QStringLiteral("PreviewPaintBox"));
  FBox->move(10, 10);
  FBox->installEventFilter(this);
  setWidget(FHolder);
  FZoom = WholePage();
  SetOptionsFromSettings(true);
  FPageCount = std::max(0, FProcessor.PreparePages());
  FSheet = DefaultSheet();
}

void TPreviewer::SetActive(bool active) {
  FActive = active;
  if (active) FBox->update();
}

void TPreviewer::SetOptionsFromSettings(bool useSettings) {
  static const std::array<int32_t, 8> kGraphDefault = {0x808080, 0x808080, 0x808080, 0, 0, 1, 1, 1};
  // Without settings, the built-in defaults feed both branches.
  const TRouteDrawRecord route = FSettings ? FSettings->DrawRouteV3 : DefaultDrawRoute();
  const std::array<int32_t, 8> graph = FSettings ? FSettings->DrawGraph : kGraphDefault;
  if (useSettings) {
    FRecords.Route = route;
    FRecords.Graph = graph;
  } else {
    BuiltInRecords(FRecords, route, graph);
  }
  FRecords.UseSettings = useSettings;
}

// Stores a point of the zoomed box in unzoomed units: at 200 %, (300, 100) becomes (150, 50).
void TPreviewer::SetScaledPoint(const QPoint& point) {
  const double zoom = FZoomPercent > 0 ? FZoomPercent : 100;
  FPoint = QPoint(Round(point.x() * 100 / zoom), Round(point.y() * 100 / zoom));
}

// The zoom relates screen pixels per inch S to sheet units per inch R. Page Width in an 800-pixel
// viewport with W 595, R 72 and S 96 gives 780 * 100 / 96 / 595 * 72, about 98.3 %, and FRange
// 800.
void TPreviewer::SetZoom(const QString& text) {
  const TPreviewSheet& s = FSheet;
  const double W = s.PageWidth, H = s.PageHeight, R = s.DpiX;
  if (W <= 0 || H <= 0 || R <= 0) return;
  const double cw = viewport()->width(), ch = viewport()->height();
  const double S = std::max(1, logicalDpiX());
  if (text == WholePage()) {
    double z = cw;
    // The height limits on a wide, low window.
    if (W / (cw - 20) < H / (ch - 20)) z = Round(ch * W / H);
    FZoomPercent = (z - 20) * 100 / S / W * R;
    FZoom = text;
  } else if (text == PageWidth()) {
    FZoomPercent = (cw - 20) * 100 / S / W * R;
    FZoom = text;
  } else if (const qsizetype percent = text.indexOf(u'%'); percent >= 0) {
    bool ok = false;
    const int value = text.left(percent).trimmed().toInt(&ok);
    // A zoom of nothing would divide by zero: it counts as no number.
    FZoomPercent = ok && value > 0 ? value : 100;
    // The text is rebuilt from the number actually used, so '0%' shows as '100%'.
    FZoom = QString::asprintf("%.0f%%", FZoomPercent);
  } else {
    return;
  }
  FZoomPercent = std::max(FZoomPercent, 1.0);
  // FRange is the page width in screen pixels plus the 20-pixel margin.
  FRange = Round(FZoomPercent / 100 * W / R * S + 20);
}

bool TPreviewer::ZoomedIn() const { return FZoomPercent >= 100; }

void TPreviewer::SetPage(int page) {
  if (page == FPage) return;
  FPage = page;
  UpdatePreview();
}

void TPreviewer::UpdatePreview() {
  FPageCount = std::max(0, FProcessor.PreparePages());
  // Paging wraps both ways.
  if (FPage > FPageCount) FPage = 1;
  if (FPage <= 0) FPage = std::max(1, FPageCount);
  const TPreviewSheet sheet = FProcessor.PrepareSheet(FPage);
  FOwnSheet = sheet.PageWidth > 0 && sheet.PageHeight > 0 && sheet.DpiX > 0;
  FSheet = FOwnSheet ? sheet : DefaultSheet();
  // The zoom is computed after the sheet is chosen, because the whole-page and page-width zooms
  // depend on the sheet's size.
  SetZoom(GetZoom());
  const int width = std::max(1, FRange - 20);
  // The box keeps the sheet's proportions: a width of 780 with a 595 by 842 sheet gives a height
  // of 1104.
  const int height = std::max(1, Round(double(width) * FSheet.PageHeight / FSheet.PageWidth));
  FBox->resize(width, height);
  FHolder->resize(width + 20, height + 20);
  // Scrolls so that the stored point, scaled to the current zoom, lands in the middle of the
  // viewport.
  horizontalScrollBar()->setValue(Round(FPoint.x() * FZoomPercent / 100 - viewport()->width() / 2.0));
  verticalScrollBar()->setValue(Round(FPoint.y() * FZoomPercent / 100 - viewport()->height() / 2.0));
  FBox->update();
}

void TPreviewer::resizeEvent(QResizeEvent* e) {
  QScrollArea::resizeEvent(e);
  // The whole page and the page width follow the window.
  if (FZoom == WholePage() || FZoom == PageWidth()) UpdatePreview();
}

// Draws a white page with a 2-pixel black shadow along the right and bottom. Nothing more is drawn
// while the preview is inactive or has no pages.
void TPreviewer::Paint() {
  QPainter painter(FBox);
  const int cw = FBox->width(), ch = FBox->height();
  painter.fillRect(QRect(0, 0, cw - 2, ch - 2), Qt::white);
  painter.setPen(QPen(Qt::black, 2));
  painter.drawLine(3, ch - 1, cw - 1, ch - 1);
  painter.drawLine(cw - 1, ch - 1, cw - 1, 3);
  if (!FActive || FPageCount < 1) return;
  painter.setRenderHint(QPainter::Antialiasing);
  if (!FOwnSheet) {
    FProcessor.PaintPage(painter, QRect(0, 0, cw - 2, ch - 2), FPage);
    return;
  }
  const TPreviewSheet& s = FSheet;
  // d turns sheet units into box pixels, and the printable area is moved by OffsetX and OffsetY
  // before scaling.
  const double d = double(cw - 2) / s.PageWidth;
  const QRect page(Round(d * (s.Printable.left() + s.OffsetX)), Round(d * (s.Printable.top() + s.OffsetY)),
                   Round(d * s.Printable.width()), Round(d * s.Printable.height()));
  painter.setPen(Qt::black);
  FProcessor.DrawPreviewPage(painter, page, FPage, d * s.OffsetY, d * s.OffsetX, d, FRecords);
}

// The box's paint events are taken over completely. Presses are taken over only while OnPageClick
// is set.
bool TPreviewer::eventFilter(QObject* watched, QEvent* e) {
  if (watched == FBox) {
    if (e->type() == QEvent::Paint) {
      Paint();
      return true;
    }
    if (e->type() == QEvent::MouseButtonPress && OnPageClick) {
      OnPageClick(static_cast<QMouseEvent*>(e));
      return true;
    }
  }
  return QScrollArea::eventFilter(watched, e);
}
