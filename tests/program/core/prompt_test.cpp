// The process-wide prompt: scripted answers, the fallback, and the scope
// that installs a prompt and puts the previous one back.
#include "core/prompt.h"

#include <gtest/gtest.h>

namespace {

TEST(Prompt, ScriptedAnswersScopesAndNoPrompt) {
  EXPECT_EQ(PromptAsk(TPromptKind::Confirmation, "Q?", pbYes | pbNo), mrNone);  // nobody to ask
  PromptTell(TPromptKind::Information, "lost");
  TScriptedPrompt outer({mrYes}, mrCancel);
  {
    TPromptScope a(&outer);
    TScriptedPrompt inner({mrNoToAll});
    {
      TPromptScope b(&inner);
      EXPECT_EQ(PromptAsk(TPromptKind::Warning, "inner", pbYes | pbNoToAll), mrNoToAll);
      EXPECT_EQ(PromptAsk(TPromptKind::Warning, "inner again", pbYes), mrNone);
    }
    EXPECT_EQ(CurrentPrompt(), &outer);
    EXPECT_EQ(PromptAsk(TPromptKind::Confirmation, "first", pbYes | pbNo), mrYes);
    EXPECT_EQ(PromptAsk(TPromptKind::Confirmation, "second", pbOk), mrCancel);
    PromptTell(TPromptKind::Error, "told");
    EXPECT_EQ(inner.Questions.size(), 2u);
  }
  EXPECT_EQ(CurrentPrompt(), nullptr);
  ASSERT_EQ(outer.Questions.size(), 2u);
  EXPECT_EQ(outer.Questions[1], QStringLiteral("second"));
  EXPECT_EQ(outer.Buttons[0], pbYes | pbNo);
  EXPECT_EQ(outer.Messages, std::vector<QString>{QStringLiteral("told")});
}

}  // namespace
