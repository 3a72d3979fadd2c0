// The machine on the host's backends: the FOSSIL's ports on host serial
// devices, the trace in its file.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <termios.h>
#include <vector>

#include "backend/host_backends.h"
#include "support/emulated_machine.h"
#include "support/pseudo_terminal.h"
#include "support/temp_dir.h"

namespace {

using testkit::PseudoTerminal;

machine::Registers call(testkit::FreshMachine& fresh, std::uint16_t ax, std::uint16_t dx) {
    machine::Registers r;
    r.ax = ax;
    r.dx = dx;
    fresh->interrupt14(r);
    return r;
}

void configureLines(testkit::FreshMachine& fresh, const process::FossilSettings& fossil) {
    fresh->configure(std::make_unique<backend::HostLines>(fossil), nullptr);
}

TEST(HostLines, HostDeviceMustOpenForThePortToAnswer) {
    testkit::FreshMachine machine;
    PseudoTerminal pty;
    ASSERT_FALSE(pty.slaveName().empty());
    testkit::TempDir dir;
    dir.write("plain", "x");
    process::FossilSettings fossil;
    fossil.devices[0] = pty.slaveName();
    fossil.devices[1] = "/nonexistent/ttyS9";
    fossil.devices[2] = (dir.path() / "plain").string();
    configureLines(machine, fossil);
    EXPECT_EQ(call(machine, 0x0400, 0).ax, 0x1954);
    EXPECT_NE(call(machine, 0x0400, 1).ax, 0x1954);
    EXPECT_NE(call(machine, 0x0400, 2).ax, 0x1954) << "a regular file is no serial device";
    EXPECT_EQ(call(machine, 0x0400, 3).ax, 0x1954) << "no device: the substitute serves the port";
}

TEST(HostLines, FailureDetailNamesTheSettingThatTurnedTheFossilAway) {
    process::FossilSettings absent;
    absent.absent = true;
    absent.devices[0] = "/dev/ttyS0";
    process::FossilSettings devices;
    devices.devices[1] = "/nonexistent/ttyS9";
    struct Row {
        const process::FossilSettings& settings;
        std::uint16_t port;
        std::string detail;
    };
    const std::vector<Row> rows{
        {absent, 0, "TALLYROW_FOSSIL=absent"},
        {absent, 5, "TALLYROW_FOSSIL=absent"},
        {devices, 1, "TALLYROW_FOSSIL_PORT1=/nonexistent/ttyS9 does not open as a serial device"},
        {devices, 0, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.detail);
        EXPECT_EQ(backend::HostLines(row.settings).failureDetail(row.port), row.detail);
    }
}

TEST(HostLines, SetLineProgramsTheOpenedDevice) {
    // A Linux pseudo-terminal keeps rate and stop bits but forces 8 bits
    // without parity, so only those two are visible on it.
    PseudoTerminal pty;
    ASSERT_FALSE(pty.slaveName().empty());
    process::FossilSettings fossil;
    fossil.devices[1] = pty.slaveName();
    testkit::FreshMachine machine;
    configureLines(machine, fossil);
    call(machine, 0x00E7, 1);  // before the initialise: no device open yet, nothing programmed
    termios before = pty.settings();
    EXPECT_NE(cfgetospeed(&before), B9600);
    ASSERT_EQ(call(machine, 0x0400, 1).ax, 0x1954);
    EXPECT_EQ(call(machine, 0x00A7, 1).ax, 0x6008) << "line and modem status";
    termios tio = pty.settings();
    EXPECT_EQ(cfgetospeed(&tio), B2400);
    EXPECT_TRUE((tio.c_cflag & CSTOPB) != 0);
    call(machine, 0x00E3, 1);
    tio = pty.settings();
    EXPECT_EQ(cfgetospeed(&tio), B9600);
    EXPECT_FALSE((tio.c_cflag & CSTOPB) != 0);
}

TEST(TraceFile, LinesGoToTheFileAcrossAReset) {
    testkit::TempDir dir;
    const std::string path = (dir.path() / "trace").string();
    dir.write("trace", "earlier run\n");
    testkit::FreshMachine machine;
    machine->configure(nullptr, std::make_unique<backend::TraceFile>(path));
    machine->disableInterrupts();
    machine.reset();  // closes the file; the next line opens it again
    machine->outPort(0x21, 0xA8);
    EXPECT_EQ(testkit::readFile(dir.path() / "trace"), "earlier run\ncli\nout 0021 A8\n") << "appended, byte for byte";
}

}  // namespace
