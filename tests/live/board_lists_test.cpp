// The door's lists made from a real TOLVEN tree in-process: a top list
// computed from USERS.DAT as tallyrow-top computes it, the caller's own
// place found in it, the weekly chart shown as written, a chart that is not
// there said on the screen, and nothing written anywhere.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "live/board_lists.h"
#include "live/session.h"
#include "process/runtime.h"
#include "support/bbs_config_builder.h"
#include "support/fresh_kit.h"
#include "support/temp_dir.h"
#include "support/user_record_builder.h"
#include "support/whole_run.h"

namespace fs = std::filesystem;

namespace {

std::string visible(const std::string& line) {
    std::string text;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line.compare(i, 2, "@X") == 0 && i + 4 <= line.size()) {
            i += 3;
            continue;
        }
        text += line[i];
    }
    return text;
}

TEST(DoorBoardLists, ListsComeFromTheBoardAndNothingIsWritten) {
    testkit::TempDir dir;
    testkit::BbsConfigBuilder().dataPath("C:\\TOLVEN\\DATA").writeTo(dir.path() / "TOLVEN" / "CONFIG.1");
    std::vector<testkit::UserRecordBuilder> users;
    const char* names[] = {"SYSOP", "NIGHT OWL", "MOONBEAM", "DARK STAR", "PIXEL", "ZED"};
    for (int i = 0; i < 6; ++i) {
        testkit::UserRecordBuilder u;
        u.name(names[i]).location("Town").upBytes(1000 * (i + 1)).upFiles(i).calls(10 - i);
        users.push_back(u);
    }
    dir.write("TOLVEN/DATA/USERS.DAT", testkit::usersFile(users));
    dir.write("TOLVEN/DATA/TALROW.PCB", "@CLS@\r\n@X0FThe weekly chart\r\n row one\r\n\x1A" "after the mark");
    const auto before = testkit::treeListing(dir.path());

    // The program's stops thrown, and the tree the current directory (where
    // TALROW.INI would be).
    process::setStopHandler([](int code) { throw process::ProgramStop{code}; });
    const fs::path previous = fs::current_path();
    fs::current_path(dir.path());
    testkit::FreshKit kit;
    host::DriveMap drives;
    drives.set('C', dir.str());
    kit.host().setDrives(drives);
    process::Settings settings;
    settings.tolven = "C:\\TOLVEN";
    settings.drives = drives;
    live::BoardLists board(settings, kit(), "1");
    live::Caller caller;
    caller.userNumber = 4;  // DARK STAR, the fourth record
    live::Session visit({{"Uploads", {"--top", "3"}},
                         {"Callers", {"--by", "calls", "--top", "2", "--row", "{rank}:{name:10}{value:>4}"}},
                         {"Chart", {"--chart", "C:\\TOLVEN\\DATA\\TALROW.PCB"}},
                         {"Gone", {"--chart", "C:\\TOLVEN\\DATA\\NONE.PCB"}}},
                        caller, {80, 25}, board);
    ASSERT_EQ(visit.configurationProblem(), "");
    try {
        visit.start();
        visit.key('1');
        const live::Screen uploads = visit.work();
        ASSERT_GE(uploads.lines.size(), 8u);
        EXPECT_NE(visible(uploads.lines[0]).find("Top 3 Uploaded Bytes - All Time"), std::string::npos);
        EXPECT_NE(visible(uploads.lines[4]).find("ZED"), std::string::npos);
        EXPECT_NE(visible(uploads.lines[6]).find("DARK STAR"), std::string::npos);
        EXPECT_EQ(visible(uploads.lines.back()), "You: 3rd with 4.000 bytes");
        visit.key('2');
        const live::Screen callers = visit.work();
        EXPECT_EQ(visible(callers.lines[4]), " 1:SYSOP       10");
        EXPECT_EQ(visible(callers.lines.back()), "You: not in the top 2 yet");
        visit.key('3');
        const live::Screen chart = visit.work();
        EXPECT_EQ(chart.lines, (std::vector<std::string>{"@X0FThe weekly chart", " row one"}));
        visit.key('4');
        const live::Screen gone = visit.work();
        ASSERT_EQ(gone.lines.size(), 2u);
        EXPECT_NE(visible(gone.lines[1]).find("cannot read C:\\TOLVEN\\DATA\\NONE.PCB"), std::string::npos)
            << visible(gone.lines[1]);
    } catch (const process::ProgramStop& stop) {
        ADD_FAILURE() << "the in-process lists stopped with " << stop.code;
    }
    fs::current_path(previous);
    process::runExitHooks();
    process::setStopHandler(nullptr);
    EXPECT_EQ(testkit::treeListing(dir.path()), before) << "the door writes nothing";
}

}  // namespace
