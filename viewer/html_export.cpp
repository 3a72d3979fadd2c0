#include "viewer/html_export.h"

#include "codec/cp437.h"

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
    codec::appendUtf8(utf8, codec::cp437ToUnicode(character, true));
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

// One unit from the front of UTF-8 text: a well-formed sequence and its code
// point, or the longest start of one (at least one byte) as U+FFFD.
struct Unit {
    std::size_t length;
    char32_t code;
};

Unit takeUnit(std::string_view text) {
    auto at = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = at(0);
    if (lead < 0x80) return {1, lead};
    std::size_t length = 0;
    std::uint8_t low = 0x80, high = 0xBF;  // the second byte's range
    if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) length = 3;
    else if (lead >= 0xF0 && lead <= 0xF4) length = 4;
    if (lead == 0xE0) low = 0xA0;        // overlong
    else if (lead == 0xED) high = 0x9F;  // surrogates
    else if (lead == 0xF0) low = 0x90;   // overlong
    else if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
    if (length == 0) return {1, 0xFFFD};
    char32_t code = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const std::uint8_t from = i == 1 ? low : 0x80, to = i == 1 ? high : 0xBF;
        if (i >= text.size() || at(i) < from || at(i) > to) return {i, 0xFFFD};
        code = code << 6 | (at(i) & 0x3F);
    }
    return {length, code};
}

bool controlCharacter(char32_t code) { return code < 0x20 || (code >= 0x7F && code <= 0x9F); }

}  // namespace

std::string pageTitle(std::string_view utf8) {
    std::string out;
    while (!utf8.empty()) {
        const Unit unit = takeUnit(utf8);
        utf8.remove_prefix(unit.length);
        if (!controlCharacter(unit.code)) codec::appendUtf8(out, unit.code);
    }
    return out;
}

std::string fileNameTitle(std::string_view fileName) {
    std::string out;
    for (char c : fileName) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (byte >= 0x20 && byte != 0x7F) codec::appendUtf8(out, codec::cp437ToUnicode(byte, true));
    }
    return out;
}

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
    appendEscaped(out, pageTitle(title));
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
