// The field tables against the test builders, which spell every offset out
// on their own: a field set through its table name must land where the
// builder puts it, and decode back as the builder's value.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "records/bbs_config.h"
#include "records/door_info.h"
#include "records/door_state.h"
#include "records/field.h"
#include "records/field_text.h"
#include "records/node_stats.h"
#include "records/user_record.h"
#include "support/bbs_config_builder.h"
#include "support/door_info_builder.h"
#include "support/node_stats_builder.h"
#include "support/user_record_builder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using testkit::BbsConfigBuilder;
using testkit::DoorInfoBuilder;
using testkit::NodeStatsBuilder;
using testkit::UserRecordBuilder;

// One field checked in both directions, text to record and record to text. The expected bytes are
// a whole record, not just the field, so a write that spills into a neighbour fails too.
struct Row {
    const char* field;
    const char* value;  // as the description writes it
    Bytes expected;     // the builder's record with that value
};

// Sets each row's field in a zeroed record through the table, compares the record with the
// builder's, then reads the builder's record back as text. The last loop turns the question round
// and looks for a row for each table entry, so a field added to a table without a row here fails
// the test.
template <class Layout>
void checkRows(const std::vector<Row>& rows) {
    std::vector<std::string> covered;
    for (const Row& row : rows) {
        // The checks sit in a function shared by several tests, so a failure's line number alone
        // would not tell which field it was about.
        SCOPED_TRACE(row.field);
        const records::Field* field = nullptr;
        // The pointer refers to the entry inside the table itself, not to a copy, so it stays
        // valid after the loop.
        for (const records::Field& f : records::fieldTable<Layout>)
            if (f.name == row.field) field = &f;
        // A fatal check leaves checkRows at once: the remaining rows and the search for uncovered
        // fields are then skipped, and only this failure is reported.
        ASSERT_NE(field, nullptr) << "no such field in the table";
        Bytes record(Layout::recordSize, 0);
        // An empty message means success. A refusal would put its reason into the failure output.
        ASSERT_EQ(records::setFieldFromText(record, *field, row.value), "");
        EXPECT_EQ(record, row.expected);
        // The text is read from the builder's bytes, not from the record just written. Were the
        // same record used, a wrong offset shared by writer and reader would cancel out and go
        // unnoticed.
        EXPECT_EQ(records::fieldText(row.expected, *field), row.value);
        covered.emplace_back(row.field);
    }
    // Every field of the table has its row.
    for (const records::Field& f : records::fieldTable<Layout>)
        EXPECT_NE(std::find(covered.begin(), covered.end(), f.name), covered.end()) << f.name << " has no row";
}

TEST(FieldTable, ConfigurationFieldsLandWhereTheBuilderPutsThem) {
    using B = BbsConfigBuilder;
    // Each row starts from a new B(), so all other fields stay zero. Flag fields appear as their
    // raw byte, 128 or 3, because the text form has to bring back the exact byte and not merely
    // true or false.
    checkRows<records::BbsConfig>({
        {"stringTablePath", "C:\\BBS\\STRS", B().stringTablePath("C:\\BBS\\STRS").bytes()},
        {"dataPath", "C:\\BBS\\DATA", B().dataPath("C:\\BBS\\DATA").bytes()},
        {"capturePath", "D:\\CAP", B().capturePath("D:\\CAP").bytes()},
        {"comIrq", "5", B().comIrq(5).bytes()},
        {"comVector", "$0D", B().comVector("$0D").bytes()},
        {"comBaseAddress", "$2E8", B().comBaseAddress("$2E8").bytes()},
        {"comDriver", "2", B().comDriver(2).bytes()},
        {"comPort", "4", B().comPort(4).bytes()},
        {"comBaudRate", "-38400", B().comBaudRate(-38400).bytes()},
        {"comParity", "E", B().comParity('E').bytes()},
        {"comDataBits", "7", B().comDataBits(7).bytes()},
        {"comStopBits", "2", B().comStopBits(2).bytes()},
        {"systemPassword1", "PW1", B().systemPassword1("PW1").bytes()},
        {"systemPassword2", "PW2", B().systemPassword2("PW2").bytes()},
        {"newUserPassword", "NEW", B().newUserPassword("NEW").bytes()},
        {"vipPassword", "VIP", B().vipPassword("VIP").bytes()},
        {"useSxDoor", "128", B().useSxDoor(0x80).bytes()},
        {"statusForeground", "14", B().statusForeground(14).bytes()},
        {"statusBackground", "1", B().statusBackground(1).bytes()},
        {"statusHighlight", "15", B().statusHighlight(15).bytes()},
        {"use25Lines", "1", B().use25Lines(1).bytes()},
        {"tallScreenOption", "3", B().tallScreenOption(3).bytes()},
    });
}

TEST(FieldTable, DoorInformationFieldsLandWhereTheBuilderPutsThem) {
    using B = DoorInfoBuilder;
    // The text must be the very form that fieldText writes, since it is compared as a string:
    // 1e300 is therefore spelled "1e+300" in the row. The value 184320511.5 needs ten digits, so a
    // conversion that stops at six would fail.
    checkRows<records::DoorInfo>({
        {"userName", "NIGHT OWL", B().userName("NIGHT OWL").bytes()},
        {"userLocation", "Harbour Town", B().userLocation("Harbour Town").bytes()},
        {"userPassword", "HOOT", B().userPassword("HOOT").bytes()},
        {"conferenceAccess", "1-9", B().conferenceAccess("1-9").bytes()},
        {"screenLines", "24", B().screenLines(24).bytes()},
        {"securityLevel", "20", B().securityLevel(20).bytes()},
        {"uploadFiles", "412", B().uploadFiles(412).bytes()},
        {"downloadFiles", "-7", B().downloadFiles(-7).bytes()},
        {"uploadBytes", "184320511.5", B().uploadBytes(184320511.5).bytes()},
        {"downloadBytes", "1e+300", B().downloadBytes(1e300).bytes()},
        {"secondsLeft", "2700", B().secondsLeft(2700).bytes()},
        {"stringTableNumber", "3", B().stringTableNumber(3).bytes()},
        {"hiddenUser", "1", B().hiddenUser().bytes()},
        {"flagF1", "1", B().flagF1().bytes()},
        {"flagS", "2", B().flagS(2).bytes()},
        {"flagC", "1", B().flagC().bytes()},
        {"statusBarOn", "1", B().statusBarOn().bytes()},
        {"captureOn", "1", B().captureOn().bytes()},
        {"flagF2", "1", B().flagF2().bytes()},
        {"highlightUser", "1", B().highlightUser().bytes()},
        {"graphicsMode", "ANS", B().graphicsMode("ANS").bytes()},
        {"localMode", "1", B().localMode().bytes()},
        {"doorNodeNumber", "9", B().doorNodeNumber(9).bytes()},
    });
}

TEST(FieldTable, UserFieldsLandWhereTheBuilderPutsThem) {
    using B = UserRecordBuilder;
    // Several values repeat the number in their field's name, such as 215 for carried215 and C323
    // for carried323, so a mix-up can be read from the failure. 2.35 has no exact binary form: the
    // row passes only if parsing gives the same double as the literal and writing gives the short
    // text again.
    checkRows<records::UserFields>({
        {"userName", "SYSOP", B().name("SYSOP").bytes()},
        {"userLocation", "The Back Room", B().location("The Back Room").bytes()},
        {"carried215", "215", B().carried215(215).bytes()},
        {"calls", "999", B().calls(999).bytes()},
        {"uploadFiles", "227", B().uploadFiles(227).bytes()},
        {"downloadFiles", "231", B().downloadFiles(231).bytes()},
        {"uploadBytes", "2.35", B().uploadBytes(2.35).bytes()},
        {"downloadBytes", "-2.43", B().downloadBytes(-2.43).bytes()},
        {"carried259", "259", B().carried259(259).bytes()},
        {"upBytes", "812400317", B().upBytes(812400317).bytes()},
        {"upFiles", "2210", B().upFiles(2210).bytes()},
        {"carried323", "C323", B().carried323("C323").bytes()},
        {"carried332", "C332", B().carried332("C332").bytes()},
    });
}

TEST(FieldTable, NodeFieldsLandWhereTheBuilderPutsThem) {
    using B = NodeStatsBuilder;
    // The value -1 fills its field with FFh bytes, so a field placed or sized wrongly shows in the
    // record comparison, and an unsigned reading shows in the text.
    checkRows<records::NodeStats>({
        {"weekCalls", "412", B().weekCalls(412).bytes()},
        {"weekUpFiles", "128", B().weekUpFiles(128).bytes()},
        {"weekDnFiles", "1033", B().weekDnFiles(1033).bytes()},
        {"weekUpBytes", "318004112", B().weekUpBytes(318004112).bytes()},
        {"weekDnBytes", "-1", B().weekDnBytes(-1).bytes()},
        {"monthCalls", "1688", B().monthCalls(1688).bytes()},
    });
}

// The tables are checked above by way of text; here the typed decoders read the same builders'
// records, so both ways into a record are held to the same offsets.
TEST(FieldTable, DecodersReadEveryFieldFromTheBuildersRecords) {
    const Bytes user = UserRecordBuilder()
                           .name("SYSOP")
                           .location("HOME")
                           .calls(7)
                           .upBytes(1234567)
                           .upFiles(12)
                           .carried215(215)
                           .uploadFiles(227)
                           .downloadFiles(231)
                           .uploadBytes(2.35)
                           .downloadBytes(2.43)
                           .carried259(259)
                           .carried323("C323")
                           .carried332("C332")
                           .bytes();
    const records::UserRecord view(user);
    EXPECT_EQ(view.userName(), "SYSOP");
    EXPECT_EQ(view.userLocation(), "HOME");
    EXPECT_EQ(view.calls(), 7);
    EXPECT_EQ(view.upBytes(), 1234567);
    EXPECT_EQ(view.upFiles(), 12);
    // The accessors above cover five fields; the remaining ones are reached through the struct
    // that fields() returns.
    const records::UserFields f = view.fields();
    EXPECT_EQ(f.carried215, 215);
    EXPECT_EQ(f.uploadFiles, 227);
    EXPECT_EQ(f.downloadFiles, 231);
    // This comparison allows for a few units in the last place, unlike the exact checks on the
    // integers around it.
    EXPECT_DOUBLE_EQ(f.uploadBytes, 2.35);
    EXPECT_DOUBLE_EQ(f.downloadBytes, 2.43);
    EXPECT_EQ(f.carried259, 259);
    EXPECT_EQ(f.carried323, "C323");
    EXPECT_EQ(f.carried332, "C332");

    const records::NodeStats s = records::decodeNodeStats(
        NodeStatsBuilder().weekCalls(1).weekUpFiles(2).weekDnFiles(3).weekUpBytes(4).weekDnBytes(5).monthCalls(6).bytes());
    // The six values count up in the order of the list, so two swapped fields show up as two
    // swapped numbers.
    EXPECT_EQ(std::vector<std::int32_t>({s.weekCalls, s.weekUpFiles, s.weekDnFiles, s.weekUpBytes, s.weekDnBytes,
                                         s.monthCalls}),
              std::vector<std::int32_t>({1, 2, 3, 4, 5, 6}));
    // Filled with FFh so that anything taken from the short record would be nonzero. A result of 0
    // therefore proves that the decoder left the bytes alone.
    const Bytes shortStats(records::NodeStats::recordSize - 1, 0xFF);
    EXPECT_EQ(records::decodeNodeStats(shortStats).weekCalls, 0) << "a short record decodes to zeros";
}

// The record holds the base address and the vector as text, and the decoder adds a number for
// each. "$2E8" is hexadecimal, 2*256 + 14*16 + 8 = 744, while "1000" without the sign is decimal.
TEST(FieldTable, PortNumbersAreDecodedFromTheirTexts) {
    struct NumberRow {
        const char* base;
        const char* vector;
        std::uint16_t baseNumber, vectorNumber;
    } rows[] = {
        {"$2E8", "13", 0x2E8, 13},
        {"1000", "$0D", 1000, 13},
        {"2E8", "$0d", 0, 13},     // hexadecimal needs its "$"
        {"", "", 0, 0},
        {" -1", "+12", 0xFFFF, 12},  // blanks and a sign go before the digits
        {"$", "x", 0, 0},
    };
    for (const NumberRow& row : rows) {
        SCOPED_TRACE(std::string(row.base) + " / " + row.vector);
        const records::BbsConfig c =
            records::decodeBbsConfig(BbsConfigBuilder().comBaseAddress(row.base).comVector(row.vector).bytes());
        // A text that does not parse as a whole gives 0, not the digits read so far: "2E8" is 0
        // and not 2. A negative number wraps to 16 bits, which makes " -1" FFFFh.
        EXPECT_EQ(c.comBaseAddressNumber, row.baseNumber);
        EXPECT_EQ(c.comVectorNumber, row.vectorNumber);
    }
}

TEST(FieldTable, DoorStateFieldsArePackedInRecordOrder) {
    const auto& table = records::fieldTable<records::DoorState>;
    ASSERT_EQ(table.front().name, "node");
    // Each field has to start exactly where the one before it ends, so a gap or an overlap fails
    // under the name of the later field. The loop begins at 1 because the first field has no
    // predecessor.
    for (std::size_t i = 1; i < table.size(); ++i) EXPECT_EQ(table[i].offset, table[i - 1].end()) << table[i].name;
    EXPECT_EQ(records::fieldNamed<records::DoorState>("eventParam").capacity, 30u);
    EXPECT_EQ(records::fieldNamed<records::DoorState>("kitBytes").width(), 9u);
    // The fields may end before the block does, but they must not reach beyond it.
    EXPECT_LE(table.back().end(), records::DoorState::blockSize);
}

TEST(FieldText, TextsReadBackUnchanged) {
    // A pair that must hold in both directions: characters are the bytes in the record, written is
    // their text form in UTF-8.
    struct TextRow {
        std::string characters;
        std::string written;
    } rows[] = {
        {"C:\\TOLVEN\\DATA", "C:\\TOLVEN\\DATA"},  // backslashes need no quotes
        {"", ""},
        {" LEADING", "\" LEADING\""},
        {"TRAILING ", "\"TRAILING \""},
        {"A|B", "\"A\\x7CB\""},
        {"#HASH", "\"#HASH\""},
        {"[BRACKET", "\"[BRACKET\""},
        {"\"QUOTED\" \\", "\"\\\"QUOTED\\\" \\\\\""},
        {"columns of text", "\"columns of text\""},
        // CP437 characters are written as their UTF-8 form; the controls and
        // FFh (a no-break space) as escapes.
        {std::string("CR\rLF\n\x1A\xDB", 8), "\"CR\\x0DLF\\x0A\\x1A\u2588\""},
        {std::string("\0", 1), "\"\\x00\""},
        {"M\x99WE", "M\u00D6WE"},
        {"\xE1\x9B\xAB\xE0 \xC9\xCD\xBB", "\u00DF\u00A2\u00BD\u03B1 \u2554\u2550\u2557"},
        {"\x7F\xFF", "\"\\x7F\\xFF\""},
        {" \x8E", "\" \u00C4\""},
    };
    for (const TextRow& row : rows) {
        SCOPED_TRACE(row.written);
        // Quotes appear only where the bare text would be ambiguous, such as a blank at either end
        // or a special sign. For instance A|B becomes "A\x7CB", while byte 99h needs no quotes and
        // is written as U+00D6.
        EXPECT_EQ(records::textValue(row.characters), row.written);
        std::string back;
        // Reading the written form has to restore the bytes exactly, embedded zeros included, or
        // saving and loading a description would alter a record.
        ASSERT_TRUE(records::readText(row.written, back));
        EXPECT_EQ(back, row.characters);
    }
    // Four malformed texts: a quote left open, an unknown escape, an escape with one hexadecimal
    // digit instead of two, and a quote that closes before the text ends.
    std::string out;
    for (const char* bad : {"\"OPEN", "\"BAD \\q\"", "\"SHORT \\x4\"", "\"IN\"SIDE\""})
        EXPECT_FALSE(records::readText(bad, out)) << bad;
    // A CP437 byte in an escape reads as itself, as older texts wrote it;
    // the glyphs of the controls read as the control bytes.
    struct ReadRow {
        std::string written;
        std::string characters;
    } read[] = {
        {"\"M\\x99WE\"", "M\x99WE"},
        {"\u263A\u2302", "\x01\x7F"},
        {"\"\u00D6\\x99\u00D6\"", "\x99\x99\x99"},
    };
    // These pairs hold for reading only. Byte 99h is accepted as \x99 but would be written as
    // U+00D6, so a round trip from the written form would not give the same text.
    for (const ReadRow& row : read) {
        SCOPED_TRACE(row.written);
        ASSERT_TRUE(records::readText(row.written, out));
        // The string is reused from row to row, so the check also shows that a read replaces what
        // it held before and does not append to it.
        EXPECT_EQ(out, row.characters);
    }
}

TEST(FieldText, TextsOutsideCodePage437AreRefusedByName) {
    Bytes caller(records::DoorInfo::recordSize, 0);
    // A text field taken from the table, so the refusals are tested through the same call that
    // sets the fields of a record.
    const records::Field& name = records::fieldNamed<records::DoorInfo>("userName");
    struct RefusedRow {
        const char* value;
        std::string message;
    } rows[] = {
        {"M\u00E3WE", "the character \u00E3 (U+00E3) is not in code page 437"},
        {"\"\u20AC 5\"", "the character \u20AC (U+20AC) is not in code page 437"},
        {"\U0001F600", "the character \U0001F600 (U+1F600) is not in code page 437"},
        // Raw CP437 bytes are not UTF-8: the message says how to write them.
        {"M\x99WE", "not UTF-8: byte 99h (a CP437 byte is written \\x99 inside quotes)"},
        {"\"\xC3\"", "not UTF-8: byte C3h (a CP437 byte is written \\xC3 inside quotes)"},
    };
    for (const RefusedRow& row : rows) {
        SCOPED_TRACE(row.value);
        // The whole message is compared, so the character, its code point and the advice on
        // escapes all count. Byte 99h cannot begin a UTF-8 sequence, and C3h needs a continuation
        // byte but meets the closing quote.
        EXPECT_EQ(records::setFieldFromText(caller, name, row.value), row.message);
    }
}

TEST(FieldText, ValuesOutsideTheirKindAreRefused) {
    // One zeroed record serves all rows, so the comparison after the loop covers each refusal at
    // once.
    Bytes config(records::BbsConfig::recordSize, 0);
    struct BadRow {
        const char* field;
        const char* value;
        const char* message;
    } rows[] = {
        {"comIrq", "256", "not a number from 0 to 255"},
        {"comBaudRate", "2147483648", "not a number from -2147483648 to 2147483647"},
        {"comBaudRate", "fast", "not a number"},
        {"comParity", "NO", "one character expected"},
        {"comVector", "$0D0", "text longer than 3 characters"},
        {"comVector", "\"$0D", "a quoted text ends in"},
    };
    for (const BadRow& row : rows) {
        SCOPED_TRACE(row.value);
        const std::string message =
            records::setFieldFromText(config, records::fieldNamed<records::BbsConfig>(row.field), row.value);
        // The rows hold just the telling part of a message. The limits are tested one step
        // outside: 256 for a byte, 2147483648 for a signed 32-bit number, and four characters
        // where three fit.
        EXPECT_NE(message.find(row.message), std::string::npos) << message;
    }
    EXPECT_EQ(config, Bytes(records::BbsConfig::recordSize, 0)) << "a refused value changes nothing";
}

}  // namespace
