// A widget of a window found by its object name, for tests that work a
// dialog's controls the way a user would: the test fails (and the call
// returns null) when there is no such widget.
#pragma once

#include <gtest/gtest.h>

#include <QObject>
#include <QString>

template <class T>
T* Child(const QObject& owner, const char* name) {
  T* found = owner.findChild<T*>(QString::fromLatin1(name));
  EXPECT_NE(found, nullptr) << "no " << name << " in " << owner.objectName().toStdString();
  return found;
}
