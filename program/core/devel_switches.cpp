#include "core/devel_switches.h"

TDevelSwitches& DevelSwitches() {
  static TDevelSwitches switches;
  return switches;
}
