// The shell's binary records cut at every byte: the hand-over frame of a
// second start (from a socket, so it may arrive in pieces) and the stored
// window placement. A cut frame waits for its rest; a cut placement is refused.
#include <gtest/gtest.h>

#include "shell/reg_form.h"
#include "shell/single_instance.h"

namespace {

TEST(ShellRecordCuts, AHandOverFrameCutAnywhereWaitsForItsRest) {
  const QByteArray frame = TSingleInstance::EncodeFrame({"a.igc", "b \u00e4.qzp"});
  for (qsizetype cut = 0; cut < frame.size(); ++cut) {
    QByteArray head = frame.left(cut);
    uint32_t kind = 0;
    QStringList lines;
    ASSERT_FALSE(TSingleInstance::DecodeFrame(head, kind, lines)) << cut;
    EXPECT_EQ(head.size(), cut) << "nothing is taken off a cut frame";
    head += frame.mid(cut);
    ASSERT_TRUE(TSingleInstance::DecodeFrame(head, kind, lines)) << cut;
    EXPECT_EQ(lines, (QStringList{"a.igc", "b \u00e4.qzp"})) << cut;
    EXPECT_TRUE(head.isEmpty());
  }
}

TEST(ShellRecordCuts, ACutWindowPlacementIsRefused) {
  TFormData placed;
  placed.Top = 10;
  placed.Left = 20;
  placed.Height = 300;
  placed.Width = 400;
  const QByteArray bytes = placed.ToBytes();
  for (qsizetype cut = 0; cut < bytes.size(); ++cut) {
    TFormData read;
    EXPECT_FALSE(read.FromBytes(bytes.left(cut))) << cut;
  }
  TFormData read;
  ASSERT_TRUE(read.FromBytes(bytes));
  EXPECT_EQ(read.Width, 400);
  EXPECT_EQ(read.Top, 10);
}

}  // namespace
