#include "inspect/board_users.h"

#include <cstdint>
#include <string_view>

#include "chart/chart_text.h"
#include "codec/cp437.h"
#include "codec/json_text.h"
#include "codec/shown_name.h"
#include "host/host_path.h"
#include "inspect/report.h"
#include "process/terminal.h"

namespace inspect {
namespace {

constexpr const char* program = "tallyrow-inspect: ";

// A board's text as UTF-8 a terminal can be shown: CP437 through its glyphs
// (control bytes as theirs), UTF-8 as it stands but its control characters
// as CP437's glyphs (C0, DEL) or U+FFFD (C1), bytes that are not UTF-8 as
// CP437.
std::string shownText(std::string_view text, boards::Charset charset) {
    std::size_t at = 0;
    char32_t codePoint = 0;
    bool wellFormed = true;
    while (at < text.size())
        if (!codec::decodeUtf8(text, at, codePoint)) {
            wellFormed = false;
            break;
        }
    if (charset == boards::Charset::cp437 || !wellFormed) return codec::cp437ToUtf8(text, true);
    std::string out;
    for (at = 0; at < text.size();) {
        codec::decodeUtf8(text, at, codePoint);
        if (codePoint < 0x20 || codePoint == 0x7F) codePoint = codec::cp437ToUnicode(static_cast<std::uint8_t>(codePoint));
        else if (codePoint >= 0x80 && codePoint <= 0x9F) codePoint = U'\uFFFD';
        codec::appendUtf8(out, codePoint);
    }
    return out;
}

std::string marks(const boards::User& u) {
    std::string text;
    if (u.sysop) text += " sysop";
    if (u.guest) text += " guest";
    if (u.inactive) text += " inactive";
    return text;
}

std::string textLine(const boards::User& u) {
    return "user " + chart::numToText(u.number) + ": " + codec::jsonString(shownText(u.name, u.charset)) + ", " +
           codec::jsonString(shownText(u.location, u.charset)) +
           (u.charset == boards::Charset::utf8 ? ", utf-8" : ", cp437") + ", upBytes " + chart::numToText(u.upBytes) +
           ", upFiles " + chart::numToText(u.upFiles) + ", calls " + chart::numToText(u.calls) + ", downFiles " +
           chart::numToText(u.downFiles) + ", downBytes " + chart::numToText(u.downBytes) + marks(u) + "\n";
}

std::string jsonLine(const boards::User& u) {
    auto flag = [](bool on) { return on ? std::string("true") : std::string("false"); };
    return "{\"number\":" + chart::numToText(u.number) + ",\"name\":" + codec::jsonString(shownText(u.name, u.charset)) +
           ",\"location\":" + codec::jsonString(shownText(u.location, u.charset)) + ",\"charset\":\"" +
           (u.charset == boards::Charset::utf8 ? "utf-8" : "cp437") + "\",\"upBytes\":" + chart::numToText(u.upBytes) +
           ",\"upFiles\":" + chart::numToText(u.upFiles) + ",\"calls\":" + chart::numToText(u.calls) +
           ",\"downFiles\":" + chart::numToText(u.downFiles) + ",\"downBytes\":" + chart::numToText(u.downBytes) +
           ",\"sysop\":" + flag(u.sysop) + ",\"guest\":" + flag(u.guest) + ",\"inactive\":" + flag(u.inactive) + "}\n";
}

}  // namespace

int showBoardUsers(host::Host& host, boards::Kind kind, const std::string& path, bool json, bool check) {
    // Written a block at a time: memory stays flat however many users.
    constexpr std::size_t block = 64 * 1024;
    std::string out;
    bool written = true;
    std::int64_t users = 0, sysops = 0, guests = 0, inactive = 0;
    boards::ReadNotes notes;
    const boards::ReadFailure failure = boards::readUsers(host, kind, path, [&](const boards::User& u) {
        ++users;
        sysops += u.sysop ? 1 : 0;
        guests += u.guest ? 1 : 0;
        inactive += u.inactive ? 1 : 0;
        if (check || !written) return;
        out += json ? jsonLine(u) : textLine(u);
        if (out.size() >= block) {
            written = process::terminal::writeAll(out);
            out.clear();
        }
    }, notes);
    const std::string name = host::hostPathText(path);
    if (failure) {
        if (written) process::terminal::writeAll(out);
        process::terminal::writeError(program + name + ": " +
                                      (failure.error ? "cannot be read (" + errorText(failure.error) + ")"
                                                     : failure.damage) +
                                      "\n");
        return 1;
    }
    if (notes.skipped > 0 && check)
        out += name + ": " + chart::numToText(notes.skipped) + (notes.skipped == 1 ? " record" : " records") +
               " skipped for damage" + (notes.firstSkip.empty() ? "" : ", the first: " + notes.firstSkip) + "\n";
    if (!json) {
        out += chart::numToText(users) + (users == 1 ? " user" : " users") + " of " + std::string(boards::kindName(kind)) +
               " (" + chart::numToText(sysops) + " sysop, " + chart::numToText(guests) + " guest, " +
               chart::numToText(inactive) + " inactive), " + chart::numToText(notes.skipped) + " skipped, read again " +
               chart::numToText(notes.rereads) + (notes.rereads == 1 ? " time\n" : " times\n");
    }
    if (!(written && process::terminal::writeAll(out))) return 1;
    return check && notes.skipped > 0 ? 1 : 0;
}

}  // namespace inspect
