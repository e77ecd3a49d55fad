// The window stack and the error box of POPUPONERROR.
#include "frame/popup.h"

#include <algorithm>
#include <vector>

#include "frame/fatal.h"
#include "platform/env.h"
#include "platform/terminal.h"

namespace kes {
namespace {

// Frame characters of code page 437/850: top-left, top, top-right, left,
// right, bottom-left, bottom, bottom-right.
const unsigned char kDoubleFrame[8] = {201, 205, 187, 186, 186, 200, 205, 188};
// Same order as kDoubleFrame; this set marks a window that another window covers.
const unsigned char kSingleFrame[8] = {218, 196, 191, 179, 179, 192, 196, 217};

// A title longer than this, or longer than the frame's inner width, is cut.
constexpr size_t kMaxTitle = 63;

// The error box: its place, title and colours (black on red, the title in
// bright white on red), and its wait.
constexpr int kBoxLeft = 2, kBoxTop = 12, kBoxRight = 78, kBoxBottom = 14;
constexpr uint8_t kBoxTitleAttr = 79;
constexpr uint8_t kBoxFrameAttr = 64;
// The inside of the box runs from column 3 to 77, so text of at most 74 characters always leaves
// the last inside cell blank.
constexpr size_t kBoxTextWidth = 74;
constexpr int kFirstWaitMs = 2000;
constexpr int kKeyPollMs = 100;
constexpr int kKeyPolls = 6000;  // ten minutes

// Bounds are inclusive and 1-based; the default is the whole 80 x 25 screen, and a rect from
// column 1 to 10 has width 10.
struct Rect {
  int left = 1, top = 1, right = kScreenColumns, bottom = kScreenRows;
  int width() const { return right - left + 1; }
};

// Holds what closing a window needs: its rect and frame look for redrawing, plus the window,
// cursor, attribute and covered cells as they were before it opened. saved_cells is row-major,
// with width x height entries.
struct WindowRecord {
  Rect rect;
  Rect saved_window;
  int saved_column = 1;
  int saved_row = 1;
  uint8_t saved_attr = 7;
  std::string title;
  uint8_t title_attr = 7;
  uint8_t frame_attr = 7;
  std::vector<TextCell> saved_cells;
};

// Cells are indexed [row - 1][column - 1]; the back of stack is the current window.
struct ScreenState {
  TextCell cells[kScreenRows][kScreenColumns];
  Rect window;
  int cursor_column = 1;
  int cursor_row = 1;
  uint8_t text_attr = 7;
  std::vector<WindowRecord> stack;
};

ScreenState& Screen() {
  static ScreenState state;
  return state;
}

bool OnScreen(int column, int row) {
  return column >= 1 && column <= kScreenColumns && row >= 1 && row <= kScreenRows;
}

// Writes text into the model and on the terminal, the model centred in the
// terminal when it is larger.
void PutText(int column, int row, const std::string& text, uint8_t attr) {
  ScreenState& s = Screen();
  int columns = kScreenColumns, rows = kScreenRows;
  Terminal* terminal = GetTerminal();
  terminal->Size(&columns, &rows);
  // A 120 x 45 terminal gives dx 20 and dy 10; a smaller terminal gives 0, so the model keeps its
  // place and the edge is clipped.
  int dx = std::max(0, (columns - kScreenColumns) / 2);
  int dy = std::max(0, (rows - kScreenRows) / 2);
  std::string shown;
  int first = -1;
  for (size_t i = 0; i < text.size(); ++i) {
    int c = column + static_cast<int>(i);
    // Characters off the 80 x 25 model are dropped; characters on the model but beyond the
    // terminal are kept in the model and not shown.
    if (!OnScreen(c, row)) continue;
    s.cells[row - 1][c - 1] = {static_cast<unsigned char>(text[i]), attr};
    if (c + dx > columns || row + dy > rows) continue;
    if (first < 0) first = c;
    shown += text[i];
  }
  // All visible characters go out in one Put from the first visible column; because columns only
  // grow, the visible ones are contiguous.
  if (first >= 0) terminal->Put(first + dx, row + dy, shown, attr);
}

void PutCell(int column, int row, unsigned char ch, uint8_t attr) {
  PutText(column, row, std::string(1, static_cast<char>(ch)), attr);
}

void DrawFrame(const Rect& r, const unsigned char* set, uint8_t frame_attr,
               const std::string& title, uint8_t title_attr) {
  int inner = r.width() - 2;
  std::string top(1, static_cast<char>(set[0]));
  top.append(static_cast<size_t>(std::max(0, inner)), static_cast<char>(set[1]));
  top += static_cast<char>(set[2]);
  PutText(r.left, r.top, top, frame_attr);
  for (int row = r.top + 1; row < r.bottom; ++row) {
    PutCell(r.left, row, set[3], frame_attr);
    PutCell(r.right, row, set[4], frame_attr);
  }
  std::string bottom(1, static_cast<char>(set[5]));
  bottom.append(static_cast<size_t>(std::max(0, inner)), static_cast<char>(set[6]));
  bottom += static_cast<char>(set[7]);
  PutText(r.left, r.bottom, bottom, frame_attr);

  // The title is cut, then centred: a 3-character title on a 10-wide frame from column 1 starts at
  // 1 + 7 / 2 = 4.
  std::string t = title.substr(0, std::min(kMaxTitle, static_cast<size_t>(std::max(0, inner))));
  if (!t.empty()) {
    int column = r.left + (r.width() - static_cast<int>(t.size())) / 2;
    PutText(column, r.top, t, title_attr);
  }
}

void ConsoleError(const std::string& text) { GetEnv()->ConsoleErrorWrite("\n" + text + "\n"); }

}  // namespace

void OpenWindow(int left, int top, int right, int bottom, const std::string& title,
                uint8_t title_attr, uint8_t frame_attr) {
  ScreenState& s = Screen();
  // The covered window is redrawn with a single line before the new window's cells are saved, so
  // the saved cells already hold that single frame.
  if (!s.stack.empty()) {
    const WindowRecord& covered = s.stack.back();
    DrawFrame(covered.rect, kSingleFrame, covered.frame_attr, covered.title, covered.frame_attr);
  }
  WindowRecord w;
  w.rect = {left, top, right, bottom};
  w.saved_window = s.window;
  w.saved_column = s.cursor_column;
  w.saved_row = s.cursor_row;
  w.saved_attr = s.text_attr;
  w.title = title;
  w.title_attr = title_attr;
  w.frame_attr = frame_attr;
  // Cells are saved before the frame is drawn over them, in the row-major order that CloseWindow
  // reads them back.
  for (int row = top; row <= bottom; ++row)
    for (int column = left; column <= right; ++column)
      w.saved_cells.push_back(ScreenCell(column, row));
  DrawFrame(w.rect, kDoubleFrame, frame_attr, title, title_attr);
  // Later text goes inside the frame, with the cursor at the window's first cell.
  s.window = {left + 1, top + 1, right - 1, bottom - 1};
  s.cursor_column = 1;
  s.cursor_row = 1;
  s.stack.push_back(std::move(w));
  GetTerminal()->Flush();
}

void CloseWindow() {
  ScreenState& s = Screen();
  if (s.stack.empty()) return;
  WindowRecord w = std::move(s.stack.back());
  s.stack.pop_back();
  // The saved cells go back row by row, one write per run of one colour.
  size_t i = 0;
  for (int row = w.rect.top; row <= w.rect.bottom; ++row) {
    int column = w.rect.left;
    while (column <= w.rect.right) {
      int start = column;
      uint8_t attr = w.saved_cells[i].attr;
      std::string run;
      // The inner loop stops at the right edge, so a run never spans two rows and i moves through
      // saved_cells in the order OpenWindow stored them.
      while (column <= w.rect.right && w.saved_cells[i].attr == attr) {
        run += static_cast<char>(w.saved_cells[i].ch);
        ++column;
        ++i;
      }
      PutText(start, row, run, attr);
    }
  }
  s.window = w.saved_window;
  s.cursor_column = w.saved_column;
  s.cursor_row = w.saved_row;
  s.text_attr = w.saved_attr;
  // The window now on top gets back its double frame and its own title colour.
  if (!s.stack.empty()) {
    const WindowRecord& top = s.stack.back();
    DrawFrame(top.rect, kDoubleFrame, top.frame_attr, top.title, top.title_attr);
  }
  GetTerminal()->Flush();
}

size_t OpenWindowCount() { return Screen().stack.size(); }

TextCell ScreenCell(int column, int row) {
  if (!OnScreen(column, row)) return TextCell();
  return Screen().cells[row - 1][column - 1];
}

std::string ScreenText(int row, int first, int last) {
  std::string text;
  for (int column = first; column <= last; ++column)
    text += static_cast<char>(ScreenCell(column, row).ch);
  return text;
}

void ResetScreen() {
  ScreenState& s = Screen();
  s.stack.clear();
  for (auto& row : s.cells)
    for (auto& cell : row) cell = TextCell();
  s.window = Rect();
  s.cursor_column = s.cursor_row = 1;
  s.text_attr = 7;
}

void ErrorPopUp(const std::string& text) {
  Env* env = GetEnv();
  Terminal* terminal = GetTerminal();
  // Without a terminal (a run from cron, output to a file) nobody can see
  // the box or close it: the error goes to the console and the run goes on.
  if (!env->HasTerminal() || !terminal->Begin()) {
    ConsoleError(text);
    return;
  }
  // The alternate screen starts blank, so the model is blanked to match before the box saves what
  // it covers.
  ResetScreen();
  OpenWindow(kBoxLeft, kBoxTop, kBoxRight, kBoxBottom, " Erreur ", kBoxTitleAttr, kBoxFrameAttr);
  ScreenState& s = Screen();
  uint8_t previous_attr = s.text_attr;
  s.text_attr = kBoxFrameAttr;
  // Fills the whole inside row with the box colour so the text sits on a solid bar.
  PutText(s.window.left, s.window.top, std::string(static_cast<size_t>(s.window.width()), ' '),
          s.text_attr);
  std::string shown = text.substr(0, kBoxTextWidth);
  // Centres on inside column 38: "abcd" gives 38 - 2 = 36, which is screen column 3 + 35 = 38; 74
  // characters give 1, starting right inside the frame.
  int column = 38 - static_cast<int>(shown.size()) / 2;
  PutText(s.window.left + column - 1, s.window.top, shown, s.text_attr);
  terminal->Flush();

  // Keys pressed during the first two seconds are thrown away, so typing that was already under
  // way cannot close the box before it is seen.
  env->SleepMs(kFirstWaitMs);
  terminal->DiscardKeys();
  for (int i = 0; i < kKeyPolls; ++i) {
    if (terminal->KeyWaiting()) {
      terminal->ReadKey();
      // An extended key (arrows, function keys) arrives as several bytes.
      while (terminal->KeyWaiting()) terminal->ReadKey();
      break;
    }
    env->SleepMs(kKeyPollMs);
  }

  // Runs whether a key came or all the polls ran out; End is reached only after a successful
  // Begin.
  CloseWindow();
  s.text_attr = previous_attr;
  terminal->End();
}

}  // namespace kes
