// The fields an answer opens with, built from plain texts.
#include <gtest/gtest.h>

#include <string>

#include "message_record.h"
#include "reply_forward.h"

namespace {

// One row of the subject table; name becomes the end of the test's name, so it has to be unique
// and made of letters, digits or underscores.
struct SubjectCase {
  const char* name;
  AnswerKind kind;
  std::string subject;
  std::string answer;
};

class AnswerSubjectTest : public testing::TestWithParam<SubjectCase> {};

TEST_P(AnswerSubjectTest, GetsOnePrefix) {
  EXPECT_EQ(AnswerSubject(GetParam().kind, GetParam().subject), GetParam().answer);
}

// Sixty-three characters, so a prefix of four leaves room for 59 of them: "Re: " and 59 x make 63
// again.
const std::string k63(63, 'x');

// A prefix counts in capitals, without a blank after the colon and in its German form, and the
// subject then stays as typed. "Report" shows that the colon is needed. A reply prefix does not
// count for a forward, nor the reverse, so "Re: Plan" becomes "Fw: Re: Plan".
INSTANTIATE_TEST_SUITE_P(
    Cases, AnswerSubjectTest,
    testing::Values(SubjectCase{"reply", AnswerKind::Reply, "Lunch", "Re: Lunch"},
                    SubjectCase{"replyToReply", AnswerKind::Reply, "Re: Lunch", "Re: Lunch"},
                    SubjectCase{"replyToCapitals", AnswerKind::Reply, "RE: Lunch", "RE: Lunch"},
                    SubjectCase{"replyWithoutBlank", AnswerKind::Reply, "re:Lunch", "re:Lunch"},
                    SubjectCase{"replyToGerman", AnswerKind::Reply, "AW: Essen", "AW: Essen"},
                    SubjectCase{"replyToAWordStartingRe", AnswerKind::Reply, "Report", "Re: Report"},
                    SubjectCase{"replyToForward", AnswerKind::Reply, "Fw: Plan", "Re: Fw: Plan"},
                    SubjectCase{"replyToEmpty", AnswerKind::Reply, "", "Re: "},
                    SubjectCase{"replyCutToTheField", AnswerKind::Reply, k63, "Re: " + k63.substr(0, 59)},
                    SubjectCase{"forward", AnswerKind::Forward, "Plan", "Fw: Plan"},
                    SubjectCase{"forwardAReply", AnswerKind::Forward, "Re: Plan", "Fw: Re: Plan"},
                    SubjectCase{"forwardAForward", AnswerKind::Forward, "FW: Plan", "FW: Plan"},
                    SubjectCase{"forwardFwd", AnswerKind::Forward, "Fwd: Plan", "Fwd: Plan"},
                    SubjectCase{"forwardGerman", AnswerKind::Forward, "WG: Plan", "WG: Plan"},
                    SubjectCase{"forwardCut", AnswerKind::Forward, k63, "Fw: " + k63.substr(0, 59)}),
    [](const testing::TestParamInfo<SubjectCase>& info) { return std::string(info.param.name); });

TEST(ReplyText, QuotesEveryLineBelowTheIntro) {
  // The empty middle line still gets its "> ", and "two", which has no line end of its own, is
  // given one.
  EXPECT_EQ(ReplyText("On %s, %s wrote:", "5.Mar.1994 - 14:07:09", "Brown, Ben", "one\r\n\r\ntwo"),
            "\r\n\r\nOn 5.Mar.1994 - 14:07:09, Brown, Ben wrote:\r\n> one\r\n> \r\n> two\r\n");
  EXPECT_EQ(ReplyText("%s %s:", "d", "n", ""), "\r\n\r\nd n:\r\n") << "nothing to quote";
  EXPECT_EQ(ReplyText("x", "d", "n", "a\r\n"), "\r\n\r\nx\r\n> a\r\n") << "the last line end closes the last line";
}

// The intro is a translator's text: only its first two "%s" are values.
TEST(ReplyText, TakesNoOtherValuesFromTheIntro) {
  // The third "%s" stays although both values are used up, and so does the lone "%" at the end,
  // with nothing after it to read.
  EXPECT_EQ(ReplyText("%d %s %x %s %s %", "d", "n", ""), "\r\n\r\n%d d %x n %s %\r\n");
  EXPECT_EQ(ReplyText("%s wrote", "d", "n", ""), "\r\n\r\nd wrote\r\n");
}

TEST(ForwardText, PutsTheHeaderAboveTheOriginal) {
  const ForwardLabels labels{"-- fwd --", "From: ", "Date: ", "Subject: "};
  // Unlike a reply, the original follows unquoted after a blank line, and no line end is added to
  // it.
  EXPECT_EQ(ForwardText(labels, "Brown, Ben", "5.Mar.1994 - 14:07:09", "Plan", "a\r\nb"),
            "\r\n\r\n-- fwd --\r\nFrom: Brown, Ben\r\nDate: 5.Mar.1994 - 14:07:09\r\nSubject: Plan\r\n\r\na\r\nb");
}

TEST(AnswerTexts, AreCutToTheTextFieldWithoutSplittingALineEnd) {
  const std::string longLine(5000, 'a');
  const std::string reply = ReplyText("x", "d", "n", longLine);
  EXPECT_EQ(reply.size(), kMessageMaxTextLength);
  EXPECT_EQ(reply.substr(0, 10), "\r\n\r\nx\r\n> a");
  // The limit falls between a CR and its LF: the CR goes too.
  std::string original(kMessageMaxTextLength - 9 - 1, 'b');  // after "\r\n\r\nx\r\n> "
  original += "\r\nc";
  const std::string cut = ReplyText("x", "d", "n", original);
  EXPECT_EQ(cut.size(), kMessageMaxTextLength - 1);
  EXPECT_EQ(cut.back(), 'b');
  const ForwardLabels labels{"h", "f", "d", "s"};
  EXPECT_EQ(ForwardText(labels, "n", "w", "j", longLine).size(), kMessageMaxTextLength);
  // A text exactly as long as the limit is kept whole. Cutting "ab\r\n" at 3 would leave "ab\r",
  // so the CR is dropped and two characters remain.
  EXPECT_EQ(CutToLimit("abc", 3), "abc");
  EXPECT_EQ(CutToLimit("ab\r\n", 3), "ab");
}

}  // namespace
