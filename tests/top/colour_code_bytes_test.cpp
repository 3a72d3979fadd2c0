// TALROW.INI's codes go into both display files, the chart and
// tallyrow-top's list. A 1Ah (which ends a display file for the BBS and the
// viewer) or a CR or LF (which splits a row) inside a code line is written as
// a blank: each file is then byte for byte the one the same codes with
// blanks in those places give.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/subprocess.h"
#include "support/temp_dir.h"
#include "top/top_bbs.h"

namespace fs = std::filesystem;

namespace {

const std::string plainCodes = "@X1F\r\n@X1E\r\n@X19\r\n@X1B\r\n@X17\r\n@X1E\r\n@X1C\r\n@X1B\r\n@X19\r\n";

// The chart and the top list of the tree with `ini` as TALROW.INI.
std::vector<std::string> displayFiles(const toptest::TopBbs& bbs, const std::string& ini) {
    bbs.dir.write("TALROW.INI", ini);
    const testkit::RunResult chart = bbs.chart();
    EXPECT_EQ(chart.exitCode, 0) << chart.err;
    const testkit::RunResult top = bbs.top({"1", "list.pcb"});
    EXPECT_EQ(top.exitCode, 0) << top.err;
    return {testkit::readFile(bbs.dir.path() / "QUICK"), testkit::readFile(bbs.dir.path() / "list.pcb")};
}

TEST(ColourCodeBytes, EndOfFileMarksAndLineEndsInCodesAreBlanks) {
    struct Row {
        const char* name;
        std::string ini;
        std::string withBlanks;  // the same codes, blanks where the run puts them
    };
    const std::vector<Row> rows{
        {"1Ah inside the title's code", "@X\x1A" "1\r\n" + plainCodes.substr(6), "@X 1\r\n" + plainCodes.substr(6)},
        {"CR inside the row text's code", plainCodes.substr(0, 24) + "@\rX7\r\n" + plainCodes.substr(30),
         plainCodes.substr(0, 24) + "@ X7\r\n" + plainCodes.substr(30)},
        {"CR as the fourth byte, before the line end", "@X1\r\r\n" + plainCodes.substr(6),
         "@X1 \r\n" + plainCodes.substr(6)},
        {"1Ah and CR in one code, the last line without a line end", plainCodes.substr(0, 48) + "\x1A\r@X",
         plainCodes.substr(0, 48) + "  @X"},
    };
    toptest::TopBbs bbs;
    bbs.setUsers({{.name = "SYSOP", .upBytes = 5000, .upFiles = 3, .calls = 9}, {.name = "TOM", .upBytes = 100}});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<std::string> files = displayFiles(bbs, row.ini);
        const std::vector<std::string> expected = displayFiles(bbs, row.withBlanks);
        ASSERT_EQ(files.size(), expected.size());
        for (std::size_t i = 0; i < files.size(); ++i) {
            SCOPED_TRACE(i == 0 ? "the chart" : "the top list");
            EXPECT_EQ(files[i], expected[i]);
            EXPECT_EQ(files[i].find('\x1A'), std::string::npos);
            for (std::size_t at = files[i].find('\r'); at != std::string::npos; at = files[i].find('\r', at + 1))
                EXPECT_EQ(files[i].compare(at, 2, "\r\n"), 0) << "a CR alone at byte " << at;
        }
    }
}

}  // namespace
