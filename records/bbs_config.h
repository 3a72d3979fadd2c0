// The node's BBS configuration record: the first 10000 bytes of CONFIG.<node>.
// Only the fields this system uses are kept; bytes between them belong to the
// BBS and are never read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "records/counted_string.h"
#include "records/field.h"

namespace records {

struct BbsConfig {
    static constexpr std::size_t recordSize = 10000;

    // The string table path has room for 60 characters before the data path;
    // the two open-ended paths take the length byte at face value, so a long
    // capture path runs over the serial fields after it, as it would for the
    // BBS that wrote it.
    CountedString<60> stringTablePath;
    CountedString<255> dataPath;
    CountedString<255> capturePath;
    std::uint8_t comIrq = 0;
    CountedString<3> comVector;       // the number as text, decimal or "$" hex
    CountedString<5> comBaseAddress;  // the number as text, decimal or "$" hex
    std::uint8_t comDriver = 0;
    std::uint8_t comPort = 0;
    std::int32_t comBaudRate = 0;
    char comParity = 0;
    std::uint8_t comDataBits = 0;
    std::uint8_t comStopBits = 0;
    CountedString<15> systemPassword1;
    CountedString<15> systemPassword2;
    CountedString<15> newUserPassword;
    CountedString<15> vipPassword;
    bool useSxDoor = false;
    std::uint8_t statusForeground = 0;
    std::uint8_t statusBackground = 0;
    std::uint8_t statusHighlight = 0;
    bool use25Lines = false;
    bool tallScreenOption = false;

    // Decoded from the two texts above when the record is loaded (low 16
    // bits of the number, 0 for a text that is not one); not record fields.
    std::uint16_t comVectorNumber = 0;
    std::uint16_t comBaseAddressNumber = 0;

    template <class Self, class Visit>
    static constexpr void visitFields(Self& c, Visit&& field) {
        field(FieldRow{"stringTablePath", 113}, c.stringTablePath);
        field(FieldRow{.name = "dataPath", .offset = 174, .openEnded = true}, c.dataPath);
        field(FieldRow{.name = "capturePath", .offset = 723, .openEnded = true}, c.capturePath);
        field(FieldRow{"comIrq", 845}, c.comIrq);
        field(FieldRow{"comVector", 846}, c.comVector);
        field(FieldRow{"comBaseAddress", 850}, c.comBaseAddress);
        field(FieldRow{"comDriver", 856}, c.comDriver);
        field(FieldRow{"comPort", 857}, c.comPort);
        field(FieldRow{"comBaudRate", 858}, c.comBaudRate);
        field(FieldRow{"comParity", 862}, c.comParity);
        field(FieldRow{"comDataBits", 863}, c.comDataBits);
        field(FieldRow{"comStopBits", 864}, c.comStopBits);
        field(FieldRow{"systemPassword1", 1458, secret}, c.systemPassword1);
        field(FieldRow{"systemPassword2", 1474, secret}, c.systemPassword2);
        field(FieldRow{"newUserPassword", 1490, secret}, c.newUserPassword);
        field(FieldRow{"vipPassword", 1506, secret}, c.vipPassword);
        field(FieldRow{"useSxDoor", 1538}, c.useSxDoor);
        field(FieldRow{"statusForeground", 1546}, c.statusForeground);
        field(FieldRow{"statusBackground", 1547}, c.statusBackground);
        field(FieldRow{"statusHighlight", 1548}, c.statusHighlight);
        field(FieldRow{"use25Lines", 5317}, c.use25Lines);
        field(FieldRow{"tallScreenOption", 5321}, c.tallScreenOption);
    }
};

// Decodes the fields from a whole record (recordSize bytes), and the port's
// vector and base address from their texts; a shorter span gives an all-zero
// record.
BbsConfig decodeBbsConfig(std::span<const std::uint8_t> record);

// The node's configuration file: "CONFIG." and the node as the text gives it
// ("CONFIG.3"; "CONFIG.03" for a command line that says 03).
std::string configFileName(std::string_view nodeText);
// Its DOS path: `home` as it stands, a backslash and the file name, so a
// home ending in a backslash gives two ("C:\TOLVEN\\CONFIG.3").
std::string configFilePath(std::string_view home, std::string_view nodeText);

}  // namespace records
