// The host side of a FOSSIL port: a line set-up in termios form.
#include <gtest/gtest.h>

#include <termios.h>
#include <vector>

#include "host/serial_line.h"
#include "support/pseudo_terminal.h"
#include "support/temp_dir.h"

namespace {

TEST(SerialLine, LineSettingsMapOntoTermios) {
    struct Row {
        host::LineSettings line;
        speed_t speed;
        tcflag_t size;
        tcflag_t parityFlags;
        bool twoStops;
    };
    const std::vector<Row> rows{
        {{2400, 8, 'N', 1}, B2400, CS8, 0, false},       {{9600, 7, 'E', 1}, B9600, CS7, PARENB, false},
        {{1200, 7, 'E', 2}, B1200, CS7, PARENB, true},   {{300, 8, 'O', 1}, B300, CS8, PARENB | PARODD, false},
        {{38400, 5, 'N', 2}, B38400, CS5, 0, true},      {{19200, 6, 'O', 1}, B19200, CS6, PARENB | PARODD, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.line.rate << " " << row.line.dataBits << row.line.parity
                                        << row.line.stopBits);
        termios tio{};
        tio.c_cflag = CS8 | PARENB | PARODD | CSTOPB | HUPCL;  // whatever the device had
        host::applyLineSettings(row.line, tio);
        EXPECT_EQ(cfgetospeed(&tio), row.speed);
        EXPECT_EQ(cfgetispeed(&tio), row.speed);
        EXPECT_EQ(tio.c_cflag & CSIZE, row.size);
        EXPECT_EQ(tio.c_cflag & (PARENB | PARODD), row.parityFlags);
        EXPECT_EQ((tio.c_cflag & CSTOPB) != 0, row.twoStops);
        EXPECT_EQ(tio.c_cflag & (CREAD | CLOCAL | HUPCL), CREAD | CLOCAL | HUPCL);
    }
}

}  // namespace

namespace {

TEST(SerialLine, OpensOnlyATerminalDevice) {
    testkit::PseudoTerminal pty;
    ASSERT_FALSE(pty.slaveName().empty());
    EXPECT_TRUE(host::SerialLine::open(pty.slaveName()).has_value());
    testkit::TempDir dir;
    dir.write("plain", "x");
    EXPECT_FALSE(host::SerialLine::open((dir.path() / "plain").string()).has_value()) << "a regular file";
    EXPECT_FALSE(host::SerialLine::open((dir.path() / "missing").string()).has_value());
}

}  // namespace
