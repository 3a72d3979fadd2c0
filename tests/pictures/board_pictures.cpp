// board-pictures DIR: one list of tallyrow-top in every board's codes, each
// decoded as the boards read it (support/board_screens.h) and drawn from the
// decoded screen by the viewer's picture code into
// DIR/list-<codes>-<charset>.png; then the hostile handles' table: what each
// target shows of each handle and whether any code acted. Not a test: it makes
// the pictures for a reader to compare by eye.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "support/board_screens.h"
#include "support/node_stats_builder.h"
#include "top/top_bbs.h"
#include "viewer/picture.h"

namespace fs = std::filesystem;

namespace {

struct Target {
    text::Codes codes;
    text::Charset charset;
};

const std::vector<Target> targets{
    {text::Codes::pcboard, text::Charset::cp437}, {text::Codes::ansi, text::Charset::cp437},
    {text::Codes::ansi, text::Charset::utf8},     {text::Codes::pipe, text::Charset::cp437},
    {text::Codes::pipe, text::Charset::utf8},     {text::Codes::ctrlA, text::Charset::cp437},
    {text::Codes::ctrlA, text::Charset::utf8},    {text::Codes::plain, text::Charset::cp437},
};

std::string listIn(const toptest::TopBbs& bbs, const Target& t, const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args{"--codes", std::string(text::codesName(t.codes)), "--charset",
                                  std::string(text::charsetName(t.charset))};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back("1");
    args.push_back("list.out");
    const testkit::RunResult run = bbs.top(args);
    if (run.exitCode != 0) std::cerr << run.err;
    return testkit::readFile(bbs.dir.path() / "list.out");
}

std::string printable(const std::string& bytes) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b < 0x7F)
            out += c;
        else if (b == 0xA6)
            out += "\u00aa";
        else if (b == 0xB3)
            out += "\u2502";
        else
            out += std::string("<") + digits[b >> 4] + digits[b & 0x0F] + ">";
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: board-pictures DIR\n";
        return 2;
    }
    const fs::path out = argv[1];
    fs::create_directories(out);
    toptest::TopBbs bbs;
    testkit::NodeStatsBuilder().weekUpBytes(5207600).weekUpFiles(37).weekCalls(115).writeTo(bbs.data() / "bbs1.dat");
    bbs.dir.write("TALROW.INI",
                  "@X1F\r\n@X1E\r\n@X19\r\n@X0B\r\n@X0F\r\n@"
                  "X0E\r\n@X0C\r\n@X0B\r\n@X09\r\n");
    const std::vector<toptest::User> ordinary{
        {.name = "SYSOP", .upBytes = 5000000, .upFiles = 30, .calls = 90, .location = "The Back Room"},
        {.name = "M\x99WE", .upBytes = 120000, .upFiles = 4, .calls = 12, .location = "K\x94ln"},
        {.name = "NIGHT OWL", .upBytes = 80000, .upFiles = 2, .calls = 7, .location = "50% off"},
        {.name = "TOM", .upBytes = 100, .calls = 1}};
    std::vector<toptest::User> hostileFew = ordinary;
    hostileFew.push_back({.name = "|[J", .upBytes = 7000, .upFiles = 1, .calls = 3, .location = "%UN"});
    hostileFew.push_back({.name = "@X1F\x01L", .upBytes = 500, .calls = 2, .location = "\x1b[2J^["});
    for (const auto& [set, users] : {std::pair{"list", ordinary}, std::pair{"hostile", hostileFew}}) {
        bbs.setUsers(users);
        for (const Target& t : targets) {
            const std::string name = std::string(set) + "-" + std::string(text::codesName(t.codes)) + "-" +
                                     std::string(text::charsetName(t.charset));
            const std::string bytes = listIn(bbs, t);
            std::ofstream(out / (name + std::string(text::fileEnding(t.codes, t.charset))), std::ios::binary) << bytes;
            const testkit::DecodedScreen screen = testkit::decodeScreen(bytes, t.codes, t.charset);
            const fs::path drawn = out / (name + ".decoded.pcb");
            const std::string pcboard = testkit::screenAsPcboard(screen);
            std::ofstream(drawn, std::ios::binary) << pcboard;
            std::vector<std::uint8_t> png;
            const std::string reason = viewer::renderPicture(drawn.string(), pcboard.size(), {}, png);
            if (!reason.empty()) {
                std::cerr << name << ": " << reason << "\n";
                return 1;
            }
            std::ofstream(out / (name + ".png"), std::ios::binary)
                .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
            std::cout << name << ": " << screen.rows.size()
                      << " rows, codes acted on but colours: " << screen.acted.size() << "\n";
        }
    }
    // The hostile handles, each a user of its own.
    const std::vector<std::string> handles{"|[J",
                                           "|@N",
                                           "%IP",
                                           "%UN",
                                           "\x01L",
                                           "@X1F",
                                           "\x1b[2J",
                                           "^[",
                                           "^[[2J",
                                           "|[2J",
                                           "|CL",
                                           "|[X01",
                                           "|07",
                                           "|#5",
                                           "|&1",
                                           "|k|w",
                                           "||07",
                                           "\x03"
                                           "4",
                                           "\x10"
                                           "A",
                                           "@CLS@",
                                           "@USER@",
                                           "^1^2",
                                           "%%UN",
                                           "\x0c",
                                           "a|",
                                           "|-=|",
                                           "50% |",
                                           "\x1b"
                                           "c"};
    std::vector<toptest::User> users;
    for (std::size_t i = 0; i < handles.size(); ++i)
        users.push_back({.name = handles[i], .upBytes = static_cast<std::int32_t>(1000 - i), .location = handles[i]});
    bbs.setUsers(users);
    std::cout << "\nhandle";
    for (const Target& t : targets)
        std::cout << " | " << text::codesName(t.codes) << (t.charset == text::Charset::utf8 ? " utf-8" : "");
    std::cout << "\n";
    std::vector<testkit::DecodedScreen> screens;
    for (const Target& t : targets)
        screens.push_back(testkit::decodeScreen(listIn(bbs, t, {"--top", "99"}), t.codes, t.charset));
    std::size_t first = 0;
    for (std::size_t r = 0; r < screens[0].rows.size(); ++r) {
        const std::string row = testkit::glyphsOf(screens[0].rows[r]);
        if (row.size() > 5 && row.compare(2, 3, " 1.") == 0) {
            first = r;
            break;
        }
    }
    for (std::size_t i = 0; i < handles.size(); ++i) {
        std::cout << printable(handles[i]);
        for (const testkit::DecodedScreen& s : screens) {
            const std::string row = testkit::glyphsOf(s.rows[first + i]);
            std::cout << " | " << printable(row.substr(6, handles[i].size()));
        }
        std::cout << "\n";
    }
    for (std::size_t k = 0; k < targets.size(); ++k)
        std::cout << text::codesName(targets[k].codes) << " " << text::charsetName(targets[k].charset)
                  << ": codes acted on but colours " << screens[k].acted.size() << ", cursor moved "
                  << screens[k].cursorMoved << ", screen clears " << screens[k].clears << "\n";
    return 0;
}
