#include <QAction>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>

#include "core/main_messages.h"
#include "map_fixture.h"

namespace {

// Counts the main-window messages posted to it.
class TMessageRecorder : public QObject {
 public:
  std::vector<int> Messages;
  bool event(QEvent* e) override {
    const int m = MainMessageOf(e->type());
    if (m < 0) return QObject::event(e);
    Messages.push_back(m);
    return true;
  }
  std::vector<int> Take() {
    QCoreApplication::processEvents();
    return std::exchange(Messages, {});
  }
};

class MapMessagesTest : public TMapFormFixture {
 protected:
  void SetUp() override {
    TMapFormFixture::SetUp();
    Form->SetMessageTarget(&Recorder);
    Recorder.Take();
  }
  TMessageRecorder Recorder;
};

TEST_F(MapMessagesTest, ViewChangesAndEscapeTellTheMainWindow) {
  Form->SetView(kMapView);
  EXPECT_TRUE(Recorder.Take().empty());  // the current view posts nothing
  Form->SetView(2);
  EXPECT_EQ(Recorder.Take(), std::vector<int>{UM_UPDATEZOOMBOX});
  EXPECT_EQ(Form->GetZoomText(), QString());
  // Zoom texts apply on the map view only.
  const TMapTransformNumbers before = Form->Numbers();
  Form->SetZoomText(QStringLiteral("2x"));
  EXPECT_EQ(Form->Numbers(), before);
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QCoreApplication::sendEvent(Form.get(), &escape);
  EXPECT_EQ(Recorder.Take(), std::vector<int>{UM_REFRESHMAPS});
}

}  // namespace
