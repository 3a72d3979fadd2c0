// The environment read into the run's settings: the one reader of it, so the
// one test that sets variables in-process (each restored afterwards).
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "process/settings.h"

namespace {

// Sets (or, with nullopt, removes) variables for a scope.
class Environment {
public:
    void set(const std::string& name, std::optional<std::string> value) {
        const char* old = std::getenv(name.c_str());
        saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
        apply(name, value);
    }
    ~Environment() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) apply(it->name, it->value);
    }

private:
    struct Saved {
        std::string name;
        std::optional<std::string> value;
    };
    static void apply(const std::string& name, const std::optional<std::string>& value) {
        if (value) ::setenv(name.c_str(), value->c_str(), 1);
        else ::unsetenv(name.c_str());
    }
    std::vector<Saved> saved_;
};

TEST(Settings, TheTerminalKindAndColoursFollowTermAndNoColor) {
    struct Row {
        const char* name;
        std::optional<std::string> term, noColor;
        bool escapes, colours;
    };
    const Row rows[] = {
        {"xterm", "xterm", std::nullopt, true, true},
        {"dumb", "dumb", std::nullopt, false, true},
        {"empty TERM", "", std::nullopt, false, true},
        {"no TERM", std::nullopt, std::nullopt, false, true},
        {"NO_COLOR set", "xterm", "1", true, false},
        {"NO_COLOR empty is still set", "xterm", "", true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Environment env;
        env.set("TERM", row.term);
        env.set("NO_COLOR", row.noColor);
        const process::Settings s = process::readSettings();
        EXPECT_EQ(s.console.terminalTakesEscapes, row.escapes);
        EXPECT_EQ(s.console.colours, row.colours);
    }
}

// Each FOSSIL port's device is looked up by the name the port number spells:
// no other spelling of a number names a port.
TEST(Settings, FossilPortsAreReadByTheirExactNames) {
    Environment env;
    env.set("TALLYROW_FOSSIL", "absent");
    env.set("TALLYROW_FOSSIL_PORT0", "/dev/ttyS0");
    env.set("TALLYROW_FOSSIL_PORT65535", "/dev/ttyUSB9");
    env.set("TALLYROW_FOSSIL_PORT2", "");
    env.set("TALLYROW_FOSSIL_PORT01", "/dev/leading-zero");
    env.set("TALLYROW_FOSSIL_PORT65536", "/dev/too-large");
    env.set("TALLYROW_FOSSIL_PORT+3", "/dev/signed");
    const process::Settings s = process::readSettings();
    EXPECT_TRUE(s.fossil.absent);
    EXPECT_EQ(s.fossil.device(0), "/dev/ttyS0");
    EXPECT_EQ(s.fossil.device(0xFFFF), "/dev/ttyUSB9");
    EXPECT_EQ(s.fossil.device(1), "");
    EXPECT_EQ(s.fossil.device(2), "") << "an empty value names no device";
    EXPECT_EQ(s.fossil.devices.size(), 2u);
    EXPECT_EQ(process::FossilSettings::variable(0xFFFF), "TALLYROW_FOSSIL_PORT65535");

    env.set("TALLYROW_FOSSIL", "Absent");
    EXPECT_FALSE(process::readSettings().fossil.absent) << "only the exact word turns the FOSSIL off";
}

TEST(Settings, DrivesAreMappedByUpperCaseNamesAndReadInEitherCase) {
    Environment env;
    env.set("TALLYROW_DRIVE_C", "/srv/bbs");
    env.set("TALLYROW_DRIVE_D", "");
    env.set("TALLYROW_DRIVE_e", "/srv/lower-case-name");
    env.set("TALLYROW_DRIVE_E", std::nullopt);
    const process::Settings s = process::readSettings();
    EXPECT_EQ(s.drives.root('C'), "/srv/bbs");
    EXPECT_EQ(s.drives.root('c'), "/srv/bbs");
    EXPECT_EQ(s.drives.root('D'), "");
    EXPECT_EQ(s.drives.root('E'), "") << "the variable's name is upper case";
    EXPECT_EQ(s.drives.root('1'), "");
    EXPECT_EQ(host::DriveMap::variable('c'), "TALLYROW_DRIVE_C");
}

TEST(Settings, TheRestAreTakenAsGiven) {
    Environment env;
    env.set("TOLVEN", "C:\\TOLVEN");
    env.set("TALLYROW_HEAP", "4096");
    env.set("TALLYROW_ROWS", "50");
    env.set("TALLYROW_IO_TRACE", "/tmp/trace");
    env.set("TALLYROW_FAIL_CALL", "3:5:5");
    env.set("TALLYROW_LOG", "summary");
    env.set("TALLYROW_HISTORY_WAIT", "250");
    env.set("TALLYROW_TOP_TIME", "1700000000");
    process::Settings s = process::readSettings();
    EXPECT_EQ(s.tolven, "C:\\TOLVEN");
    EXPECT_EQ(s.heap, "4096");
    EXPECT_EQ(s.console.rows, "50");
    EXPECT_EQ(s.ioTrace, "/tmp/trace");
    EXPECT_EQ(s.failCall, "3:5:5");
    EXPECT_TRUE(s.summaryLog);
    EXPECT_EQ(s.historyWait, "250");
    EXPECT_EQ(s.topTime, "1700000000");
    env.set("TALLYROW_LOG", "SUMMARY");
    EXPECT_FALSE(process::readSettings().summaryLog);
}

}  // namespace
