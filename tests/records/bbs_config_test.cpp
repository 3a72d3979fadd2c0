/*
 * Packs known values into raw configuration records, decodes them and compares the outcome field
 * by field. Each test takes the same path: BbsConfigBuilder collects the values, bytes() yields
 * the record, decodeBbsConfig turns it into a BbsConfig, and the expectations read that struct.
 * The tests share no state, so their order does not matter. Together they cover a filled record,
 * an untouched one, and one whose length bytes claim more text than was written.
 */
#include <gtest/gtest.h>

#include <string>

#include "records/bbs_config.h"
#include "support/bbs_config_builder.h"

namespace {

// The three paths and the four passwords all differ, so two texts read from each other's offsets
// would fail here.
TEST(BbsConfigDecode, EveryFieldFromItsOffset) {
    auto bytes = testkit::BbsConfigBuilder()
                     .stringTablePath("C:\\BBS\\STRS")
                     .dataPath("C:\\BBS\\DATA")
                     .capturePath("C:\\BBS\\CAP")
                     .comIrq(5)
                     .comVector("$0D")
                     .comBaseAddress("$2E8")
                     .comDriver(2)
                     .comPort(4)
                     .comBaudRate(-38400)
                     .comParity('E')
                     .comDataBits(7)
                     .comStopBits(2)
                     .systemPassword1("SYSPW1")
                     .systemPassword2("SYSPW2")
                     .newUserPassword("NEWPW")
                     .vipPassword("VIPPW")
                     .useSxDoor(0x80)
                     .statusForeground(14)
                     .statusBackground(1)
                     .statusHighlight(15)
                     .use25Lines(2)
                     .tallScreenOption(1)
                     .bytes();
    records::BbsConfig c = records::decodeBbsConfig(bytes);
    EXPECT_EQ(c.stringTablePath.view(), "C:\\BBS\\STRS");
    EXPECT_EQ(c.dataPath.view(), "C:\\BBS\\DATA");
    EXPECT_EQ(c.capturePath.view(), "C:\\BBS\\CAP");
    EXPECT_EQ(c.comIrq, 5);
    EXPECT_EQ(c.comVector.view(), "$0D");
    EXPECT_EQ(c.comBaseAddress.view(), "$2E8");
    EXPECT_EQ(c.comDriver, 2);
    EXPECT_EQ(c.comPort, 4);
    // The rate is signed and wider than 16 bits: the low 16 bits of -38400 alone would read as
    // 27136.
    EXPECT_EQ(c.comBaudRate, -38400);
    EXPECT_EQ(c.comParity, 'E');
    EXPECT_EQ(c.comDataBits, 7);
    EXPECT_EQ(c.comStopBits, 2);
    EXPECT_EQ(c.systemPassword1.view(), "SYSPW1");
    EXPECT_EQ(c.systemPassword2.view(), "SYSPW2");
    EXPECT_EQ(c.newUserPassword.view(), "NEWPW");
    EXPECT_EQ(c.vipPassword.view(), "VIPPW");
    // The byte was written as 80h, and use25Lines below as 2, so a flag is true for a nonzero byte
    // and not just for 1.
    EXPECT_TRUE(c.useSxDoor);
    EXPECT_EQ(c.statusForeground, 14);
    EXPECT_EQ(c.statusBackground, 1);
    EXPECT_EQ(c.statusHighlight, 15);
    EXPECT_TRUE(c.use25Lines);
    EXPECT_TRUE(c.tallScreenOption);
}

TEST(BbsConfigDecode, AllZeroRecordIsEmpty) {
    records::BbsConfig c = records::decodeBbsConfig(testkit::BbsConfigBuilder().bytes());
    EXPECT_TRUE(c.dataPath.empty());
    EXPECT_TRUE(c.stringTablePath.empty());
    EXPECT_EQ(c.comBaudRate, 0);
    EXPECT_FALSE(c.use25Lines);
    EXPECT_FALSE(c.useSxDoor);
}

TEST(BbsConfigDecode, HostileLengthBytesStayInsideTheirFields) {
    // Fields of fixed capacity never take characters of the next field; the
    // open-ended paths take the length byte at face value.
    const std::string filler(255, 'P');
    // The second argument sets the length byte apart from the text, which lets a field claim more
    // characters than it was given.
    auto bytes = testkit::BbsConfigBuilder()
                     .stringTablePath(filler, 255)
                     .dataPath(filler, 255)
                     .comVector("$0D", 200)
                     .comBaseAddress("$2E8", 6)
                     .systemPassword1("ABCDEFGHIJKLMNO", 16)
                     .vipPassword("V", 255)
                     .bytes();
    records::BbsConfig c = records::decodeBbsConfig(bytes);
    EXPECT_EQ(c.stringTablePath.view(), std::string(60, 'P'));
    EXPECT_EQ(c.dataPath.view(), filler);
    EXPECT_EQ(c.comVector.view(), "$0D");
    // Length byte 6 is cut to the capacity of 5. The text has four characters, so the fifth is the
    // zero byte behind it; the explicit length keeps that zero in the expected string.
    EXPECT_EQ(c.comBaseAddress.view(), std::string("$2E8\0", 5));
    EXPECT_EQ(c.systemPassword1.view(), "ABCDEFGHIJKLMNO");
    // Just the size is compared, since a single character of this text was chosen here: 255 is cut
    // to 15.
    EXPECT_EQ(c.vipPassword.size(), 15u);
}

}  // namespace
