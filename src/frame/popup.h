// Framed text windows over an 80 x 25 text screen, kept on a stack, and the
// error box built with them.
//
// The screen is the alternate screen of the terminal (see
// platform/terminal.h), blank when the pop-up begins; it is centred in a
// larger terminal and clipped in a smaller one.  Each window saves the cells
// it covers and gives them back when it is closed, so the screen is left as
// it was found.  The current window has a double-line frame; a window that
// another one covers is redrawn with a single line.
#ifndef KESTRUNE_FRAME_POPUP_H_
#define KESTRUNE_FRAME_POPUP_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace kes {

constexpr int kScreenColumns = 80;
constexpr int kScreenRows = 25;

struct TextCell {
  unsigned char ch = ' ';
  uint8_t attr = 7;
};

// Opens a window on the rectangle (columns and rows counted from 1): frames
// it, writes the title over the top border, and makes its inside the current
// window.
void OpenWindow(int left, int top, int right, int bottom, const std::string& title,
                uint8_t title_attr, uint8_t frame_attr);
// Closes the newest window (nothing when none is open).
void CloseWindow();
size_t OpenWindowCount();

// The screen model (for tests): the cell at column, row (1-based); cells
// outside the screen read as blanks.
TextCell ScreenCell(int column, int row);
// The text of a row of the model, from column first to last.
std::string ScreenText(int row, int first = 1, int last = kScreenColumns);
// Blanks the model and forgets every window.
void ResetScreen();

}  // namespace kes

#endif  // KESTRUNE_FRAME_POPUP_H_
