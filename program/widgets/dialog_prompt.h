// The prompt of the running program: questions and messages as Qt message
// boxes, the check-box questions as the shared message dialogs, the text box
// and the list choice as small modal dialogs.
#pragma once

#include "core/prompt.h"

class TDialogPrompt final : public IPrompt {
 public:
  int Ask(TPromptKind kind, const QString& text, TPromptButtons buttons) override;
  void Tell(TPromptKind kind, const QString& text) override;
  int AskDontShow(TPromptKind kind, const QString& text, TPromptButtons buttons, int def, bool& show) override;
  int AskRepeat(TPromptKind kind, const QString& text, TPromptButtons buttons, int def, bool& show) override;
  bool InputQuery(const QString& caption, const QString& prompt, QString& text) override;
  QString InputCombo(const QString& caption, const QString& prompt, const QStringList& items) override;
  int AskCaptions(TPromptKind kind, const QString& text, TPromptButtons buttons, const QStringList& captions) override;
};
