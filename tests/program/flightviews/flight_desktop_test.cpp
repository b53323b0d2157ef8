// The flight window's desktop record: the 584-byte layout, defaults of a
// short value, and what applying a record does to the window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTranslator>

#include "core/prompt.h"
#include "core/setting.h"
#include "flights/flight.h"
#include "flightviews/flight_desktop.h"
#include "flightviews/flight_win.h"
#include "flightviews/param_list.h"
#include "flightviews_fixtures.h"

using namespace flightviews_test;

namespace {

// Reads four bytes at the offset as a little-endian signed 32-bit integer.
int32_t Le32(const QByteArray& b, int at) {
  uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u |= uint32_t(uint8_t(b[at + i])) << (8 * i);
  return static_cast<int32_t>(u);
}

// A German word for one named zoom.
class TGerman final : public QTranslator {
 public:
  // Only the one named zoom gets a German text; for every other text the empty result leaves the
  // source text in use.
  QString translate(const char* context, const char* source, const char*, int) const override {
    if (QByteArray(context) == "TFlightWin" && QByteArray(source) == "Fit Flights") return QStringLiteral("Alle Flüge");
    return {};
  }
  // Reports the translator as non-empty, so the application asks it.
  bool isEmpty() const override { return false; }
};

class DesktopTest : public testing::Test {
 protected:
  void SetUp() override {
    settings.OpenPage = 0;
    Area.resize(1000, 700);
    // The area is shown so that its subwindows can be maximized and minimized.
    Area.show();
    A = GliderFlight();
    B = GliderFlight(40000);
  }
  TFlightWin* Window() {
    auto* w = new TFlightWin(nullptr, settings);
    // Wrapping the window in an area subwindow makes its parentWidget a QMdiSubWindow, which the
    // state checks rely on.
    Area.addSubWindow(w)->show();
    w->AddFlight(A.get());
    w->AddFlight(B.get());
    w->UpdateFlights();
    return w;
  }
  TSettingValues settings;
  TScriptedPrompt prompt;
  TPromptScope scope{&prompt};
  std::unique_ptr<TFlight> A, B;
  QMdiArea Area;
};

}  // namespace

TEST(DesktopRecord, EveryOffsetRoundTripsAndAShortValueKeepsTheTail) {
  QByteArray bytes(kFlightDesktopSize, '\0');
  // The pattern gives neighbouring bytes different values, so reading a field at a wrong offset
  // shows. Offsets used: Left 0, Height 12, LegendWanted 16, ColorMode 20, zoom text from 21,
  // State 54, ParamWidths 56, PhaseWidths 184, ParamOrder 312, PhaseOrder 440, Client 568.
  for (int i = 0; i < kFlightDesktopSize; ++i) bytes[i] = static_cast<char>((i * 7 + 3) & 0xFF);
  bytes[53] = 0;  // the zoom's terminator
  bytes[55] = 0;  // reserved, never written
  TFlightDesktopRecord r;
  r.Parse(bytes);
  EXPECT_EQ(r.Serialize(), bytes);
  EXPECT_EQ(r.Left, Le32(bytes, 0));
  EXPECT_EQ(r.Height, Le32(bytes, 12));
  EXPECT_EQ(r.LegendWanted, uint8_t(bytes[16]));
  EXPECT_EQ(r.ColorMode, uint8_t(bytes[20]));
  EXPECT_EQ(r.State, uint8_t(bytes[54]));
  EXPECT_EQ(r.ParamWidths[0], Le32(bytes, 56));
  EXPECT_EQ(r.PhaseWidths[31], Le32(bytes, 184 + 124));
  EXPECT_EQ(r.ParamOrder[1], Le32(bytes, 316));
  EXPECT_EQ(r.PhaseOrder[0], Le32(bytes, 440));
  EXPECT_EQ(r.Client[3], Le32(bytes, 580));

  TFlightDesktopRecord d;
  d.Init();
  const QByteArray defaults = d.Serialize();
  EXPECT_EQ(Le32(defaults, 56), kNoColumnWidth);
  // The default column order is the identity: entry 5 holds 5.
  EXPECT_EQ(Le32(defaults, 312 + 4 * 5), 5);
  // A 100-byte value overwrites only the first 100 bytes; the record keeps its defaults after
  // them.
  d.Parse(bytes.left(100));
  const QByteArray mixed = d.Serialize();
  EXPECT_EQ(mixed.left(100), bytes.left(100));
  EXPECT_EQ(mixed.mid(100), defaults.mid(100));

  // The zoom text is Windows-1252 and cut to 32 characters.
  d.SetZoomText(QStringLiteral("Zürich ") + QString(40, u'x'));
  // Byte 22 holds the second character of the zoom text, and ü is stored as 0xFC.
  EXPECT_EQ(d.Serialize()[21 + 1], char(0xFC));
  EXPECT_EQ(d.ZoomText().size(), 32);
}

TEST(DesktopRecord, BoundsFollowTheClientSize) {
  TFlightDesktopRecord r;
  r.Init();
  r.Left = 500;
  r.Top = 0;
  r.Width = 500;
  r.Height = 350;
  r.Client = {0, 0, 1000, 700};
  // The record's position scales by the current client size over the stored one: 1600/1000 on x
  // turns left 500 and width 500 into 800 each, while y is unchanged at 700/700.
  EXPECT_EQ(ScaledDesktopBounds(r, QSize(1600, 700)), QRect(800, 0, 800, 350));
  r.Left = 100;
  r.Width = 300;
  r.Top = 350;
  // Both axes now double in y and scale by 1.6 in x: top 350 becomes 700, left 100 becomes 160 and
  // width 300 becomes 480.
  EXPECT_EQ(ScaledDesktopBounds(r, QSize(1600, 1400)), QRect(160, 700, 480, 700));
  r.Client = {0, 0, 0, 0};
  // A zero client size leaves the stored bounds as they are.
  EXPECT_EQ(ScaledDesktopBounds(r, QSize(1600, 1400)), QRect(100, 350, 300, 350));
}

TEST_F(DesktopTest, ApplyingARecordSetsViewStateZoomAndColumns) {
  TFlightWin* w = Window();
  // A record of the statistics page keeps no zoom: the map keeps its own.
  w->SetView(kStatView);
  TFlightDesktopRecord stat;
  stat.Init();
  w->SaveDesktop(stat);
  EXPECT_EQ(stat.View, kStatView);
  EXPECT_EQ(stat.ZoomText(), QString());
  w->SetView(kMapView);
  w->SetZoomText(QStringLiteral("Fit Flight"));
  const QString mapZoom = w->GetZoomText();
  w->LoadDesktop(stat.Serialize());
  EXPECT_EQ(w->View(), kStatView);
  w->SetView(kMapView);
  EXPECT_EQ(w->GetZoomText(), mapZoom);

  // A state above 2 gives a normal window.
  TFlightDesktopRecord odd = stat;
  odd.State = 3;
  auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget());
  sub->showMaximized();
  w->LoadDesktop(odd.Serialize());
  EXPECT_FALSE(sub->isMaximized());
  EXPECT_FALSE(sub->isMinimized());
  odd.State = 2;
  w->LoadDesktop(odd.Serialize());
  EXPECT_TRUE(sub->isMaximized());

  // Width -100 leaves a column; others are applied.
  QHeaderView* header = w->ParamList()->header();
  header->resizeSection(1, 77);
  TFlightDesktopRecord cols = stat;
  cols.State = 0;
  cols.ParamWidths.fill(kNoColumnWidth);
  cols.ParamWidths[2] = 55;
  w->LoadDesktop(cols.Serialize());
  EXPECT_EQ(header->sectionSize(1), 77);
  EXPECT_EQ(header->sectionSize(2), 55);
}

// The zoom is saved as its English source text and shown translated again on load.
TEST_F(DesktopTest, NamedZoomsAreStoredInEnglish) {
  TGerman german;
  QCoreApplication::installTranslator(&german);
  TFlightWin* w = Window();
  w->SetView(kMapView);
  w->SetZoomText(QStringLiteral("Alle Flüge"));
  TFlightDesktopRecord r;
  r.Init();
  w->SaveDesktop(r);
  EXPECT_EQ(r.ZoomText(), "Fit Flights");
  w->SetZoomText(QStringLiteral("Fit Flight"));
  w->LoadDesktop(r.Serialize());
  EXPECT_EQ(w->GetZoomText(), QStringLiteral("Alle Flüge"));
  QCoreApplication::removeTranslator(&german);
}
