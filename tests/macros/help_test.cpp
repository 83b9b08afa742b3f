#include <string>

#include <gtest/gtest.h>

#include "macros/display.h"
#include "macros_fixture.h"

namespace {

using namespace support;

constexpr const char* help_file =
    "Help for $FIRST$\n"
    "~\n"
    ":DOWNLOAD\n"
    "Download help\n"
    "~\n"
    ":DOWNLOAD BATCH\n"
    "Batch download help\n"
    "~\n"
    ":DIR\n"
    "Directory help\n"
    "~~\n";

class help : public macros_test {
 protected:
  void SetUp() override {
    macros_test::SetUp();
    run.caller_first_name = "JOHN";
    dir.write("VEXMORE", help_file);
  }
  // Shows the help file with this topic asked for and these answers to its
  // topic questions.
  std::string shown_for(std::string_view topic, std::deque<std::string> answers) {
    term::set_command_line(topic);
    seen.answers = std::move(answers);
    seen.shown.clear();
    macros::show_help("VEXMORE");
    return seen.shown;
  }
};

TEST_F(help, ATopicIsShownFromItsHeaderToItsQuestion) {
  EXPECT_EQ(shown_for("DOWNLOAD", {}), "\r\nDownload help\r\n" + asked("[DOWNLOAD] Subtopic:") + "\r\n");
  // A subtopic joins the topic, upper-cased, and is searched for from the top.
  EXPECT_EQ(shown_for("DOWNLOAD", {"batch"}),
            "\r\nDownload help\r\n" + asked("[DOWNLOAD] Subtopic:", "batch") +
                "\r\nBatch download help\r\n" + asked("[DOWNLOAD BATCH] Subtopic:") + "\r\n");
  EXPECT_EQ(term::command_line(), "");
  // A topic matches the first header it begins.
  EXPECT_EQ(shown_for("D", {}), "\r\nDownload help\r\n" + asked("[DOWNLOAD] Subtopic:") + "\r\n");
  EXPECT_EQ(shown_for("DI", {}),
            "\r\nDirectory help\r\n" + paused() + "\r\nHelp for JOHN\r\n" + asked("Topic:") + "\r\n");
}

TEST_F(help, WithoutATopicTheFileIsShownFromTheTop) {
  EXPECT_EQ(shown_for("", {"DIR"}), "Help for JOHN\r\n" + asked("Topic:", "DIR") + "\r\nDirectory help\r\n" +
                                       paused() + "\r\nHelp for JOHN\r\n" + asked("Topic:") + "\r\n");
  EXPECT_EQ(seen.waits, 1);
}

TEST_F(help, ALastLineWithoutALineEndStillAsks) {
  dir.write("VEXMORE", ":DIR\nDirectory help\n~");
  EXPECT_EQ(shown_for("", {"DIR"}),
            "\r\nDirectory help\r\n" + asked("Topic:", "DIR") + "\r\nDirectory help\r\n" + asked("[DIR] Subtopic:"));
}

TEST_F(help, AMissingTopicSaysSoAndShowsTheFileFromTheTop) {
  EXPECT_EQ(shown_for("UPLOAD", {}), "Sorry, help topic not available.\r\nHelp for JOHN\r\n" + asked("Topic:") + "\r\n");
  // Headers are compared exactly: a lower-case header is never found.
  dir.write("VEXMORE", ":upload\nlower\n~\n");
  EXPECT_EQ(shown_for("UPLOAD", {}), "Sorry, help topic not available.\r\n\r\nlower\r\n" + asked("Topic:") + "\r\n");
}

TEST_F(help, TheTopicIsCutAtFortyCharacters) {
  std::string topic(30, 'T');
  dir.write("VEXMORE", ":" + topic + "\nfirst\n~\n:" + topic + " ABCDEFGHIXYZ\nfound\n~\n");
  // The topic and the answer make 45 characters; the first 40 are searched for.
  EXPECT_EQ(shown_for(topic, {"abcdefghijklmn"}), "\r\nfirst\r\n" + asked("[" + topic + "] Subtopic:", "abcdefghijklmn") +
                                                    "\r\nfound\r\n" + asked("[" + topic + " ABCDEFGHI] Subtopic:") +
                                                    "\r\n");
}

TEST_F(help, MacrosAreExpandedInHelpWhateverNomacsSaid) {
  dir.write("VEXMORE", "$NOMACS$\nfor $FIRST$\n:A\n");
  EXPECT_EQ(shown_for("", {}), "\r\nfor JOHN\r\n\r\n");
  // A file without questions and headers is an ordinary display file.
  dir.write("VEXMORE", "one\ntwo");
  EXPECT_EQ(shown_for("", {}), "one\r\ntwo");
}

TEST_F(help, AnEndingCallEndsTheHelp) {
  // Once the call is ending every prompt answers at once: going round the
  // file again would never stop. The caller stops typing, and the keyboard
  // time-out ends the call at the first prompt.
  board.dat.keyboard_timeout = 1;
  seen.caller_gone = true;
  dir.write("VEXMORE", "~~");
  std::string at_the_pause = shown_for("", {});
  EXPECT_TRUE(run.logoff_requested);
  EXPECT_EQ(at_the_pause.substr(0, 2 + call_doubles::enter_prompt.size()), "\r\n" + std::string(call_doubles::enter_prompt));
  EXPECT_EQ(at_the_pause.find(call_doubles::enter_prompt, 3), std::string::npos);
  run.logoff_requested = false;
  dir.write("VEXMORE", "~");
  std::string at_the_question = shown_for("", {});
  EXPECT_TRUE(run.logoff_requested);
  EXPECT_EQ(at_the_question.substr(0, 6 + call_doubles::topic_hint.size()), "Topic:" + std::string(call_doubles::topic_hint));
  EXPECT_EQ(at_the_question.find("Topic:", 1), std::string::npos);
}

}  // namespace
