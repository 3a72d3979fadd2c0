// The screen on its console backend: what each service hands over, in order.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "machine/screen.h"
#include "support/fake_backends.h"

namespace {

// What reached the console since the last call.
class Seen {
public:
    explicit Seen(std::shared_ptr<const std::string> all) : all_(std::move(all)) {}
    std::string next() {
        std::string fresh = all_->substr(read_);
        read_ = all_->size();
        return fresh;
    }

private:
    std::shared_ptr<const std::string> all_;
    std::size_t read_ = 0;
};

std::string wholeScreen(int rows) {
    std::string spans;
    for (int row = 1; row <= rows; ++row) spans += " [" + std::to_string(row) + " 1-80]";
    return spans;
}

TEST(ScreenConsole, EachServiceHandsItsChangesOverOnce) {
    machine::Screen screen;
    auto console = std::make_unique<testkit::RecordingConsole>(50);
    Seen seen(console->seen());
    screen.startup(std::move(console));
    EXPECT_EQ(screen.screenRows(), 50) << "the console chooses the rows";
    EXPECT_EQ(seen.next(), "<start><draw 50 at 1,1" + wholeScreen(50) + ">");

    struct Step {
        const char* name;
        void (*service)(machine::Screen&);
        std::string handed;
    };
    const Step steps[] = {
        {"text with a bell", [](machine::Screen& s) { s.writeText("ab\a"); }, "<bell>ab\a<draw 50 at 3,1 [1 1-2]>"},
        {"a line", [](machine::Screen& s) { s.writeLine("c"); }, "c\n<draw 50 at 1,2 [1 3-3]>"},
        {"glyphs", [](machine::Screen& s) { s.writeGlyphs("\r\x1b"); }, "[g:\r\x1b]<draw 50 at 3,2 [2 1-2]>"},
        {"a cursor move", [](machine::Screen& s) { s.gotoXY(10, 5); }, "<draw 50 at 10,5>"},
        {"a flush", [](machine::Screen& s) { s.flush(); }, "<flush><draw 50 at 10,5>"},
        {"video mode 3", [](machine::Screen& s) { s.videoMode3(); }, "<clear><draw 25 at 1,1" + wholeScreen(25) + ">"},
        {"the end", [](machine::Screen& s) { s.shutdown(); }, "<shutdown>"},
    };
    for (const Step& step : steps) {
        step.service(screen);
        EXPECT_EQ(seen.next(), step.handed) << step.name;
    }
}

TEST(ScreenConsole, WithoutAConsoleOnlyTheMemoryChanges) {
    machine::Screen screen;
    screen.startupForTest(25);
    screen.writeLine("kept\a");
    screen.videoMode3();
    screen.writeText("x");
    screen.shutdown();
    EXPECT_EQ(screen.rowText(1).substr(0, 2), "x ");
    EXPECT_EQ(screen.cursorScreenColumn(), 2);
}

}  // namespace
