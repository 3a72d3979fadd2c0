// The FOSSIL substitute on interrupt 14h: presence, absence, a line behind a
// FOSSIL port, and the line byte decoded and programmed on it. The lines are
// the test's own, in memory.
#include <gtest/gtest.h>

#include <memory>

#include "machine/int14.h"
#include "support/emulated_machine.h"
#include "support/fake_backends.h"

namespace {

using Lines = std::vector<std::string>;

using testkit::LineEvents;
using testkit::RecordingLines;

machine::Registers call(testkit::FreshMachine& fresh, std::uint16_t ax, std::uint16_t dx) {
    machine::Registers r;
    r.ax = ax;
    r.dx = dx;
    fresh->interrupt14(r);
    return r;
}

TEST(Int14, InitialiseAnswers1954UnlessAbsent) {
    testkit::FreshMachine machine;
    {
        const auto r = call(machine, 0x0400, 0x0000);
        EXPECT_EQ(r.ax, 0x1954);
        EXPECT_EQ(r.bx, 0x0505);
        EXPECT_EQ(call(machine, 0x0400, 0xFFFF).ax, 0x1954) << "a port without a host device is served as well";
    }
    {
        machine->fossil.configure(std::make_unique<RecordingLines>(/*loaded=*/false, std::set<std::uint16_t>{0}));
        EXPECT_EQ(call(machine, 0x0400, 0x0001).ax, 0x0400) << "nobody answers: registers come back unchanged";
    }
    EXPECT_EQ(machine.newTrace(), (Lines{"int14 AX=0400 DX=0000 -> AX=1954", "int14 AX=0400 DX=FFFF -> AX=1954",
                                         "int14 AX=0400 DX=0001 -> AX=0400"}));
}

TEST(Int14, LineMustOpenForThePortToAnswer) {
    testkit::FreshMachine machine;
    auto lines = std::make_unique<RecordingLines>(true, std::set<std::uint16_t>{0, 1}, std::set<std::uint16_t>{1});
    const auto events = lines->events();
    machine->fossil.configure(std::move(lines));
    EXPECT_EQ(call(machine, 0x0400, 0).ax, 0x1954);
    EXPECT_EQ(call(machine, 0x0400, 0).ax, 0x1954) << "a second initialise keeps the opened line";
    EXPECT_NE(call(machine, 0x0400, 1).ax, 0x1954);
    EXPECT_EQ(call(machine, 0x0400, 2).ax, 0x1954) << "no line behind the port: served by the substitute";
    EXPECT_EQ(*events, (LineEvents{"open 0", "open 1"}));
    EXPECT_EQ(machine->fossil.failureDetail(1), "no answer on 1") << "the backend says why";
}

TEST(Int14, LineByteDecodesInTheFossilLayout) {
    struct Row {
        std::uint8_t lineByte;
        host::LineSettings line;
    };
    const std::vector<Row> rows{
        {0xA3, {2400, 8, 'N', 1}}, {0xE3, {9600, 8, 'N', 1}}, {0xFA, {9600, 7, 'E', 1}},
        {0x9E, {1200, 7, 'E', 2}}, {0x4B, {300, 8, 'O', 1}},  {0x03, {19200, 8, 'N', 1}},
        {0x30, {38400, 5, 'N', 1}},  // parity bits 10 mean none
        {0x65, {600, 6, 'N', 2}},  {0xC3, {4800, 8, 'N', 1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "line byte " << std::hex << int{row.lineByte});
        EXPECT_EQ(machine::fossilLineSettings(row.lineByte), row.line);
    }
}

TEST(Int14, SetLineProgramsTheOpenedLineUntilItCloses) {
    testkit::FreshMachine machine;
    auto lines = std::make_unique<RecordingLines>(true, std::set<std::uint16_t>{1, 2});
    const auto events = lines->events();
    machine->fossil.configure(std::move(lines));
    call(machine, 0x00E7, 1);  // before the initialise: no line open yet, nothing programmed
    ASSERT_EQ(call(machine, 0x0400, 1).ax, 0x1954);
    EXPECT_EQ(call(machine, 0x00A7, 1).ax, 0x6008) << "line and modem status";
    call(machine, 0x00FA, 2);  // port 2 not initialised
    call(machine, 0x0500, 1);  // de-initialise closes the line
    call(machine, 0x00E3, 1);
    ASSERT_EQ(call(machine, 0x0400, 2).ax, 0x1954);
    machine.reset();  // a reset closes it, the backend stays
    ASSERT_EQ(call(machine, 0x0400, 2).ax, 0x1954);
    EXPECT_EQ(*events, (LineEvents{"open 1", "line 1 2400 8N2", "close 1", "open 2", "close 2", "open 2"}));
}

}  // namespace
