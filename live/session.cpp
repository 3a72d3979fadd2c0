#include "live/session.h"

#include <algorithm>

#include "chart/chart_text.h"
#include "chart/rank_rows.h"
#include "codec/cp437.h"
#include "lists/top_list.h"

namespace live {
namespace {

constexpr std::size_t shortestPage = 3;  // a line, the more-prompt, and one more
constexpr std::size_t longestPage = 255;
constexpr int narrowScreen = 60;          // below it, the prompts' short forms
constexpr std::size_t longestName = 70;   // a list's name on the menu, after " 9. "

// Fixed colours of the door's own lines (PC attributes as @X codes).
constexpr const char* plain = "@X07";
constexpr const char* bright = "@X0F";
constexpr const char* accent = "@X0B";
constexpr const char* ownColour = "@X0E";
constexpr const char* barColour = "@X70";
constexpr const char* alarm = "@X0C";

// A text of the sysop's (a list's name) or of the board (a problem) as a
// display file may show it: UTF-8 as CP437 where it is well-formed (a
// character the code page lacks as "?"), control bytes as blanks, "@" as
// 0xA6, so it opens no code.
std::string shownSysopText(std::string_view text) {
    std::string cp437;
    for (std::size_t at = 0; at < text.size();) {
        char32_t code = 0;
        if (!codec::decodeUtf8(text, at, code)) {
            cp437.assign(text);
            break;
        }
        std::uint8_t byte = '?';
        if (code < 0x80) byte = static_cast<std::uint8_t>(code);
        else if (!codec::unicodeToCp437(code, byte)) byte = '?';
        cp437 += static_cast<char>(byte);
    }
    return chart::shownText(cp437);
}

std::string ordinal(std::size_t n) {
    const std::size_t lastTwo = n % 100;
    const char* suffix = "th";
    if (lastTwo < 11 || lastTwo > 13) {
        if (n % 10 == 1) suffix = "st";
        else if (n % 10 == 2) suffix = "nd";
        else if (n % 10 == 3) suffix = "rd";
    }
    return chart::numToText(static_cast<std::int64_t>(n)) + suffix;
}

std::string grouped(std::int64_t n) {
    return chart::groupThousands(chart::numToText(n), chart::maxTextLength);
}

// Bytes in the largest unit that leaves at most four digits, cut toward
// zero, grouped as the lists group: 1.204.567.890 bytes are "1.204 MB".
std::string bytesText(std::int64_t n) {
    static constexpr const char* units[] = {"bytes", "KB", "MB", "GB", "TB", "PB", "EB"};
    std::size_t unit = 0;
    while (n >= 10000 && unit + 1 < std::size(units)) {
        n /= 1000;
        ++unit;
    }
    if (unit == 0 && n == 1) return "1 byte";
    return grouped(n) + " " + units[unit];
}

std::string countText(std::int64_t n, const char* one, const char* many) {
    return grouped(n) + " " + (n == 1 ? one : many);
}

std::string valuePhrase(const lists::TopView& view, const lists::TopRow& row) {
    const lists::Counters& f = row.figures;
    switch (view.rules.key) {
        case lists::Key::upBytes: return bytesText(f.upBytes);
        case lists::Key::upFiles: return countText(f.upFiles, "file", "files");
        case lists::Key::calls: return countText(f.calls, "call", "calls");
        case lists::Key::downFiles: return countText(f.downFiles, "file", "files") + " downloaded";
        case lists::Key::downBytes: return bytesText(f.downBytes) + " downloaded";
        case lists::Key::ratio: {
            std::string ratio = lists::valueText(view, row, 1);
            ratio.erase(0, ratio.find_first_not_of(' '));
            return "a ratio of " + ratio;
        }
    }
    return {};
}

std::string periodPhrase(const lists::Period& p) {
    if (p.lifetime()) return "";
    if (p.name == "week") return " this week";
    if (p.name == "month") return " this month";
    if (p.days == 1) return " in the last day";
    return " in the last " + chart::numToText(p.days) + " days";
}

std::string movePhrase(const lists::TopView& view, std::size_t index) {
    if (index >= view.movement.size()) return "";
    const lists::Movement& m = view.movement[index];
    if (m.kind == lists::Movement::Kind::fresh) return ", new in the list";
    if (m.kind != lists::Movement::Kind::moved || m.places == 0) return "";
    const int places = m.places > 0 ? m.places : -m.places;
    return std::string(m.places > 0 ? ", up " : ", down ") + std::to_string(places);
}

std::string colourCode(int attribute) {
    static constexpr char hex[] = "0123456789ABCDEF";
    return std::string("@X") + hex[(attribute >> 4) & 15] + hex[attribute & 15];
}

bool isEnter(char c) { return c == '\r' || c == '\n' || c == ' '; }

}  // namespace

Session::Session(std::vector<ListChoice> lists, Caller caller, ScreenSize size, ListMaker& maker, lists::ListArt art)
    : caller_(std::move(caller)), size_(size), maker_(maker), art_(std::move(art)) {
    const int rows = size_.rows > 0 ? size_.rows : caller_.pageLength;
    pageLength_ = std::clamp<std::size_t>(rows > 0 ? static_cast<std::size_t>(rows) : 24, shortestPage, longestPage);
    if (lists.empty()) problem_ = "no list is configured";
    if (lists.size() > mostLists)
        problem_ = std::to_string(lists.size()) + " lists are configured, more than the 9 a digit picks";
    for (ListChoice& given : lists) {
        Choice choice;
        choice.given = std::move(given);
        const std::vector<std::string>& a = choice.given.arguments;
        const std::string named = "list " + choice.given.name + ": ";
        if (!a.empty() && a[0] == "--chart") {
            if (a.size() != 2 || a[1].empty()) {
                if (problem_.empty()) problem_ = named + "--chart takes one display file";
            }
            choice.chartPath = a.size() > 1 ? a[1] : "";
        } else {
            // tallyrow-top's options; NODE and OUT are the door's, not the list's.
            std::vector<std::string> arguments = a;
            arguments.insert(arguments.end(), {"0", "-"});
            std::string error;
            choice.options = lists::parseOptions(arguments, error);
            if (!choice.options && problem_.empty()) problem_ = named + error;
            if (choice.options && problem_.empty()) {
                // The door shows lists and writes nothing.
                if (choice.options->record) problem_ = named + "--record writes the history; the door only shows lists";
                else if (choice.options->json) problem_ = named + "--json is for web pages; the door shows the display file";
                else if (choice.options->help || choice.options->version) problem_ = named + "not a list";
            }
        }
        lists_.push_back(std::move(choice));
    }
}

Screen Session::start() {
    where_ = Where::menu;
    lastScreen_ = menu();
    return lastScreen_;
}

Screen Session::menu() const {
    Screen s;
    s.clear = true;
    s.lines.push_back(std::string(barColour) + " Top lists " + plain);
    s.lines.push_back("");
    for (std::size_t i = 0; i < lists_.size(); ++i)
        s.lines.push_back(std::string(accent) + " " + std::to_string(i + 1) + plain + ". " +
                          chart::cutTo(shownSysopText(lists_[i].given.name), longestName));
    s.lines.push_back("");
    const std::string range = lists_.size() == 1 ? "1" : "1-" + std::to_string(lists_.size());
    s.prompt = std::string(bright) + "Pick a list (" + range + ") or Q to quit: " + plain;
    return s;
}

std::string Session::ownPlaceLine(const MadeList& list) const {
    if (!list.view) return "";
    const lists::TopView& view = *list.view;
    std::optional<std::size_t> place;
    for (std::size_t i = 0; i < view.rows.size() && !place; ++i) {
        const lists::UserId& user = view.rows[i].user;
        // The drop file's user number is the board's: on TOLVEN the record's
        // (slot 0 is user 1), on another board the number its base holds.
        const std::int64_t number = list.slotIsUserNumber ? user.slot : user.slot + 1;
        if (caller_.userNumber > 0 ? number == caller_.userNumber
                                   : lists::sameShownName(user.name, caller_.handle))
            place = i;
    }
    std::string line = std::string(ownColour) + "You: ";
    if (!place) {
        line += "not in the top " + std::to_string(view.rules.top) + periodPhrase(view.period) + " yet";
    } else {
        const lists::TopRow& row = view.rows[*place];
        line += ordinal(*place + 1) + " with " + valuePhrase(view, row) + periodPhrase(view.period) +
                movePhrase(view, *place);
    }
    return line + plain;
}

std::vector<std::string> Session::body(const MadeList& list) const {
    std::vector<std::string> lines;
    if (!list.problem.empty()) {
        lines.push_back(std::string(alarm) + "This list cannot be shown now." + plain);
        lines.push_back(shownSysopText(list.problem));
        return lines;
    }
    lines = list.lines;
    // Every page clears the screen itself.
    if (!lines.empty() && lines.front() == "@CLS@") lines.erase(lines.begin());
    const std::string own = ownPlaceLine(list);
    if (!own.empty()) {
        lines.push_back(plain);
        lines.push_back(own);
    }
    return lines;
}

std::size_t Session::pages() const {
    const std::size_t perPage = pageLength_ - 1;
    return std::max<std::size_t>(1, (shown_.size() + perPage - 1) / perPage);
}

std::string Session::prompt() const {
    const bool narrow = size_.columns > 0 && size_.columns < narrowScreen;
    const std::string range = lists_.size() == 1 ? "1" : "1-" + std::to_string(lists_.size());
    const bool last = page_ + 1 >= pages();
    std::string p = std::string(barColour) + " ";
    p += last ? "End" : std::to_string(page_ + 1) + "/" + std::to_string(pages());
    p += std::string(" ") + plain + " ";
    if (narrow) p += "Enter B Q " + range + ": ";
    else p += std::string(last ? "Enter: menu" : "Enter: more") + "  B: back  Q: menu  " + range + ": list ";
    return p;
}

Screen Session::page() const {
    Screen s;
    s.clear = true;
    const std::size_t perPage = pageLength_ - 1;
    const std::size_t from = page_ * perPage;
    const std::size_t to = std::min(shown_.size(), from + perPage);
    // A page starts in the colours the lines before it left.
    int attribute = 0x07;
    for (std::size_t i = 0; i < from && i < shown_.size(); ++i) attribute = lists::attributeAfter(shown_[i], attribute);
    for (std::size_t i = from; i < to; ++i) s.lines.push_back(shown_[i]);
    if (!s.lines.empty() && from > 0) s.lines.front().insert(0, colourCode(attribute));
    s.prompt = prompt();
    return s;
}

Screen Session::pick(std::size_t index) {
    current_ = index;
    page_ = 0;
    where_ = Where::list;
    if (!lists_[index].made) {
        pending_ = index;
        Screen s;
        s.lines.push_back("");
        s.lines.push_back(std::string(plain) + "Counting " + shownSysopText(lists_[index].given.name) + " ...");
        return s;
    }
    shown_ = body(*lists_[index].made);
    return page();
}

Screen Session::work() {
    if (!pending_) return Screen{};
    Choice& choice = lists_[*pending_];
    pending_.reset();
    MadeList made = choice.options ? maker_.topList(*choice.options, art_) : maker_.chart(choice.chartPath, art_);
    shown_ = body(made);
    // A list that could not be made is tried again at the next pick.
    if (made.problem.empty()) choice.made = std::move(made);
    lastScreen_ = page();
    return lastScreen_;
}

std::optional<Screen> Session::key(char c) {
    if (finished_ || pending_) return std::nullopt;
    // Enter may come as CR LF or CR NUL (telnet): one key.
    const bool continued = afterReturn_ && (c == '\n' || c == '\0');
    afterReturn_ = c == '\r';
    if (continued) return std::nullopt;
    const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    Screen next;
    bool changed = false;
    if (c >= '1' && c <= '9' && static_cast<std::size_t>(c - '0') <= lists_.size()) {
        next = pick(static_cast<std::size_t>(c - '1'));
        if (pending_) return next;
        changed = true;
    } else if (where_ == Where::menu) {
        if (lower == 'q') return end(Ending::quit);
        if (isEnter(c)) {
            next = menu();
            changed = true;
        }
    } else if (isEnter(c)) {
        if (page_ + 1 < pages()) {
            ++page_;
            next = page();
        } else {
            where_ = Where::menu;
            next = menu();
        }
        changed = true;
    } else if (lower == 'b') {
        if (page_ > 0) {
            --page_;
            next = page();
            changed = true;
        }
    } else if (lower == 'q') {
        where_ = Where::menu;
        next = menu();
        changed = true;
    }
    if (!changed) return std::nullopt;
    lastScreen_ = next;
    return next;
}

Screen Session::idleWarning(int seconds) const {
    Screen s;
    s.lines.push_back("");
    s.lines.push_back(std::string(alarm) + "Still there? Without a key the door closes in " + std::to_string(seconds) +
                      (seconds == 1 ? " second." : " seconds.") + plain);
    s.prompt = lastScreen_.prompt;
    return s;
}

Screen Session::end(Ending why) {
    finished_ = true;
    pending_.reset();
    Screen s;
    s.lines.push_back("");
    switch (why) {
        case Ending::quit: s.lines.push_back(std::string(plain) + "Back to the board."); break;
        case Ending::idle: s.lines.push_back(std::string(alarm) + "No key for a while: back to the board." + plain); break;
        case Ending::timeUp: s.lines.push_back(std::string(alarm) + "Your time is up: back to the board." + plain); break;
    }
    return s;
}

}  // namespace live
