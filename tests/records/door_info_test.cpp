// Door information decoding: every field from its offset, texts never read
// past their field whatever the length byte says.
#include <gtest/gtest.h>

#include <string>

#include "records/door_info.h"
#include "support/door_info_builder.h"

namespace {

// The numbers probe sign and width as well as position: -3, -0.5 and -61 need signed reads, and
// 225 would come out as -31 from a signed byte.
TEST(DoorInfoDecode, EveryFieldFromItsOffset) {
    testkit::DoorInfoBuilder b;
    b.userName("SYSOP").userLocation("Springfield").userPassword("pw").conferenceAccess("ABC")
        .screenLines(24).securityLevel(110).uploadFiles(12).downloadFiles(-3).uploadBytes(1234567.5)
        .downloadBytes(-0.5).secondsLeft(-61).stringTableNumber(4).hiddenUser(2).flagF1().flagS(0x80).flagC()
        .statusBarOn().captureOn().flagF2().highlightUser().graphicsMode("ANS").localMode().doorNodeNumber(225);
    records::DoorInfo d = records::decodeDoorInfo(b.bytes());
    EXPECT_EQ(d.userName, std::string_view("SYSOP"));
    EXPECT_EQ(d.userLocation, std::string_view("Springfield"));
    EXPECT_EQ(d.userPassword, std::string_view("pw"));
    EXPECT_EQ(d.conferenceAccess, std::string_view("ABC"));
    EXPECT_EQ(d.screenLines, 24);
    EXPECT_EQ(d.securityLevel, 110);
    EXPECT_EQ(d.uploadFiles, 12);
    EXPECT_EQ(d.downloadFiles, -3);
    // Exact comparison works because 1234567.5 and -0.5 both have exact binary forms, so no
    // rounding can creep in between builder and decoder.
    EXPECT_EQ(d.uploadBytes, 1234567.5);
    EXPECT_EQ(d.downloadBytes, -0.5);
    EXPECT_EQ(d.secondsLeft, -61);
    EXPECT_EQ(d.stringTableNumber, 4);
    EXPECT_TRUE(d.hiddenUser);
    EXPECT_TRUE(d.flagF1);
    EXPECT_TRUE(d.flagS) << "any nonzero byte is true";
    EXPECT_TRUE(d.flagC);
    EXPECT_TRUE(d.statusBarOn);
    EXPECT_TRUE(d.captureOn);
    EXPECT_TRUE(d.flagF2);
    EXPECT_TRUE(d.highlightUser);
    EXPECT_EQ(d.graphicsMode, std::string_view("ANS"));
    EXPECT_TRUE(d.localMode);
    EXPECT_EQ(d.doorNodeNumber, 225);
}

TEST(DoorInfoDecode, LengthBytesAboveCapacityStopAtTheNextField) {
    testkit::DoorInfoBuilder b;
    // Fill the whole record with 'G', then put hostile length bytes in place.
    for (std::size_t i = 0; i < 1453; ++i) b.byteAt(i, 'G');
    // These calls must follow the fill, or the filler would overwrite them. Each text has its own
    // letter, so a read that runs on shows a foreign letter or a 'G' at its end.
    b.userName(std::string(30, 'N'), 255)
        .userLocation(std::string(92, 'L'), 255)
        .userPassword(std::string(77, 'P'), 200)
        .conferenceAccess(std::string(7, 'C'), 9)
        .graphicsMode("ANS", 4);
    records::DoorInfo d = records::decodeDoorInfo(b.bytes());
    EXPECT_EQ(d.userName.str(), std::string(30, 'N'));
    EXPECT_EQ(d.userLocation.str(), std::string(92, 'L'));
    EXPECT_EQ(d.userPassword.str(), std::string(77, 'P'));
    EXPECT_EQ(d.conferenceAccess.str(), std::string(7, 'C'));
    // Length byte 4 over three characters: a fourth one taken from the record would be the filler
    // 'G'.
    EXPECT_EQ(d.graphicsMode.str(), "ANS");
}

// The record is refused as a whole when one byte is missing. The name at its start is still
// complete in the span, yet it must not come through, so callers never see a half-filled result.
TEST(DoorInfoDecode, ShortSpanGivesAllZeros) {
    testkit::DoorInfoBuilder b;
    b.userName("SYSOP").statusBarOn();
    auto bytes = b.bytes();
    // One byte less than the builder's record is the closest a span can come to full size and
    // still be too short.
    bytes.pop_back();
    records::DoorInfo d = records::decodeDoorInfo(bytes);
    EXPECT_TRUE(d.userName.empty());
    EXPECT_FALSE(d.statusBarOn);
}

}  // namespace
