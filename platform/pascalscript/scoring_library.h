#pragma once
// The host functions and the variable every scoring script gets, registered
// for the unit "SYSTEM" after the standard library.

#include <functional>
#include <string>

#include "pascalscript/interpreter.h"

namespace pascalscript {

// Shows a message with OK and Cancel; returns true when OK was pressed.
using MessagePrompt = std::function<bool(const std::string& text)>;

// Registers FormatFloat, Power, Ln, ShowMessage and Sqrt, then the Boolean
// variable DoShowMessage (initially true). ShowMessage asks the prompt only
// while DoShowMessage is true and stores whether OK was pressed in it, so a
// Cancel silences the rest of the run.
void registerScoringFunctions(Registrar& r, MessagePrompt prompt);

}  // namespace pascalscript
