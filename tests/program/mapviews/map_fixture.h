// A map window of 1000 x 700 pixels at 96 ppi centred on 0, 0, on its map
// page, with option values of its own.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWindow>
#include <memory>

#include "core/setting.h"
#include "mapviews/map_form.h"
#include "widgets/paint_win.h"
#include "show_exposed.h"

class TMapFormFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    Settings.ZoomFixLat = 0;
    Settings.ZoomFixLon = 0;
    Settings.MapMouseMode = 0;
    Form = std::make_unique<TMapForm>(Settings);
    Form->SetPixelsPerInch(96);
    Form->resize(1000, 700);
    ShowExposed(*Form);
    ASSERT_EQ(Form->ClientSize(), QSize(1000, 700));
    Form->SetView(kMapView);
    Form->SetZoom(QStringLiteral("1:500000"), false);
    Form->ZoomHistory().Clear();
  }

  void Mouse(QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons,
             Qt::KeyboardModifiers mods = Qt::NoModifier) {
    TPaintWin* pb = Form->PaintWindow();
    QMouseEvent e(type, QPointF(p), QPointF(pb->mapToGlobal(p)), button, buttons, mods);
    QCoreApplication::sendEvent(pb, &e);
  }
  // A left-button drag from a to b.
  void Drag(QPoint a, QPoint b, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    Mouse(QEvent::MouseButtonPress, a, Qt::LeftButton, Qt::LeftButton, mods);
    Mouse(QEvent::MouseMove, b, Qt::NoButton, Qt::LeftButton, mods);
    Mouse(QEvent::MouseButtonRelease, b, Qt::LeftButton, Qt::NoButton, mods);
  }

  TSettingValues Settings;
  std::unique_ptr<TMapForm> Form;
};
