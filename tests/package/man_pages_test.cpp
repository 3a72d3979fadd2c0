// The man pages as a reader meets them: the exit codes in EXIT STATUS, the
// examples as one entry per command, the files every program writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/subprocess.h"

namespace fs = std::filesystem;

namespace {

std::string page(const std::string& program) {
    const fs::path file = fs::path(TALLYROW_BUILD_DIR) / "man" / (program + ".1.gz");
    testkit::RunResult text = testkit::run("/bin/sh", {"-c", "gzip -dc \"$0\"", file.string()});
    EXPECT_EQ(text.exitCode, 0) << file;
    return text.out;
}

// The text of section `name` (as its .SH line has it) up to the next .SH.
std::string section(const std::string& roff, const std::string& name) {
    const std::string heading = ".SH " + name + "\n";
    const std::size_t at = roff.find(heading);
    if (at == std::string::npos) return {};
    const std::size_t start = at + heading.size();
    const std::size_t end = roff.find("\n.SH ", start);
    return roff.substr(start, end == std::string::npos ? std::string::npos : end + 1 - start);
}

// The tags of the .TP entries of a section: the line after each .TP.
std::vector<std::string> entries(const std::string& text) {
    std::vector<std::string> tags;
    for (std::size_t at = text.find(".TP\n"); at != std::string::npos; at = text.find(".TP\n", at + 4)) {
        const std::size_t start = at + 4;
        tags.push_back(text.substr(start, text.find('\n', start) - start));
    }
    return tags;
}

TEST(ManPages, ExitCodesStandInExitStatus) {
    if (!TALLYROW_MAN_PAGES) GTEST_SKIP() << "built without help2man";
    struct Row {
        const char* program;
        std::vector<std::string> codes;
    } rows[] = {
        {"tallyrow", {"0", "1", "2", "3", "4", "5", "100", "101", "203", "204"}},
        {"tallyrow-view", {"0", "1", "2", "203"}},
        {"tallyrow-inspect", {"0", "1", "2", "203"}},
        {"tallyrow-sample-bbs", {"0", "1", "2"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.program);
        const std::string roff = page(r.program);
        EXPECT_EQ(entries(section(roff, "\"EXIT STATUS\"")), r.codes);
        // No pointer elsewhere, and no second copy of the list.
        EXPECT_EQ(roff.find("Exit status:"), std::string::npos);
        EXPECT_EQ(roff.find("in the DESCRIPTION above"), std::string::npos);
    }
}

TEST(ManPages, ExamplesAreOneEntryPerCommandWithTheHomeQuoted) {
    if (!TALLYROW_MAN_PAGES) GTEST_SKIP() << "built without help2man";
    struct Row {
        const char* program;
        std::size_t commands;
    } rows[] = {{"tallyrow-view", 4}, {"tallyrow-inspect", 4}, {"tallyrow-sample-bbs", 2}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.program);
        const std::string examples = section(page(r.program), "EXAMPLES");
        const std::vector<std::string> commands = entries(examples);
        EXPECT_EQ(commands.size(), r.commands) << examples;
        for (const std::string& command : commands) {
            // A DOS path with a backslash goes to the shell quoted (roff
            // writes the backslash as \e).
            if (command.find("C:\\e") != std::string::npos) {
                EXPECT_NE(command.find("'C:\\eTOLVEN'"), std::string::npos) << command;
            }
        }
    }
}

TEST(ManPages, FilesNameEveryOutputAndTheChartWrittenInPlace) {
    if (!TALLYROW_MAN_PAGES) GTEST_SKIP() << "built without help2man";
    const std::string viewFiles = section(page("tallyrow-view"), "FILES");
    for (const char* output : {"OUT.png", "OUT.ans", "OUT.html"})
        EXPECT_NE(viewFiles.find(output), std::string::npos) << output;
    const std::string chartFiles = section(page("tallyrow"), "FILES");
    EXPECT_NE(chartFiles.find("written in place"), std::string::npos) << chartFiles;
}

}  // namespace
