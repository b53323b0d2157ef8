// Starts as the program starts (its application object, offscreen), shows a
// window that paints, and reports the upper vector state in use: right after
// start-up, after the paint events were delivered, after Qt drew on the main
// thread outside any event, and in a thread of ours started then. Prints
// "started S delivered D drawn W worker K", each 1, 0 or -1 (not reported).
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <cstdio>
#include <optional>

#include "core/cthread.h"
#include "core/vector_state.h"
#include "../../support/vector_state_thread.h"
#include "shell/volantis_application.h"

namespace {

class TPaintedWidget final : public QWidget {
 public:
  bool Painted = false;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), Qt::white);
    p.setPen(QPen(Qt::darkBlue, 3));
    p.drawLine(0, 0, width(), height());
    p.drawEllipse(rect().adjusted(20, 20, -20, -20));
    Painted = true;
  }
};


int Code(const std::optional<bool>& v) { return v ? (*v ? 1 : 0) : -1; }

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  TVolantisApplication app(argc, argv);
  const std::optional<bool> started = UpperVectorStateInUse();
  TPaintedWidget window;
  window.resize(400, 300);
  window.show();
  for (int round = 0; round < 500 && !window.Painted; ++round) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  const std::optional<bool> delivered = UpperVectorStateInUse();
  QImage image(256, 256, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  {
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.drawEllipse(QRectF(10, 10, 200, 150));
  }
  const std::optional<bool> drawn = UpperVectorStateInUse();
  TVectorStateThread worker;
  worker.start();
  worker.Join();
  std::printf("started %d delivered %d drawn %d worker %d painted %d\n", Code(started), Code(delivered), Code(drawn),
              Code(worker.Seen), window.Painted ? 1 : 0);
  return 0;
}
