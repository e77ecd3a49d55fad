// The full-screen terminal used by the error pop-up: an alternate screen
// that text cells are written to, and a keyboard read one key at a time
// without echo.  Leaving it gives the screen back as it was.
//
// Terminal is abstract so that tests can watch what is drawn and feed keys;
// GetTerminal() gives the process-wide instance (the real terminal on
// standard input and output unless a test replaced it).
#ifndef KESTRUNE_PLATFORM_TERMINAL_H_
#define KESTRUNE_PLATFORM_TERMINAL_H_

#include <cstdint>
#include <string>

namespace kes {

class Terminal {
 public:
  virtual ~Terminal() = default;
  // Switches to the alternate screen and puts the keyboard in raw mode.
  // False (and nothing changed) when standard input and output are not both
  // terminals.
  virtual bool Begin() = 0;
  // Restores the keyboard mode and the screen as they were before Begin.
  virtual void End() = 0;
  // Screen size in cells; 80 x 25 when unknown.
  virtual void Size(int* columns, int* rows) = 0;
  // Writes code-page 850 text from column, row (1-based) in a text-mode
  // attribute (low nibble foreground, bits 4-6 background).  Control
  // characters are shown as '.'.  Output is buffered until Flush.
  virtual void Put(int column, int row, const std::string& text, uint8_t attribute) = 0;
  virtual void Flush() = 0;
  // A key is waiting (never blocks).
  virtual bool KeyWaiting() = 0;
  // Reads one waiting byte of a key; -1 when none is waiting.
  virtual int ReadKey() = 0;
  // Discards every key already typed.
  virtual void DiscardKeys() = 0;
};

Terminal* GetTerminal();
// Replaces the terminal (nullptr restores the real one); returns the old one.
Terminal* SetTerminal(Terminal* terminal);

// The escape sequence selecting a text-mode attribute ("\x1b[0;30;41m" for
// black on red).
std::string AttributeSequence(uint8_t attribute);

// Async-signal-safe: when the real terminal is in raw mode on the alternate
// screen, restores the keyboard mode and leaves the alternate screen.
void RestoreTerminalAfterFault();

}  // namespace kes

#endif  // KESTRUNE_PLATFORM_TERMINAL_H_
