#include "viewer/html_export.h"

#include "platform/cp437.h"

namespace viewer {
namespace {

constexpr const char* hexDigits = "0123456789abcdef";

// Escapes text for an element's content or a quoted attribute.
void appendEscaped(std::string& out, std::string_view utf8) {
    for (char c : utf8) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
}

void appendGlyph(std::string& out, std::uint8_t character) {
    std::string utf8;
    platform::appendUtf8(utf8, platform::cp437ToUnicode(character, true));
    appendEscaped(out, utf8);
}

void appendSpanStart(std::string& out, std::uint8_t attribute, bool iceColours) {
    bool high = (attribute & 0x80) != 0;
    int background = iceColours ? attribute >> 4 : (attribute >> 4) & 0x07;
    out += "<span class=\"f";
    out += hexDigits[attribute & 0x0F];
    out += " b";
    out += hexDigits[background];
    if (high && !iceColours) out += " k";
    out += "\">";
}

// Text and backgrounds stand on a grid of cells: 80 character widths of the
// monospace font, one line height a row. Runs are inline blocks so that their
// backgrounds fill the whole line height and rows meet without gaps.
constexpr const char* styleSheet =
    "html{background:#333;color:#aaa}\n"
    "body{margin:2em}\n"
    "pre{display:inline-block;margin:0;padding:0;width:80ch;background:#000;color:#aaa;"
    "font-family:\"DejaVu Sans Mono\",\"Cascadia Mono\",Consolas,\"Liberation Mono\",Menlo,monospace;"
    "font-size:16px;line-height:1.25;font-kerning:none;font-variant-ligatures:none}\n"
    "pre span{display:inline-block;vertical-align:top}\n"
    "@keyframes blink{50%{color:transparent}}\n"
    ".k{animation:blink 1.07s step-end infinite}\n"
    "@media (prefers-reduced-motion:reduce){.k{animation:none}}\n";

}  // namespace

const char* const vgaColours[16] = {
    "#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa", "#aa5500", "#aaaaaa",
    "#555555", "#5555ff", "#55ff55", "#55ffff", "#ff5555", "#ff55ff", "#ffff55", "#ffffff",
};

std::string htmlPage(const DisplayScreen& screen, bool iceColours, std::string_view title) {
    std::string out =
        "<!DOCTYPE html>\n"
        "<html lang=\"en\">\n"
        "<head>\n"
        "<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width\">\n"
        "<title>";
    appendEscaped(out, title);
    out += "</title>\n<style>\n";
    out += styleSheet;
    for (int i = 0; i < 16; ++i) {
        out += ".f";
        out += hexDigits[i];
        out += "{color:";
        out += vgaColours[i];
        out += "}.b";
        out += hexDigits[i];
        out += "{background:";
        out += vgaColours[i];
        out += "}\n";
    }
    // The parser drops one line end right after <pre>; this one stands for
    // it, so a first row that is empty stays. Nothing but the <pre> stands in
    // the body (not even a line end, which the parser would put there), so the
    // page's text is the chart's text.
    out += "</style>\n</head>\n<body><pre>\n";
    for (const ScreenRow& row : screen.rows) {
        int current = -1;
        for (const TextCell& cell : row) {
            if (current != cell.attribute) {
                if (current != -1) out += "</span>";
                appendSpanStart(out, cell.attribute, iceColours);
                current = cell.attribute;
            }
            appendGlyph(out, cell.character);
        }
        if (current != -1) out += "</span>";
        out += '\n';
    }
    out += "</pre></body></html>";
    return out;
}

}  // namespace viewer
