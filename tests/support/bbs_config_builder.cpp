/*
 * Assembles a configuration record in memory for tests. The setters write straight into the record
 * at fixed offsets and return the builder, so calls can be chained in any order; where two write
 * the same byte, the later one wins. The wanted file length is kept apart from the record and
 * applied when bytes() makes its copy, which writeTo() then puts on disk. A builder can therefore
 * be changed and written again.
 */
#include "support/bbs_config_builder.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

#include "records/bytes.h"

namespace testkit {

BbsConfigBuilder::BbsConfigBuilder() : record_(recordSize, 0) {}

// `capacity` leaves out the length byte in front of the text. A field thus takes capacity + 1
// bytes: stringTablePath starts at 113 with 60 characters, and dataPath follows at 113 + 61 = 174.
// Cutting the value here keeps its characters out of the next field, even when lengthByte claims
// more.
BbsConfigBuilder& BbsConfigBuilder::text(std::size_t offset, std::size_t capacity, std::string_view value,
                                         int lengthByte) {
    records::putText(record_, offset, value.substr(0, capacity), lengthByte);
    return *this;
}

BbsConfigBuilder& BbsConfigBuilder::stringTablePath(std::string_view v, int l) { return text(113, 60, v, l); }
BbsConfigBuilder& BbsConfigBuilder::dataPath(std::string_view v, int l) { return text(174, 255, v, l); }
BbsConfigBuilder& BbsConfigBuilder::capturePath(std::string_view v, int l) { return text(723, 255, v, l); }
BbsConfigBuilder& BbsConfigBuilder::comIrq(std::uint8_t v) { return byteAt(845, v); }
BbsConfigBuilder& BbsConfigBuilder::comVector(std::string_view v, int l) { return text(846, 3, v, l); }
BbsConfigBuilder& BbsConfigBuilder::comBaseAddress(std::string_view v, int l) { return text(850, 5, v, l); }
BbsConfigBuilder& BbsConfigBuilder::comDriver(std::uint8_t v) { return byteAt(856, v); }
BbsConfigBuilder& BbsConfigBuilder::comPort(std::uint8_t v) { return byteAt(857, v); }

// Takes the four bytes 858 to 861, just before the parity at 862.
BbsConfigBuilder& BbsConfigBuilder::comBaudRate(std::int32_t v) {
    records::putI32(record_, 858, v);
    return *this;
}

BbsConfigBuilder& BbsConfigBuilder::comParity(char v) { return byteAt(862, static_cast<std::uint8_t>(v)); }
BbsConfigBuilder& BbsConfigBuilder::comDataBits(std::uint8_t v) { return byteAt(863, v); }
BbsConfigBuilder& BbsConfigBuilder::comStopBits(std::uint8_t v) { return byteAt(864, v); }
BbsConfigBuilder& BbsConfigBuilder::systemPassword1(std::string_view v, int l) { return text(1458, 15, v, l); }
BbsConfigBuilder& BbsConfigBuilder::systemPassword2(std::string_view v, int l) { return text(1474, 15, v, l); }
BbsConfigBuilder& BbsConfigBuilder::newUserPassword(std::string_view v, int l) { return text(1490, 15, v, l); }
BbsConfigBuilder& BbsConfigBuilder::vipPassword(std::string_view v, int l) { return text(1506, 15, v, l); }
BbsConfigBuilder& BbsConfigBuilder::useSxDoor(std::uint8_t v) { return byteAt(1538, v); }
BbsConfigBuilder& BbsConfigBuilder::statusForeground(std::uint8_t v) { return byteAt(1546, v); }
BbsConfigBuilder& BbsConfigBuilder::statusBackground(std::uint8_t v) { return byteAt(1547, v); }
BbsConfigBuilder& BbsConfigBuilder::statusHighlight(std::uint8_t v) { return byteAt(1548, v); }
BbsConfigBuilder& BbsConfigBuilder::use25Lines(std::uint8_t v) { return byteAt(5317, v); }
BbsConfigBuilder& BbsConfigBuilder::tallScreenOption(std::uint8_t v) { return byteAt(5321, v); }

BbsConfigBuilder& BbsConfigBuilder::byteAt(std::size_t offset, std::uint8_t value) {
    // at() throws for an offset of 10000 or more, even if fileSize() asks for a longer file; the
    // filler after the record cannot be set.
    record_.at(offset) = value;
    return *this;
}

BbsConfigBuilder& BbsConfigBuilder::fileSize(std::size_t bytes) {
    fileSize_ = bytes;
    return *this;
}

std::vector<std::uint8_t> BbsConfigBuilder::bytes() const {
    std::vector<std::uint8_t> file(record_);
    // Cuts the copy or extends it with filler that is not zero, so it differs from the record's
    // unset bytes.
    file.resize(fileSize_, 0xEE);
    return file;
}

std::filesystem::path BbsConfigBuilder::writeTo(const std::filesystem::path& file) const {
    std::vector<std::uint8_t> data = bytes();
    // A bare file name has no parent directory to create.
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    // The stream also stays in its failed state when the file could not be opened, so this one
    // test covers opening and writing.
    if (!out) throw std::runtime_error("cannot write " + file.string());
    return file;
}

}  // namespace testkit
