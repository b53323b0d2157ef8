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

int PromptAskDontShow(TPromptKind kind, const QString& text, TPromptButtons buttons, int def, bool& show) {
  return GPrompt ? GPrompt->AskDontShow(kind, text, buttons, def, show) : mrNone;
}

int PromptAskRepeat(TPromptKind kind, const QString& text, TPromptButtons buttons, int def, bool& show) {
  return GPrompt ? GPrompt->AskRepeat(kind, text, buttons, def, show) : mrNone;
}

bool PromptInputQuery(const QString& caption, const QString& prompt, QString& text) {
  return GPrompt && GPrompt->InputQuery(caption, prompt, text);
}

QString PromptInputCombo(const QString& caption, const QString& prompt, const QStringList& items) {
  return GPrompt ? GPrompt->InputCombo(caption, prompt, items) : QString();
}

int PromptAskCaptions(TPromptKind kind, const QString& text, TPromptButtons buttons, const QStringList& captions) {
  return GPrompt ? GPrompt->AskCaptions(kind, text, buttons, captions) : mrNone;
}

int TScriptedPrompt::AskCaptions(TPromptKind kind, const QString& text, TPromptButtons buttons,
                                 const QStringList& captions) {
  const int answer = Ask(kind, text, buttons);
  ButtonCaptions.back() = captions;
  return answer;
}

int TScriptedPrompt::Ask(TPromptKind, const QString& text, TPromptButtons buttons) {
  Questions.push_back(text);
  ButtonCaptions.emplace_back();
  Buttons.push_back(buttons);
  if (FAnswers.empty()) return FFallback;
  const int answer = FAnswers.front();
  FAnswers.pop_front();
  return answer;
}

void TScriptedPrompt::Tell(TPromptKind, const QString& text) { Messages.push_back(text); }

int TScriptedPrompt::AskWithBox(TPromptKind kind, const QString& text, TPromptButtons buttons, int def, bool& show) {
  if (!show) return def;
  const int answer = Ask(kind, text, buttons);
  const bool ticked = !FTicks.empty() && FTicks.front();
  if (!FTicks.empty()) FTicks.pop_front();
  show = !ticked;
  return answer;
}

int TScriptedPrompt::AskDontShow(TPromptKind kind, const QString& text, TPromptButtons buttons, int def,
                                 bool& show) {
  return AskWithBox(kind, text, buttons, def, show);
}

int TScriptedPrompt::AskRepeat(TPromptKind kind, const QString& text, TPromptButtons buttons, int def, bool& show) {
  return AskWithBox(kind, text, buttons, def, show);
}

std::optional<QString> TScriptedPrompt::NextText() {
  if (FTexts.empty()) return std::nullopt;
  std::optional<QString> next = FTexts.front();
  FTexts.pop_front();
  return next;
}

bool TScriptedPrompt::InputQuery(const QString& caption, const QString& prompt, QString& text) {
  Captions.push_back(caption);
  Prompts.push_back(prompt);
  const std::optional<QString> typed = NextText();
  if (!typed) return false;
  text = *typed;
  return true;
}

QString TScriptedPrompt::InputCombo(const QString& caption, const QString&, const QStringList& items) {
  Captions.push_back(caption);
  const std::optional<QString> picked = NextText();
  // A script can only pick what the list offers.
  return picked && items.contains(*picked) ? *picked : QString();
}
