#include "widgets/print_preview.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>
#include <QScrollBar>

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

void TWidgetPrintProcessor::PaintPage(QPainter& painter, const QRect& pageRect, int page) {
  if (!FChild || page != 1) return;
  const QPixmap picture = FChild->grab();
  if (picture.isNull()) return;
  const QSize fitted = picture.size().scaled(pageRect.size(), Qt::KeepAspectRatio);
  painter.drawPixmap(QRect(pageRect.topLeft(), fitted), picture);
}

TPreviewer::TPreviewer(IPrintProcessor& processor, QWidget* parent) : QScrollArea(parent), FProcessor(processor) {
  setObjectName(QStringLiteral("Previewer"));
  setAlignment(Qt::AlignCenter);
  setBackgroundRole(QPalette::Dark);
  FBox = new QWidget;
  FBox->setObjectName(QStringLiteral("PreviewPaintBox"));
  FBox->installEventFilter(this);
  setWidget(FBox);
  FZoom = QCoreApplication::translate("TMainForm", "Whole Page");
  FPageCount = std::max(1, FProcessor.PreparePages());
}

void TPreviewer::SetActive(bool active) {
  FActive = active;
  UpdatePreview();
}

void TPreviewer::SetZoom(const QString& text) {
  const QString whole = QCoreApplication::translate("TMainForm", "Whole Page");
  const QString width = QCoreApplication::translate("TMainForm", "Page Width");
  if (text == whole || text == width) {
    FZoom = text;
    return;
  }
  QString digits = text.trimmed();
  if (digits.endsWith(u'%')) digits.chop(1);
  bool ok = false;
  const int percent = digits.trimmed().toInt(&ok);
  if (ok && percent >= 5 && percent <= 1000) FZoom = QString::number(percent) + u'%';
}

double TPreviewer::Scale() const {
  const QSize area = viewport()->size();
  const double wholeScale = std::min((area.width() - 10) / PageSizePt.width(), (area.height() - 10) / PageSizePt.height());
  if (FZoom == QCoreApplication::translate("TMainForm", "Whole Page")) return std::max(0.05, wholeScale);
  if (FZoom == QCoreApplication::translate("TMainForm", "Page Width"))
    return std::max(0.05, (area.width() - 30) / PageSizePt.width());
  QString digits = FZoom;
  digits.chop(1);
  return logicalDpiX() / 72.0 * digits.toInt() / 100.0;
}

bool TPreviewer::ZoomedIn() const {
  const QSize area = viewport()->size();
  const QSize page = (PageSizePt * Scale()).toSize();
  return page.width() > area.width() || page.height() > area.height();
}

void TPreviewer::SetPage(int page) {
  FPageCount = std::max(1, FProcessor.PreparePages());
  FPage = std::clamp(page, 1, FPageCount);
  // Route and graph pages may be landscape, statistics portrait.
  if (const QSizeF sheet = FProcessor.PageSizePt(FPage); !sheet.isEmpty()) PageSizePt = sheet;
}

void TPreviewer::UpdatePreview() {
  const QSize size = (PageSizePt * Scale()).toSize();
  FBox->resize(size);
  // The scaled point stays in view after a zoom.
  horizontalScrollBar()->setValue(FScaledPoint.x() - viewport()->width() / 2);
  verticalScrollBar()->setValue(FScaledPoint.y() - viewport()->height() / 2);
  FBox->update();
}

void TPreviewer::resizeEvent(QResizeEvent* e) {
  QScrollArea::resizeEvent(e);
  const QSize size = (PageSizePt * Scale()).toSize();
  FBox->resize(size);
}

bool TPreviewer::eventFilter(QObject* watched, QEvent* e) {
  if (watched == FBox) {
    if (e->type() == QEvent::Paint) {
      QPainter painter(FBox);
      painter.fillRect(FBox->rect(), Qt::white);
      if (FActive) {
        painter.setRenderHint(QPainter::Antialiasing);
        FProcessor.PaintPage(painter, FBox->rect().adjusted(10, 10, -10, -10), FPage);
      }
      return true;
    }
    if (e->type() == QEvent::MouseButtonPress && OnPageClick) {
      OnPageClick(static_cast<QMouseEvent*>(e));
      return true;
    }
  }
  return QScrollArea::eventFilter(watched, e);
}
