// The man pages as a way into the whole: each names the other programs,
// tallyrow(1) tells the weekly run (units, environment file, the guide's
// own cron lines), tallyrow-view(1) what it reads; the units installed
// under a prefix of their own name a page that is there.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/docs_tables.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// The first two tests unpack built pages with page, cut out a part with section where one is
// wanted, turn roff escapes into reader's text with plain where the wording matters, and search
// the result for fixed strings or lines of the guide. The last installs the build under a
// temporary prefix and has systemd-analyze judge the units there. All of them skip when no man
// pages were built.
const fs::path source = TALLYROW_SOURCE_DIR;
const std::vector<std::string> programs = {"tallyrow", "tallyrow-view", "tallyrow-inspect", "tallyrow-top",
                                           "tallyrow-sample-bbs"};

std::string page(const std::string& program) {
    const fs::path file = fs::path(TALLYROW_BUILD_DIR) / "man" / (program + ".1.gz");
    return testkit::run("/bin/sh", {"-c", "gzip -dc \"$0\"", file.string()}).out;
}

// The name must be spelled as in the roff source, quotes included: "\"SEE ALSO\"" but "FILES". The
// result keeps its heading line; a missing section gives "", and the last one runs to the end of
// the page.
std::string section(const std::string& roff, const std::string& name) {
    const std::size_t at = roff.find(".SH " + name + "\n");
    if (at == std::string::npos) return {};
    const std::size_t end = roff.find("\n.SH ", at + 1);
    return roff.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// Roff text as a reader sees it: \e a backslash, \- a minus.
std::string plain(std::string roff) {
    std::string out;
    for (std::size_t i = 0; i < roff.size(); ++i) {
        // "tallyrow\-top" becomes "tallyrow-top" and "C:\eTOLVEN" becomes "C:\TOLVEN". Other
        // escapes stay as they are, and the bound check lets a backslash at the very end be
        // copied.
        if (roff[i] == '\\' && i + 1 < roff.size() && (roff[i + 1] == 'e' || roff[i + 1] == '-')) {
            out += roff[i + 1] == 'e' ? '\\' : '-';
            ++i;
        } else {
            out += roff[i];
        }
    }
    return out;
}

TEST(ManLinks, SeeAlsoNamesTheOtherPrograms) {
    if (!TALLYROW_MAN_PAGES) GTEST_SKIP() << "built without help2man";
    for (const std::string& program : programs) {
        SCOPED_TRACE(program);
        const std::string seeAlso = section(page(program), "\"SEE ALSO\"");
        ASSERT_NE(seeAlso, "");
        for (const std::string& other : programs) {
            if (other != program) {
                // The " (1)" after the name keeps an entry for tallyrow-view from counting as one
                // for tallyrow.
                EXPECT_NE(seeAlso.find(".BR " + other + " (1)"), std::string::npos) << other;
            }
        }
    }
}

TEST(ManLinks, PagesSayWhatTheGuideSays) {
    if (!TALLYROW_MAN_PAGES) GTEST_SKIP() << "built without help2man";
    const std::string chart = plain(page("tallyrow"));
    for (const char* said : {"/usr/lib/systemd/system/tallyrow@.service", "tallyrow@.timer", "/etc/tallyrow/node-N.env",
                             "/usr/share/doc/tallyrow/examples/node-1.env", "journalctl -u tallyrow@1.service",
                             "/etc/tallyrow/*.env"})
        EXPECT_NE(chart.find(said), std::string::npos) << said;
    // The chart's cron line and the log's step, word for word as in the guide.
    const std::vector<std::string> cron = testkit::fencedLines("docs/sysop-guide.md", "cron");
    ASSERT_FALSE(cron.empty());
    // The added newline demands that the page's line ends where the guide's does, so nothing may
    // be appended to it. Only the first cron line is compared.
    EXPECT_NE(chart.find(cron[0] + "\n"), std::string::npos) << cron[0];
    for (const std::string& line : testkit::fencedLines("docs/sysop-guide.md", "sh")) {
        if (line.find("/var/log/tallyrow.log") != std::string::npos) {
            EXPECT_NE(chart.find(line + "\n"), std::string::npos) << line;
        }
    }
    // The viewer's reading limits; no pointer to a list that is elsewhere.
    const std::string viewFiles = plain(section(page("tallyrow-view"), "FILES"));
    EXPECT_NE(viewFiles.find("up to its first 1Ah"), std::string::npos) << viewFiles;
    EXPECT_NE(viewFiles.find("16 MiB"), std::string::npos) << viewFiles;
    EXPECT_EQ(page("tallyrow-top").find("DESCRIPTION above"), std::string::npos);
}

TEST(ManLinks, UnitsInstalledUnderAnotherPrefixVerifyWithTheirManPage) {
    if (!TALLYROW_MAN_PAGES) GTEST_SKIP() << "built without help2man";
    // cmake --install writes its install_manifest.txt into the build tree, so a read-only tree
    // would fail the install itself.
    if (::access(TALLYROW_BUILD_DIR, W_OK) != 0) GTEST_SKIP() << "the build tree is not writable by this user";
    testkit::RunResult found = testkit::run("/bin/sh", {"-c", "command -v systemd-analyze && command -v man"});
    if (found.exitCode != 0) GTEST_SKIP() << "systemd-analyze or man is not installed (Debian: systemd, man-db)";
    // The command printed two paths, one per line; the first is that of systemd-analyze.
    const std::string analyze = found.out.substr(0, found.out.find('\n'));
    testkit::TempDir prefix;
    testkit::RunResult r =
        testkit::run(TALLYROW_CMAKE_COMMAND, {"--install", TALLYROW_BUILD_DIR, "--prefix", prefix.str()});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    const fs::path units = prefix.path() / "lib/systemd/system";
    const auto manPage = [&](const char* program) {
        return "man:" + (prefix.path() / "share/man/man1" / (std::string(program) + ".1.gz")).string();
    };
    // The newlines at both ends match the whole line, so the prefix, both pages and their order
    // must be exact.
    EXPECT_NE(testkit::readFile(units / "tallyrow@.service")
                  .find("\nDocumentation=" + manPage("tallyrow") + " " + manPage("tallyrow-top") + "\n"),
              std::string::npos);
    EXPECT_NE(testkit::readFile(units / "tallyrow@.timer").find("\nDocumentation=" + manPage("tallyrow") + "\n"),
              std::string::npos);
    testkit::RunOptions options;
    options.env["SYSTEMD_LOG_COLOR"] = "0";
    // Where even a plain unit does not verify, the machine cannot run the check.
    testkit::TempDir probe;
    probe.write("probe.service", "[Unit]\nDescription=probe\n[Service]\nType=oneshot\nExecStart=/bin/true\n");
    // --man=no keeps the probe to the question whether verify works at all on this machine.
    r = testkit::run(analyze, {"verify", "--man=no", (probe.path() / "probe.service").string()}, options);
    // Output on standard error counts as well as the exit code, because the final check demands
    // that it be empty.
    if (r.exitCode != 0 || !r.err.empty()) GTEST_SKIP() << "systemd-analyze cannot verify here: " << r.err;
    // --man=yes has verify look up the pages named by Documentation=, which is why man had to be
    // found above.
    r = testkit::run(analyze, {"verify", "--man=yes", (units / "tallyrow@.service").string(),
                               (units / "tallyrow@.timer").string()},
                     options);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // verify can print warnings and still exit with 0, so the exit code alone would not be enough.
    EXPECT_EQ(r.err, "");
}

}  // namespace
