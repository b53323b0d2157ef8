// The process-wide prompt: scripted answers, the fallback, and the scope
// that installs a prompt and puts the previous one back.
#include "core/prompt.h"

#include <gtest/gtest.h>

namespace {

TEST(Prompt, ScriptedAnswersScopesAndNoPrompt) {
  // With no prompt installed a question returns mrNone and the message below is dropped.
  EXPECT_EQ(PromptAsk(TPromptKind::Confirmation, "Q?", pbYes | pbNo), mrNone);  // nobody to ask
  PromptTell(TPromptKind::Information, "lost");
  // One scripted answer, then mrCancel for every question after it.
  TScriptedPrompt outer({mrYes}, mrCancel);
  {
    TPromptScope a(&outer);
    TScriptedPrompt inner({mrNoToAll});
    {
      TPromptScope b(&inner);
      EXPECT_EQ(PromptAsk(TPromptKind::Warning, "inner", pbYes | pbNoToAll), mrNoToAll);
      // The inner prompt has no fallback, so once its single answer is used it returns mrNone.
      EXPECT_EQ(PromptAsk(TPromptKind::Warning, "inner again", pbYes), mrNone);
    }
    // Leaving the inner scope puts the outer prompt back.
    EXPECT_EQ(CurrentPrompt(), &outer);
    EXPECT_EQ(PromptAsk(TPromptKind::Confirmation, "first", pbYes | pbNo), mrYes);
    EXPECT_EQ(PromptAsk(TPromptKind::Confirmation, "second", pbOk), mrCancel);
    PromptTell(TPromptKind::Error, "told");
    // The inner prompt still holds both questions after its scope ended.
    EXPECT_EQ(inner.Questions.size(), 2u);
  }
  EXPECT_EQ(CurrentPrompt(), nullptr);
  ASSERT_EQ(outer.Questions.size(), 2u);
  EXPECT_EQ(outer.Questions[1], QStringLiteral("second"));
  // Buttons records the button set of each question in the order asked.
  EXPECT_EQ(outer.Buttons[0], pbYes | pbNo);
  EXPECT_EQ(outer.Messages, std::vector<QString>{QStringLiteral("told")});
}

TEST(Prompt, ScriptedTicksTextsAndChoices) {
  TScriptedPrompt prompt({mrYes, mrNo});
  const TPromptScope scope(&prompt);
  prompt.PushTick(true);
  bool show = true;
  // The pushed tick clears show and the scripted answer comes back.
  EXPECT_EQ(PromptAskDontShow(TPromptKind::Confirmation, "once", pbYes | pbNo, mrCancel, show), mrYes);
  EXPECT_FALSE(show);
  // With show cleared the default mrCancel is returned without asking, so this question is missing
  // from Questions below.
  EXPECT_EQ(PromptAskDontShow(TPromptKind::Confirmation, "again", pbYes | pbNo, mrCancel, show), mrCancel);
  show = true;  // the tick script is used up: not ticked
  // The answer is the second scripted one, mrNo, not the default passed in.
  EXPECT_EQ(PromptAskRepeat(TPromptKind::Confirmation, "file", pbYes | pbNo, mrYes, show), mrNo);
  EXPECT_TRUE(show);
  EXPECT_EQ(prompt.Questions, (std::vector<QString>{"once", "file"}));

  prompt.PushText("typed");
  // Texts, cancels and unlisted choices are consumed in push order, one per input call.
  prompt.PushCancel();
  prompt.PushText("Paris");  // not offered: no choice
  prompt.PushText("Bern");
  QString text = "old";
  EXPECT_TRUE(PromptInputQuery("Name", "Pilot:", text));
  EXPECT_EQ(text, "typed");
  // A cancel leaves the text as it was and returns false.
  EXPECT_FALSE(PromptInputQuery("Name", "Pilot:", text));
  EXPECT_EQ(text, "typed");
  const QStringList towns{"Berlin", "Bern", "Bonn"};
  EXPECT_EQ(PromptInputCombo("Town", "Choose:", towns), "");
  EXPECT_EQ(PromptInputCombo("Town", "Choose:", towns), "Bern");
  EXPECT_EQ(PromptInputCombo("Town", "Choose:", towns), "");  // script used up: cancelled
  // Captions records every input call, cancelled and unmatched ones included.
  EXPECT_EQ(prompt.Captions, (std::vector<QString>{"Name", "Name", "Town", "Town", "Town"}));
}

}  // namespace
