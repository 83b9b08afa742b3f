#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix.h"

namespace platform {
namespace {

using keys = std::vector<int>;

// Every key the keyboard gives for bytes that arrive and are followed by the
// end of input.
keys decode(const std::string& bytes) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  EXPECT_EQ(write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  close(fds[1]);
  auto keyboard = make_posix_keyboard(fds[0]);
  keys got;
  while (keyboard->key_pressed()) got.push_back(keyboard->read_key());
  EXPECT_EQ(keyboard->wait_fd(), -1);
  close(fds[0]);
  return got;
}

keys ext(int scan) { return {0, scan}; }

struct key_case {
  std::string bytes;
  keys expected;
};

TEST(PosixKeyboard, TerminalSequencesBecomePcKeys) {
  const key_case cases[] = {
      // Cursor and editing keys, CSI and SS3 forms.
      {"\x1b[A", ext(0x48)}, {"\x1b[B", ext(0x50)}, {"\x1b[C", ext(0x4D)}, {"\x1b[D", ext(0x4B)},
      {"\x1bOA", ext(0x48)}, {"\x1bOD", ext(0x4B)}, {"\x1b[H", ext(0x47)}, {"\x1b[F", ext(0x4F)},
      {"\x1bOH", ext(0x47)}, {"\x1bOF", ext(0x4F)}, {"\x1b[1~", ext(0x47)}, {"\x1b[7~", ext(0x47)},
      {"\x1b[4~", ext(0x4F)}, {"\x1b[8~", ext(0x4F)}, {"\x1b[2~", ext(0x52)}, {"\x1b[3~", ext(0x53)},
      {"\x1b[5~", ext(0x49)}, {"\x1b[6~", ext(0x51)},
      // Modified cursor keys read as the key itself.
      {"\x1b[1;5A", ext(0x48)}, {"\x1b[1;2D", ext(0x4B)}, {"\x1b[a", ext(0x48)},
      {"\x1bOc", ext(0x4D)}, {"\x1b[5;5~", ext(0x49)}, {"\x1b[2$", ext(0x52)},
      // Function keys: xterm, VT220, Linux console.
      {"\x1bOP", ext(0x3B)}, {"\x1bOQ", ext(0x3C)}, {"\x1bOR", ext(0x3D)}, {"\x1bOS", ext(0x3E)},
      {"\x1b[11~", ext(0x3B)}, {"\x1b[14~", ext(0x3E)}, {"\x1b[15~", ext(0x3F)},
      {"\x1b[17~", ext(0x40)}, {"\x1b[20~", ext(0x43)}, {"\x1b[21~", ext(0x44)},
      {"\x1b[[A", ext(0x3B)}, {"\x1b[[E", ext(0x3F)},
      // Shift-F1..F10: xterm's modifier, the VT220 F11-F20 of the console and rxvt.
      {"\x1b[1;2P", ext(0x54)}, {"\x1b[1;2S", ext(0x57)}, {"\x1bO2P", ext(0x54)},
      {"\x1b[15;2~", ext(0x58)}, {"\x1b[21;2~", ext(0x5D)}, {"\x1b[23~", ext(0x54)},
      {"\x1b[24~", ext(0x55)}, {"\x1b[25~", ext(0x56)}, {"\x1b[28~", ext(0x58)},
      {"\x1b[31~", ext(0x5A)}, {"\x1b[34~", ext(0x5D)}, {"\x1b[15$", ext(0x58)},
      // Ctrl and Alt function keys, Alt winning as on the PC.
      {"\x1b[1;5P", ext(0x5E)}, {"\x1b[21;5~", ext(0x67)}, {"\x1b[1;3P", ext(0x68)},
      {"\x1b[1;7Q", ext(0x69)}, {"\x1b[11^", ext(0x5E)},
      {"\x1b[Z", ext(0x0F)},  // Shift-Tab
      // ESC and a letter is Alt and that letter's key.
      {"\x1bq", ext(0x10)}, {"\x1bm", ext(0x32)}, {"\x1bX", ext(0x2D)}, {"\x1b" "b", ext(0x30)},
      {"\x1b" "f", ext(0x21)}, {"\x1bi", ext(0x17)}, {"\x1bn", ext(0x31)}, {"\x1bp", ext(0x19)},
      {"\x1b" "a", ext(0x1E)}, {"\x1bz", ext(0x2C)},
      // Sequences that are no key are dropped, and what follows still counts.
      {"\x1b[200~x", {'x'}}, {"\x1b[?1;2cy", {'y'}}, {"\x1b[1;5Ez", {'z'}}, {"\x1b[99~", {}},
      {"\x1b[ Aq", {'q'}},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (char ch : c.bytes) shown += ch == 27 ? std::string("ESC") : std::string(1, ch);
    EXPECT_EQ(decode(c.bytes), c.expected) << shown;
  }
}

TEST(PosixKeyboard, PlainBytesEnterEscapeAndNul) {
  const key_case cases[] = {
      {"abc", {'a', 'b', 'c'}},
      {"\r", {13}},
      {"\n", {13}},  // Enter from a pipe
      {"\r\n", {13}},
      {"a\n\nb", {'a', 13, 13, 'b'}},
      {"\r\r\n", {13, 13}},
      {"\x03\x1a\x1c\x7f\x08\t", {3, 26, 28, 127, 8, 9}},
      {"\x80\x82\xe1\xff", {0x80, 0x82, 0xE1, 0xFF}},  // no UTF-8 decoding
      {"\x9b" "A", {0x9B, 'A'}},                        // nor 8-bit CSI
      {std::string("\0;", 2), ext(0x3B)},               // NUL and a scan code as it stands
      {std::string("\0\0x", 3), {0, 0, 'x'}},
      {std::string("a\0", 2), {'a'}},  // a NUL left without its scan code
      {"\x1b", {27}},                  // ESC alone
      {"\x1b\x1b", {27, 27}},
      {"\x1b\x1b[A", {27, 0, 0x48}},
      {"\x1b" "1", {27, '1'}},  // no sequence starts with a digit
      {"\x1b\r", {27, 13}},
      {"\x1b[", {27, '['}},  // begun, never finished
      {"\x1b[1;", {27, '[', '1', ';'}},
      {"\x1bO", ext(0x18)},  // ESC O alone is Alt-O
      {"\x1b[\x80", {27, '[', 0x80}},
  };
  for (const auto& c : cases) EXPECT_EQ(decode(c.bytes), c.expected) << c.bytes.size();
}

TEST(PosixKeyboard, ALoneEscapeOnAnOpenLineComesAfterAShortWait) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  auto keyboard = make_posix_keyboard(fds[0]);
  ASSERT_EQ(write(fds[1], "\x1b", 1), 1);
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!keyboard->key_pressed() && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(keyboard->read_key(), 27);
  EXPECT_FALSE(keyboard->key_pressed());
  EXPECT_EQ(keyboard->wait_fd(), fds[0]);  // the line is still open
  // A sequence written at once is one key at once.
  ASSERT_EQ(write(fds[1], "\x1b[B", 3), 3);
  EXPECT_TRUE(keyboard->key_pressed());
  EXPECT_EQ(keyboard->read_key(), 0);
  EXPECT_EQ(keyboard->read_key(), 0x50);
  EXPECT_EQ(keyboard->read_key(), 0);  // nothing more: 0 at once
  close(fds[1]);
  close(fds[0]);
}

TEST(PosixKeyboard, EndOfInputIsForGood) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], "x", 1), 1);
  close(fds[1]);
  auto keyboard = make_posix_keyboard(fds[0]);
  services saved = active();
  active().keys = keyboard.get();
  active().time = nullptr;
  give_up_slice();  // takes the key and the end in
  EXPECT_EQ(keyboard->wait_fd(), -1);
  EXPECT_TRUE(keyboard->key_pressed());  // a key that came before the end is kept
  EXPECT_EQ(keyboard->read_key(), 'x');
  for (int i = 0; i < 3; ++i) {
    give_up_slice();  // sleeps its step: nothing to wait on
    EXPECT_FALSE(keyboard->key_pressed());
    EXPECT_EQ(keyboard->wait_fd(), -1);
  }
  active() = saved;
  close(fds[0]);
}

TEST(PosixKeyboard, AClosedOrMissingDescriptorHasNoKeys) {
  auto none = make_posix_keyboard(-1);
  EXPECT_FALSE(none->key_pressed());
  EXPECT_EQ(none->wait_fd(), -1);
  int fd = open("/dev/null", O_RDONLY);
  auto null_keys = make_posix_keyboard(fd);
  EXPECT_FALSE(null_keys->key_pressed());
  EXPECT_EQ(null_keys->wait_fd(), -1);
  close(fd);
}

// Whether a key can still come: the fatal path's wait for the sysop's key
// runs only then.
TEST(PosixKeyboard, AttachedWhileAKeyCanStillCome) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  auto keyboard = make_posix_keyboard(fds[0]);
  EXPECT_TRUE(keyboard->attached()) << "an open line, nothing typed yet";
  ASSERT_EQ(write(fds[1], "x", 1), 1);
  close(fds[1]);
  EXPECT_TRUE(keyboard->attached()) << "a key typed before the end is still to be read";
  EXPECT_EQ(keyboard->read_key(), 'x');
  EXPECT_FALSE(keyboard->attached());
  close(fds[0]);
  EXPECT_FALSE(make_posix_keyboard(-1)->attached());
  int null_fd = open("/dev/null", O_RDONLY);
  EXPECT_FALSE(make_posix_keyboard(null_fd)->attached());
  close(null_fd);
}

TEST(PosixKeyboard, KeysTheDoorDoesNotReadAreKeptButStopTheWatching) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::string typed;
  for (int i = 0; i < 10000; ++i) typed += static_cast<char>('a' + i % 26);
  ASSERT_EQ(write(fds[1], typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  auto keyboard = make_posix_keyboard(fds[0]);
  EXPECT_TRUE(keyboard->key_pressed());
  // Too many waiting: the descriptor is not watched (it would stay ready).
  EXPECT_EQ(keyboard->wait_fd(), -1);
  std::string got;
  while (keyboard->key_pressed()) got += static_cast<char>(keyboard->read_key());
  EXPECT_EQ(got, typed);  // none lost
  EXPECT_EQ(keyboard->wait_fd(), fds[0]);
  close(fds[1]);
  close(fds[0]);
}

class PseudoTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(tcgetattr(slave, &found), 0);
  }
  void TearDown() override {
    if (master >= 0) close(master);
    close(slave);
  }
  termios modes() {
    termios now{};
    tcgetattr(slave, &now);
    return now;
  }
  int master = -1, slave = -1;
  termios found{};
};

TEST_F(PseudoTerminal, RawModeWhileTheKeyboardLivesThenPutBack) {
  {
    auto keyboard = make_posix_keyboard(slave);
    termios raw = modes();
    EXPECT_FALSE(raw.c_lflag & ECHO);
    EXPECT_FALSE(raw.c_lflag & ICANON);
    EXPECT_FALSE(raw.c_lflag & ISIG);
    EXPECT_FALSE(raw.c_iflag & ICRNL);
    EXPECT_FALSE(raw.c_iflag & IXON);
    EXPECT_EQ(raw.c_oflag, found.c_oflag);  // output is not the keyboard's
    EXPECT_EQ(raw.c_cc[VMIN], 1);

    // Keys arrive one by one, unedited, Ctrl-C and Ctrl-Z as bytes.
    ASSERT_EQ(write(master, "a\x03\x1a\r\x1b[21~", 9), 9);
    keys got;
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (got.size() < 6 && std::chrono::steady_clock::now() < give_up) {
      while (keyboard->key_pressed()) got.push_back(keyboard->read_key());
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(got, (keys{'a', 3, 26, 13, 0, 0x44}));
    // Nothing echoed back to the terminal.
    pollfd p{master, POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 50), 0);
  }
  termios back = modes();
  EXPECT_EQ(back.c_lflag, found.c_lflag);
  EXPECT_EQ(back.c_iflag, found.c_iflag);
}

TEST_F(PseudoTerminal, TheTerminalCanBeLentAndTakenBack) {
  auto keyboard = make_posix_keyboard(slave);
  release_local_terminal();
  EXPECT_EQ(modes().c_lflag, found.c_lflag);
  retake_local_terminal();
  EXPECT_FALSE(modes().c_lflag & ICANON);
}

TEST_F(PseudoTerminal, AnExitPutsTheTerminalBack) {
  EXPECT_EXIT(
      {
        auto process = make_posix_process();
        active().proc = process.get();
        auto keyboard = make_posix_keyboard(slave);
        exit_program(3);
      },
      testing::ExitedWithCode(3), "");
  EXPECT_EQ(modes().c_lflag, found.c_lflag);
}

TEST_F(PseudoTerminal, AFatalSignalPutsTheTerminalBack) {
  EXPECT_EXIT(
      {
        auto process = make_posix_process();
        auto keyboard = make_posix_keyboard(slave);
        raise(SIGSEGV);
      },
      testing::ExitedWithCode(99), "");
  EXPECT_EQ(modes().c_lflag, found.c_lflag);
}

TEST_F(PseudoTerminal, AHangUpEndsTheLocalKeys) {
  auto keyboard = make_posix_keyboard(slave);
  ASSERT_EQ(write(master, "k", 1), 1);
  close(master);
  master = -1;
  keys got;
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (keyboard->wait_fd() != -1 && std::chrono::steady_clock::now() < give_up) {
    while (keyboard->key_pressed()) got.push_back(keyboard->read_key());
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(keyboard->wait_fd(), -1);
  EXPECT_FALSE(keyboard->key_pressed());
}

}  // namespace
}  // namespace platform
