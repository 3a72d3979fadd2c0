// door_screens DIR: a caller's visit to the door, made up in code, written
// as one display file per screen (menu.pcb, page.pcb, own-place.pcb,
// art.pcb, idle.pcb) for tallyrow-view to show or picture. The screens are
// the session's own; only the users and the art are invented.
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "chart/colour_codes.h"
#include "lists/list_art.h"
#include "lists/options.h"
#include "lists/top_output.h"
#include "live/session.h"

namespace {

const char* const names[] = {"NIGHT OWL", "Moonbeam", "DARK STAR", "Pixel Pusher", "The Archivist", "ZModem Zed",
                             "Baud Rat", "Ansi Annie", "Carrier Lost", "Sysop's Cat", "Lurker"};
const char* const towns[] = {"Lyon", "Bergen", "Oulu", "Graz", "Porto", "Ghent", "Turku", "Brno", "Cork", "Pisa"};

lists::TopView madeUpView(const lists::TopOptions& options) {
    lists::TopView view;
    view.rules.key = options.key;
    view.rules.top = options.top;
    view.period = options.period;
    for (std::size_t i = 0; i < options.top; ++i) {
        lists::TopRow row;
        std::string name = names[i % std::size(names)];
        if (i >= std::size(names)) name += " " + std::to_string(i / std::size(names) + 1);
        row.user = {static_cast<std::int64_t>(i), name};
        row.entry.userName.assign(name);
        row.entry.userLocation.assign(towns[(i * 7) % std::size(towns)]);
        row.figures.upBytes = 904567890 / static_cast<std::int64_t>(i + 1);
        row.figures.upFiles = 400 / static_cast<std::int64_t>(i + 1) + 3;
        row.figures.calls = 90 - static_cast<std::int64_t>(i) / 2;
        row.entry.upBytes = static_cast<std::int32_t>(row.figures.upBytes);
        row.entry.upFiles = static_cast<std::int32_t>(row.figures.upFiles);
        row.entry.calls = static_cast<std::int32_t>(row.figures.calls);
        row.value = lists::valueOf(options.key, row.figures);
        view.rows.push_back(row);
        const int moves[] = {0, 2, -1, 0, 3, 0, -2, 0, 1, 0};
        view.movement.push_back(i == 7 ? lists::Movement{lists::Movement::Kind::fresh, 0}
                                       : lists::Movement{lists::Movement::Kind::moved, moves[i % 10]});
    }
    return view;
}

struct MadeUpBoard : live::ListMaker {
    live::MadeList chart(const std::string&, const lists::ListArt& art) override {
        live::MadeList made;
        made.lines = lists::framedLines({"@CLS@", "@X0FThe weekly chart"}, art);
        return made;
    }
    live::MadeList topList(const lists::TopOptions& options, const lists::ListArt& art) override {
        live::MadeList made;
        lists::TopView view = madeUpView(options);
        lists::ListArt shaped = art;
        if (options.row) shaped.row = options.row;
        if (!options.headerFile.empty()) {
            shaped.header = lists::artFromBytes(
                "\x1b[0;1;34m\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC"
                "\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\r\n"
                "\x1b[44;1;33m  THE NIGHT OWL BBS \x1b[36m\xB3\x1b[37m callers of the week  \x1b[0m\r\n"
                "\x1b[1;34m\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF"
                "\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\x1b[0m\r\n");
            shaped.footer = lists::artFromBytes("@X08\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4 @X0Bupload more, climb higher @X08"
                                                "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4@X07\r\n");
        }
        made.lines = lists::displayLines(view, chart::defaultColourCodes(), shaped);
        made.view = view;
        return made;
    }
};

bool write(const std::string& dir, const std::string& name, const live::Screen& s) {
    std::string text = s.clear ? "@CLS@\r\n" : "";
    for (const std::string& line : s.lines) text += line + "\r\n";
    text += s.prompt;
    std::ofstream out(dir + "/" + name, std::ios::binary);
    out << text;
    return static_cast<bool>(out);
}

live::Screen picked(live::Session& s, char digit) {
    const std::optional<live::Screen> first = s.key(digit);
    return s.pending() ? s.work() : first.value_or(live::Screen{});
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: door_screens DIR\n";
        return 2;
    }
    const std::string dir = argv[1];
    MadeUpBoard board;
    live::Caller caller;
    caller.handle = "Ansi Annie";
    const std::vector<live::ListChoice> choices = {
        {"Top uploaders this week", {"--top", "30", "--period", "week", "--history", "h.db"}},
        {"Most files ever", {"--by", "up-files", "--top", "11"}},
        {"Callers of the week, the sysop's way",
         {"--by", "calls", "--top", "11", "--header", "art.ans", "--row",
          "@X0E{rank:>2}@X08.@X0F {name:21}@X07{location:10} @X0A{value:>6} @X0D{move}"}},
        {"The weekly chart", {"--chart", "TALROW.PCB"}},
    };
    live::Session visit(choices, caller, {80, 25}, board);
    if (!visit.configurationProblem().empty()) {
        std::cerr << visit.configurationProblem() << "\n";
        return 1;
    }
    bool ok = write(dir, "menu.pcb", visit.start());
    ok = write(dir, "page.pcb", picked(visit, '1')) && ok;
    ok = write(dir, "own-place.pcb", visit.key(' ').value_or(live::Screen{})) && ok;
    ok = write(dir, "art.pcb", picked(visit, '3')) && ok;
    live::Screen idle = picked(visit, '2');
    const live::Screen warning = visit.idleWarning(60);
    idle.prompt.clear();
    idle.lines.insert(idle.lines.end(), warning.lines.begin(), warning.lines.end());
    idle.prompt = warning.prompt;
    ok = write(dir, "idle.pcb", idle) && ok;
    return ok ? 0 : 1;
}
