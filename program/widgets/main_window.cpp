/*
 * MainWindow returns the installed window or, when none is installed, one static IMainWindow whose
 * defaults do nothing.
 */
#include "widgets/main_window.h"

namespace {

IMainWindow& Nothing() noexcept {
  static IMainWindow nothing;
  return nothing;
}

IMainWindow* GInstalled = nullptr;

}  // namespace

IMainWindow& MainWindow() noexcept { return GInstalled ? *GInstalled : Nothing(); }

IMainWindow* SetMainWindow(IMainWindow* window) noexcept {
  IMainWindow* before = GInstalled;
  GInstalled = window;
  return before;
}
