// The drop file a board writes before it starts the door: DOOR32.SYS,
// DOOR.SYS, DORINFOn.DEF or CHAIN.TXT, known by its name and, under any other
// name, by its content. Read only: the door never opens it for writing.
//
// Each board's Linux writer has its quirks, taken as they come:
//   DOOR32.SYS  line 1 comm type (0 local, 1 serial, 2 telnet), line 2 the
//               handle. ENiGMA 1/2 always writes 2 and -1; WWIV writes 0 and
//               its own handle (0), and line 9 in seconds where the format
//               says minutes (told by its line 4, "WWIV ..."); Synchronet
//               writes 0/-1 for standard I/O and 2/descriptor for a socket;
//               Mystic writes 2 and the socket it leaves open.
//   DOOR.SYS    line 1 "COMn:" (WWIV drops the colon), 10 the caller's name,
//               18/19 time left in seconds/minutes, 20 GR (ANSI), NG or 7E
//               (both plain), 21 page length, 26 user number, 36 alias.
//   DORINFOn.DEF  7/8 first and last name, 10 emulation (0 ASCII, 1 ANSI),
//               12 minutes left; the node is the name's n (1-9, 0 for 10,
//               A-Z from 11).
//   CHAIN.TXT   1 user number, 2 handle, 3 real name, 10 screen lines, 14
//               ANSI (1/0), 16 seconds left ("3600.00" in WWIV's own file).
// Line ends may be CR LF or LF alone (native doors get LF from WWIV and
// Synchronet), and a DOS end-of-file mark ends the text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/host.h"
#include "live/session.h"

namespace live {

enum class DropKind : std::uint8_t { door32, doorSys, dorInfo, chain };

// "DOOR32.SYS", "DOOR.SYS", "DORINFOn.DEF", "CHAIN.TXT".
std::string_view dropKindName(DropKind kind);

struct DropFile {
    DropKind kind = DropKind::door32;
    std::string path;  // the host path read
    Caller caller;
    bool pageLengthGiven = false;  // the file says the caller's page length
    // DOOR32.SYS's line: 0 local (standard I/O), 1 serial, 2 telnet; the
    // other formats are always standard I/O.
    int commType = 0;
    long long commHandle = -1;
};

// The file's kind by its name (letter case aside), if the name is one.
std::optional<DropKind> kindByName(std::string_view fileName);

// Parses the bytes of a drop file named `fileName` (its last path part;
// its kind by name first, else by content). On failure gives nothing and
// `error` says what is wrong and where ("line 9 (time left) is not a
// number: \"x\"").
std::optional<DropFile> parseDropFile(std::string_view fileName, std::string_view bytes, std::string& error);

// Reads the drop file at `hostPath`, or the one in the directory
// `hostPath` (DOOR32.SYS first, then DOOR.SYS, DORINFOn.DEF, CHAIN.TXT,
// letter case aside), through the file services. `missing` tells that no
// drop file was there (as against one that does not parse).
std::optional<DropFile> readDropFile(host::Host& host, const std::string& hostPath, std::string& error, bool& missing);

// The most bytes a drop file may have; a longer file is not one.
inline constexpr std::size_t dropFileLimit = 64 * 1024;

}  // namespace live
