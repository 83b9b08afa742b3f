// Help topics through the door: "?" at a real "More:" prompt in the middle
// of the welcome screen shows the board's help file VEXMORE, by topic and
// subtopic, and the welcome screen goes on where it stopped.
#include "tests/e2e/display_fixture.h"

namespace e2e_display {
namespace {

const std::vector<std::string> help_file = {
    "THE TOP OF THE HELP",
    "~",
    ":DOWNLOAD",
    "DOWNLOADING: TYPE D AND THE FILE NAME.",
    "~",
    ":DOWNLOAD BATCH",
    "BATCHES TAKE SEVERAL FILES AT ONCE.",
    "~",
    ":UPLOAD",
    "UPLOADING, $FIRST$: TYPE U.",
    "~~",
    "NEVER SHOWN: THE FILE STARTS AGAIN AT THE LINE ABOVE.",
};

TEST(HelpTopicsE2e, QuestionMarkAtMoreShowsTheTopicsOfTheHelpFile) {
  door_call call;
  call.b.write("QWELCOME", dos_text(numbered_lines(40)));
  call.b.write("VEXMORE", dos_text(help_file));
  ASSERT_TRUE(call.start());
  ASSERT_TRUE(call.wait(door_call::more));

  // "? DOWNLOAD": the first header beginning with the topic, shown as an
  // empty line, then its section up to its "~" and the subtopic question.
  // The "More:" line is erased ("\r" and an erase to its end) and the help
  // starts on it.
  std::size_t at = call.mark();
  call.type_line("? DOWNLOAD");
  ASSERT_TRUE(call.wait(door_call::none_hint));
  EXPECT_EQ(call.since(at),
            "? DOWNLOAD\r\r\nDOWNLOADING: TYPE D AND THE FILE NAME.\r\n[DOWNLOAD] Subtopic: (Enter)=none? ");

  // A subtopic typed in lower case finds the header of both names.
  at = call.mark();
  call.type_line("batch");
  ASSERT_TRUE(call.wait(door_call::none_hint));
  EXPECT_EQ(call.since(at), "batch\r\n\r\nBATCHES TAKE SEVERAL FILES AT ONCE.\r\n[DOWNLOAD BATCH] Subtopic: (Enter)=none? ");

  // Enter leaves the help: the "More:" prompt again.
  call.type_line("");
  ASSERT_TRUE(call.wait(door_call::more));

  // A topic that is not there: the message, then the file from the top.
  at = call.mark();
  call.type_line("? SYSOP SECRETS");
  ASSERT_TRUE(call.wait(door_call::none_hint));
  EXPECT_EQ(call.since(at), "? SYSOP SECRETS\rSorry, help topic not available.\r\nTHE TOP OF THE HELP\r\nTopic: (Enter)=none? ");

  // A section ending in "~~": Enter, then the file from the top, no topic.
  at = call.mark();
  call.type_line("upload");
  ASSERT_TRUE(call.wait(door_call::press_enter));
  EXPECT_EQ(call.since(at), "upload\r\n\r\nUPLOADING, JOHN: TYPE U.\r\n\r\nPress (Enter) to continue: ");
  at = call.mark();
  call.type_line("");
  ASSERT_TRUE(call.wait(door_call::none_hint));
  EXPECT_TRUE(contains(call.since(at), "THE TOP OF THE HELP\r\nTopic: (Enter)=none? ")) << call.since(at);
  call.type_line("");

  // The welcome screen goes on after the help.
  ASSERT_TRUE(call.wait(door_call::more));
  at = call.mark();
  call.type_line("");
  ASSERT_TRUE(call.wait("LINE 40"));
  ASSERT_TRUE(call.wait(door_call::press_enter));
  call.type_line("");
  ASSERT_TRUE(call.wait(door_call::menu));
  EXPECT_EQ(call.quit().code, 0);
  EXPECT_FALSE(contains(call.seen(), "NEVER SHOWN"));
  EXPECT_FALSE(contains(call.seen(), ":DOWNLOAD")) << "headers are not shown";
}

TEST(HelpTopicsE2e, WithoutAHelpFileTheQuestionMarkAsksMoreAgain) {
  door_call call;
  call.b.write("QWELCOME", dos_text(numbered_lines(40)));
  ASSERT_TRUE(call.start());
  ASSERT_TRUE(call.wait(door_call::more));
  const std::size_t at = call.mark();
  call.type_line("? DOWNLOAD");
  ASSERT_TRUE(call.wait(door_call::more));
  EXPECT_FALSE(contains(call.since(at), "Sorry")) << call.since(at);
  call.type_line("NS");
  ASSERT_TRUE(call.wait(door_call::press_enter));
  EXPECT_TRUE(contains(call.seen(), "LINE 40\r\n"));
  call.type_line("");
  ASSERT_TRUE(call.wait(door_call::menu));
  EXPECT_EQ(call.quit().code, 0);
}

}  // namespace
}  // namespace e2e_display
