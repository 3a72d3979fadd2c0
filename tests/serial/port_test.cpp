// The port lifecycle in-process: which driver the configuration selects,
// what is called at start and at shutdown, and the exit hook.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "process/heap.h"
#include "process/runtime.h"
#include "serial/port.h"
#include "serial/uart.h"
#include "support/bbs_config_builder.h"
#include "support/emulated_machine.h"

namespace {

using Lines = std::vector<std::string>;

using testkit::serialConfig;

class PortLifecycle : public ::testing::Test {
protected:
    // A test that ends with the UART open leaves an exit hook registered. A destructor's body runs
    // before the members are destroyed, so the hook still finds uart_ and machine_ alive.
    ~PortLifecycle() override { process::runExitHooks(); }
    serial::UartState& uartState() { return uart_; }
    testkit::FreshMachine machine_;
    // Bound to machine_, so it has to stay declared after it: members are initialised in order of
    // declaration.
    machine::Machine& pc = machine_.pc();
    serial::UartState uart_;
};

TEST_F(PortLifecycle, NoPortOrNoDriverCallsNothing) {
    // Rate 0 means no port for drivers 1, 2 and 3 alike. Drivers 3 and 0 do nothing even with a
    // real rate.
    const std::vector<records::BbsConfig> rows{serialConfig(1, 0), serialConfig(2, 0), serialConfig(3, 0),
                                               serialConfig(3, 2400), serialConfig(0, 9600)};
    for (const records::BbsConfig& config : rows) {
        SCOPED_TRACE(testing::Message() << "driver " << int{config.comDriver} << " rate " << config.comBaudRate);
        serial::portStart(pc, uart_, config);
        serial::portClose(pc, uart_, config);
        EXPECT_TRUE(machine_.newTrace().empty());
        EXPECT_FALSE(uartState().isOpen);
    }
}

TEST_F(PortLifecycle, FossilIsCheckedAndSetUpAndLeftInitialised) {
    const records::BbsConfig config = serialConfig(1, 2400);
    serial::portStart(pc, uart_, config);
    EXPECT_EQ(machine_.newTrace(), (Lines{"int14 AX=0400 DX=0000 -> AX=1954", "int14 AX=00A3 DX=0000 -> AX=6008"}));
    // Closing is silent for the FOSSIL: no interrupt call undoes the check or the line setting.
    serial::portClose(pc, uart_, config);
    EXPECT_TRUE(machine_.newTrace().empty());
}

TEST_F(PortLifecycle, RatesGivenToTheDrivers) {
    // 16 bits reach the drivers. A rate whose low 16 bits are 0 opens no
    // UART and sets no FOSSIL line; any other rate above 65535 is given as
    // 65535 (UART divisor 1), so that 115200 is not run at 57600.
    struct Row {
        std::int32_t rate;
        int divisor;  // 0: not opened
        const char* fossilSetLine;  // nullptr: no set-line call
    };
    // The last row tells capping from cutting off: 65536 + 9600 = 75136 is given as 65535, divisor
    // 1, whereas its low 16 bits alone would be 9600 with divisor 12.
    const std::vector<Row> rows{
        {300, 384, "int14 AX=0043 DX=0000 -> AX=6008"},    {9600, 12, "int14 AX=00E3 DX=0000 -> AX=6008"},
        {38400, 3, "int14 AX=0003 DX=0000 -> AX=6008"},    {57600, 2, "int14 AX=0003 DX=0000 -> AX=6008"},
        {65535, 1, "int14 AX=0003 DX=0000 -> AX=6008"},    {65536, 0, nullptr},
        {115200, 1, "int14 AX=0003 DX=0000 -> AX=6008"},   {131072, 0, nullptr},
        {65536 + 9600, 1, "int14 AX=0003 DX=0000 -> AX=6008"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.rate);
        // Machine and driver state are both renewed, so one rate's divisor or open flag cannot
        // pass for the next one's.
        machine_.reset();
        serial::uartResetState(uart_);
        serial::portStart(pc, uart_, serialConfig(2, row.rate));
        EXPECT_EQ(uartState().isOpen, row.divisor != 0);
        if (row.divisor != 0) {
            EXPECT_EQ(pc.uartAt(0x3F8)->divisor(), row.divisor);
        }
        serial::portClose(pc, uart_, serialConfig(2, row.rate));
        // Throws away the UART's lines, so the trace read below holds the FOSSIL calls alone.
        machine_.newTrace();

        serial::portStart(pc, uart_, serialConfig(1, row.rate));
        // The presence check is expected for all rates in the table, even 65536 and 131072, where
        // no line is set.
        Lines expected{"int14 AX=0400 DX=0000 -> AX=1954"};
        if (row.fossilSetLine != nullptr) expected.emplace_back(row.fossilSetLine);
        EXPECT_EQ(machine_.newTrace(), expected);
    }
}

TEST_F(PortLifecycle, OverrideTextsAreNumbers) {
    struct Row {
        const char* name;
        const char* baseText;
        const char* vectorText;
        std::uint16_t base, vector;
    };
    // "13" is decimal and so 0Dh, "1000" is 3E8h. A text that is no number reads as 0, and that 0
    // is used as it stands: with IRQ 5 given, port 1 does not fall back to its usual base 3F8h.
    const std::vector<Row> rows{
        {"hexadecimal base, decimal vector", "$2E8", "13", 0x2E8, 0x0D},
        {"decimal base, hexadecimal vector", "1000", "$0D", 0x3E8, 0x0D},
        {"hexadecimal without the dollar is no number", "2E8", "$0D", 0x000, 0x0D},
        {"empty texts", "", "", 0x000, 0x00},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        machine_.reset();
        serial::uartResetState(uart_);
        // The texts as a configuration file holds them, decoded on loading.
        const records::BbsConfig config = records::decodeBbsConfig(testkit::BbsConfigBuilder()
                                                                        .comDriver(2)
                                                                        .comBaudRate(2400)
                                                                        .comPort(1)
                                                                        .comParity('N')
                                                                        .comDataBits(8)
                                                                        .comStopBits(1)
                                                                        .comIrq(5)
                                                                        .comBaseAddress(row.baseText)
                                                                        .comVector(row.vectorText)
                                                                        .bytes());
        serial::portStart(pc, uart_, config);
        const serial::UartState& s = uartState();
        EXPECT_TRUE(s.isOpen);
        EXPECT_EQ(s.baseAddress, row.base);
        EXPECT_EQ(s.irq, 5);
        EXPECT_EQ(s.vector, row.vector);
        // IRQ 5 is unmasked by clearing bit 5: B8h & ~20h = 98h. Closing sets the bit again, which
        // restores B8h.
        EXPECT_EQ(pc.inPort(0x21), 0x98);
        serial::portClose(pc, uart_, config);
        EXPECT_EQ(pc.inPort(0x21), 0xB8);
    }
}

// portClose is not called here; the hook registered by portStart has to do the whole closing by
// itself.
TEST_F(PortLifecycle, AnOpenUartIsClosedByTheExitHooks) {
    serial::portStart(pc, uart_, serialConfig(2, 2400, 1));
    machine_.newTrace();
    process::runExitHooks();  // what a run-time stop or a signal does
    EXPECT_FALSE(uartState().isOpen);
    EXPECT_EQ(machine_.newTrace(), (Lines{"cli", "out 03F9 00", "out 03FB 00", "out 0021 B8", "sti", "setvect 0C"}));
    // The trace shows that a vector was written; this shows that it is the one from before the
    // port was opened.
    EXPECT_EQ(pc.getVector(0x0C), machine::defaultVector(0x0C));
}

}  // namespace
