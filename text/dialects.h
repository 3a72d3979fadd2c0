// Display text written in each board's own codes. A display text is a run of
// pieces: text (code page 437 characters), a colour (a PC attribute), a line
// end and a screen clear. The writer knows which is which, so every text byte
// a board would read as the start of a code is written as a stand-in: the
// caller's name in a list, or the sysop's own art, never starts a code.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace text {

// The targets: PCBoard "@X" codes, raw ANSI art with SAUCE, pipe colour codes
// ("|00"-"|23"), Synchronet Ctrl-A codes, plain text.
enum class Codes : std::uint8_t { pcboard, ansi, pipe, ctrlA, plain };
enum class Charset : std::uint8_t { cp437, utf8 };

// "pcboard", "ansi", "pipe", "ctrl-a", "plain"; "cp437", "utf-8".
std::optional<Codes> codesNamed(std::string_view name);
std::string_view codesName(Codes codes);
std::optional<Charset> charsetNamed(std::string_view name);
std::string_view charsetName(Charset charset);
// The names as a list for messages: "pcboard, ansi, pipe, ctrl-a or plain".
std::string codesNameList();

// The file name ending boards look for: .pcb, .ans or .utf8ans, .asc, .msg
// or .utf8, .txt.
std::string_view fileEnding(Codes codes, Charset charset);

// How a text byte (code page 437) is written in the target, before any
// conversion to UTF-8: itself, or its stand-in when a board showing the
// target's files acts on it (the table "Codes in each board's files" of
// docs/top-lists.md lists them). `beforeBlank`: a blank, "-", "=", a line
// end or the end of the display follows it in the text, where "|", "%" and
// "^" open no code and stay as they are.
std::uint8_t literalByte(Codes codes, std::uint8_t byte, bool beforeBlank = false);

struct DisplayPiece {
    enum class Kind : std::uint8_t { text, colour, lineEnd, clear };
    Kind kind = Kind::text;
    std::uint8_t attribute = 0x07;  // colour: background in the high nibble, bit 7 blink
    std::string text;               // text: code page 437 bytes, as the caller or sysop typed them
};

class DisplayText {
public:
    void text(std::string_view cp437);
    void colour(std::uint8_t attribute);
    void lineEnd();
    void clear();
    const std::vector<DisplayPiece>& pieces() const { return pieces_; }

private:
    std::vector<DisplayPiece> pieces_;
};

// PCBoard display text as a list or a display file holds it: "@X" and two
// hexadecimal digits a colour, "@CLS@" a clear, CR LF or LF a line end, the
// end-of-file mark 1Ah the end; every other byte text (an "@" that opens no
// code too).
DisplayText readPcboardText(std::string_view bytes);

// The SAUCE record's texts (code page 437) and date, for the ANSI target.
struct SauceTexts {
    std::string title, author, group;
    unsigned year = 0, month = 0, day = 0;
    bool iceColours = false;
};

struct WriteOptions {
    Codes codes = Codes::pcboard;
    Charset charset = Charset::cp437;
    SauceTexts sauce;  // ansi only
};

// The display in the target's codes. Each target starts with its code for
// the first colour in force and sets every colour as a whole (foreground,
// background, blink), so the file shows the same whatever colour the board
// left; lines end in CR LF, and every target but pcboard resets to 07h before
// a line end (a scrolled line never takes a background). The ANSI target
// ends with 1Ah and a SAUCE record of 80 columns and its rows.
std::string writeDisplay(const DisplayText& display, const WriteOptions& options);

}  // namespace text
