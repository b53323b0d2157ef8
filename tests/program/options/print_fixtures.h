// Printers and flights for the print engine tests.
#pragma once

#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <cmath>
#include <memory>

#include "../flights/igc_test_support.h"
#include "../../support/test_font.h"
#include "flights/flight.h"
#include "options/print_processor.h"

namespace print_test {

// A4 at 600 dpi with 5 mm unprintable on every edge.
using TFakePrinter = TFixedPrinter;

// Printer pixels per radian at 1:n on a 600 dpi printer.
inline double PixelsPerRadian(int n, int dpi = 600) { return dpi * 6370775.0198391363 / 0.0254 / n; }

// A flight over a box: fixes one per 10 s zig-zagging from the south-west
// corner to the north-east corner (degrees).
inline std::unique_ptr<TFlight> BoxFlight(double latDeg, double lonDeg, double dLatDeg, double dLonDeg,
                                          int fixes = 40, int stepSec = 10) {
  QStringList lines;
  for (int i = 0; i < fixes; ++i) {
    const double t = fixes > 1 ? double(i) / (fixes - 1) : 0;
    lines << flight_test::BRecord(36000 + i * stepSec, latDeg + t * dLatDeg, lonDeg + t * dLonDeg, 500 + (i % 7) * 40,
                                  500 + (i % 7) * 40);
  }
  auto f = flight_test::MakeFlight(lines);
  f->ParseIgc(flight_test::AllSteps);
  return f;
}

// A poppler tool's output (empty when the tool is missing).
inline QString Poppler(const QString& tool, const QStringList& args) {
  const QString exe = QStandardPaths::findExecutable(tool);
  if (exe.isEmpty()) return {};
  QProcess p;
  p.start(exe, args);
  if (!p.waitForFinished(60000)) return {};
  return QString::fromUtf8(p.readAllStandardOutput());
}

// The page drawn as the printer draws it, on a picture of the whole sheet.
inline QImage DrawSheet(TPrintProcessor& p, int page) {
  p.PreparePages();
  p.PreparePage(page);
  const TPageMetrics& m = p.Metrics();
  QImage image(m.PageWidth, m.PageHeight, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.translate(m.OffsetX, m.OffsetY);
  p.DrawPage(painter, p.Printable(), page, 0, 0, 1, true);
  return image;
}

// A high-resolution A4 printer writing a PDF file, and the engine's view of it.
struct TPdfPrinter {
  explicit TPdfPrinter(const QString& path) {
    Printer.setOutputFormat(QPrinter::PdfFormat);
    Printer.setOutputFileName(path);
    Printer.setPageSize(QPageSize(QPageSize::A4));
  }
  QPrinter Printer{QPrinter::HighResolution};
  TQPrinterDevice Device{Printer};
};

}  // namespace print_test
