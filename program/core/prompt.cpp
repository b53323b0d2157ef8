#include "core/prompt.h"

namespace {

IPrompt* GPrompt = nullptr;

}  // namespace

IPrompt* CurrentPrompt() noexcept { return GPrompt; }

IPrompt* SetCurrentPrompt(IPrompt* prompt) noexcept {
  IPrompt* previous = GPrompt;
  GPrompt = prompt;
  return previous;
}

int PromptAsk(TPromptKind kind, const QString& text, TPromptButtons buttons) {
  return GPrompt ? GPrompt->Ask(kind, text, buttons) : mrNone;
}

void PromptTell(TPromptKind kind, const QString& text) {
  if (GPrompt) GPrompt->Tell(kind, text);
}

int TScriptedPrompt::Ask(TPromptKind, const QString& text, TPromptButtons buttons) {
  Questions.push_back(text);
  Buttons.push_back(buttons);
  if (FAnswers.empty()) return FFallback;
  const int answer = FAnswers.front();
  FAnswers.pop_front();
  return answer;
}

void TScriptedPrompt::Tell(TPromptKind, const QString& text) { Messages.push_back(text); }
