#include "frame/popup.h"

#include <gtest/gtest.h>

#include <string>

#include "frame/fatal.h"
#include "platform/terminal.h"
#include "util/fake_env.h"

namespace kes {
namespace {

// A terminal of a given size that records what is drawn and plays keys that
// arrive after a number of polls.
class FakeTerminal : public Terminal {
 public:
  explicit FakeTerminal(int columns = 80, int rows = 25) : columns_(columns), rows_(rows) {
    previous_ = SetTerminal(this);
  }
  ~FakeTerminal() override { SetTerminal(previous_); }

  bool Begin() override {
    ++begins;
    return grant;
  }
  void End() override { ++ends; }
  void Size(int* columns, int* rows) override {
    *columns = columns_;
    *rows = rows_;
  }
  void Put(int column, int row, const std::string& text, uint8_t attribute) override {
    ++puts;
    max_column = std::max(max_column, column + static_cast<int>(text.size()) - 1);
    min_column = std::min(min_column, column);
    min_row = std::min(min_row, row);
  }
  void Flush() override {}
  bool KeyWaiting() override {
    ++polls;
    return key_after_polls >= 0 && polls > key_after_polls && pending > 0;
  }
  int ReadKey() override {
    if (pending == 0) return -1;
    --pending;
    return 'x';
  }
  void DiscardKeys() override {
    ++discards;
    pending = key_after_polls >= 0 ? key_bytes : 0;
  }

  bool grant = true;
  int begins = 0, ends = 0, discards = 0, polls = 0, puts = 0;
  int key_after_polls = -1;  // -1: nobody presses a key
  int key_bytes = 1;         // an extended key sends several bytes
  int pending = 0;
  int max_column = 0, min_column = 1000, min_row = 1000;

 private:
  int columns_, rows_;
  Terminal* previous_;
};

class PopupTest : public ::testing::Test {
 protected:
  FakeTerminal quiet_;  // nothing reaches the real terminal
  void SetUp() override {
    env_.SetHasTerminal(true);
    ResetScreen();
  }
  void TearDown() override { ResetScreen(); }
  test::FakeEnv env_;
};

std::string Frame(unsigned char left, unsigned char fill, unsigned char right, size_t inner) {
  return std::string(1, static_cast<char>(left)) + std::string(inner, static_cast<char>(fill)) +
         std::string(1, static_cast<char>(right));
}

TEST_F(PopupTest, WindowStackRedrawsCoveredFramesAndRestoresCells) {
  OpenWindow(1, 1, 10, 4, " A ", 79, 64);
  EXPECT_EQ(ScreenText(1, 1, 10), "\xC9\xCD\xCD A \xCD\xCD\xCD\xBB");
  EXPECT_EQ(ScreenText(4, 1, 10), Frame(200, 205, 188, 8));
  EXPECT_EQ(ScreenCell(4, 1).attr, 79);  // title from column 1 + (10 - 3) / 2
  EXPECT_EQ(ScreenCell(1, 2).ch, 186);
  EXPECT_EQ(ScreenCell(1, 2).attr, 64);

  OpenWindow(5, 3, 20, 6, "", 79, 64);
  // The covered window gets the single line, its title in the frame colour.
  EXPECT_EQ(ScreenText(1, 1, 10), "\xDA\xC4\xC4 A \xC4\xC4\xC4\xBF");
  EXPECT_EQ(ScreenCell(4, 1).attr, 64);
  EXPECT_EQ(ScreenText(3, 5, 20), Frame(201, 205, 187, 14));
  EXPECT_EQ(OpenWindowCount(), 2u);

  CloseWindow();
  // The cells under the second window are back and the first is current again.
  EXPECT_EQ(ScreenText(1, 1, 10), "\xC9\xCD\xCD A \xCD\xCD\xCD\xBB");
  EXPECT_EQ(ScreenCell(4, 1).attr, 79);
  EXPECT_EQ(ScreenText(4, 1, 10), Frame(200, 205, 188, 8));
  EXPECT_EQ(ScreenText(5, 11, 20), std::string(10, ' '));
  CloseWindow();
  for (int row = 1; row <= 6; ++row) EXPECT_EQ(ScreenText(row), std::string(80, ' '));
  CloseWindow();  // nothing open: nothing happens
  EXPECT_EQ(OpenWindowCount(), 0u);
}

TEST_F(PopupTest, TitleIsCutToTheFrame) {
  OpenWindow(1, 1, 6, 3, "ABCDEFGH", 79, 64);
  EXPECT_EQ(ScreenText(1, 1, 6),
            "\xC9"
            "ABCD\xBB");
}

TEST_F(PopupTest, ErrorBoxWaitsForAKeyAndGivesTheScreenBack) {
  FakeTerminal terminal;
  terminal.key_after_polls = 3;
  terminal.key_bytes = 3;  // an arrow key: ESC [ A
  ErrorPopUp("Error : short");
  EXPECT_EQ(terminal.begins, 1);
  EXPECT_EQ(terminal.ends, 1);
  EXPECT_EQ(terminal.discards, 1);
  EXPECT_EQ(terminal.pending, 0) << "every byte of the key is read";
  // 2 s, then three empty polls of 100 ms.
  EXPECT_EQ(env_.slept_ms(), 2000 + 3 * 100);
  EXPECT_EQ(OpenWindowCount(), 0u);
  EXPECT_EQ(ScreenText(13), std::string(80, ' ')) << "screen given back";
  EXPECT_EQ(env_.console(), "");
}

TEST_F(PopupTest, ErrorBoxLayout) {
  std::string text(100, 'e');
  text.replace(0, 8, "Error : ");
  // The screen as it is at the first poll for a key, while the box is open.
  class Watching : public FakeTerminal {
   public:
    bool KeyWaiting() override {
      if (row13.empty()) {
        row13 = ScreenText(13);
        row12 = ScreenText(12);
        attr = ScreenCell(40, 13).attr;
      }
      return FakeTerminal::KeyWaiting();
    }
    std::string row12, row13;
    uint8_t attr = 0;
  } watching;
  watching.key_after_polls = 0;
  ErrorPopUp(text);
  // Frame across columns 2..78, title " Erreur " centred on row 12.
  EXPECT_EQ(watching.row12.substr(1, 34), "\xC9" + std::string(33, '\xCD'));
  EXPECT_EQ(watching.row12.substr(35, 8), " Erreur ");
  EXPECT_EQ(watching.row12[77], '\xBB');
  // The text is cut to 74 and starts at inside column 38 - 74/2 = 1.
  EXPECT_EQ(watching.row13.substr(2, 74), text.substr(0, 74));
  EXPECT_EQ(watching.row13[76], ' ');
  EXPECT_EQ(watching.row13[1], '\xBA');
  EXPECT_EQ(watching.attr, 64);
}

TEST_F(PopupTest, ShortTextIsCentred) {
  class Watching : public FakeTerminal {
   public:
    bool KeyWaiting() override {
      if (row13.empty()) row13 = ScreenText(13);
      return FakeTerminal::KeyWaiting();
    }
    std::string row13;
  } watching;
  watching.key_after_polls = 0;
  ErrorPopUp("abcd");
  // Inside column 38 - 2 = 36 is screen column 38.
  EXPECT_EQ(watching.row13.substr(37, 4), "abcd");
  EXPECT_EQ(watching.row13.substr(2, 35), std::string(35, ' '));
}

TEST_F(PopupTest, WithoutAKeyTheBoxClosesAfterTenMinutes) {
  FakeTerminal terminal;
  ErrorPopUp("Error : nobody there");
  EXPECT_EQ(terminal.polls, 6000);
  EXPECT_EQ(env_.slept_ms(), 2000 + 6000 * 100);
  EXPECT_EQ(terminal.ends, 1);
}

TEST_F(PopupTest, NoTerminalMeansConsoleAndNoWait) {
  FakeTerminal terminal;
  for (bool has_terminal : {false, true}) {
    env_.ClearConsole();
    env_.SetHasTerminal(has_terminal);
    terminal.grant = false;  // a terminal that cannot be switched counts as none
    ErrorPopUp("Error : x");
    EXPECT_EQ(env_.console(), "\nError : x\n");
    EXPECT_EQ(env_.slept_ms(), 0);
    EXPECT_EQ(terminal.ends, 0);
  }
}

TEST_F(PopupTest, BoxIsCentredInALargerTerminal) {
  FakeTerminal terminal(120, 45);
  terminal.key_after_polls = 0;
  ErrorPopUp("x");
  EXPECT_EQ(terminal.min_column, 2 + 20);
  EXPECT_EQ(terminal.min_row, 12 + 10);
}

TEST_F(PopupTest, SmallTerminalIsClipped) {
  FakeTerminal terminal(40, 25);
  terminal.key_after_polls = 0;
  ErrorPopUp("x");
  EXPECT_LE(terminal.max_column, 40);
}

}  // namespace
}  // namespace kes
