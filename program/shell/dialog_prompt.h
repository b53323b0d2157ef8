// The prompt of the running program: questions and messages as Qt message boxes.
#pragma once

#include "core/prompt.h"

class TDialogPrompt final : public IPrompt {
 public:
  int Ask(TPromptKind kind, const QString& text, TPromptButtons buttons) override;
  void Tell(TPromptKind kind, const QString& text) override;
};
