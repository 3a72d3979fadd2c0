// tallyrow-door's command line and its configuration file.
//
// The file (default /etc/tallyrow/door.conf, else --config FILE or
// TALLYROW_DOOR_CONFIG) holds the same settings one a line, without the
// leading dashes: "list NAME=ARGS", "idle SECONDS", "node N", "utf-8",
// "header FILE", "footer FILE", "row TEMPLATE"; blank lines and lines
// starting with '#' or ';' are skipped. The command line wins: its --list
// lines replace the file's, its --idle, --node, --header, --footer and --row
// stand over the file's.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/host.h"
#include "lists/row_template.h"
#include "live/session.h"

namespace live {

inline constexpr const char* defaultConfigFile = "/etc/tallyrow/door.conf";
inline constexpr int defaultIdleSeconds = 300;

struct DoorOptions {
    std::string dropFile;
    std::vector<ListChoice> lists;
    std::string configFile;   // "" when neither the option nor the setting names one
    bool utf8 = false;
    int idleSeconds = defaultIdleSeconds;
    std::string node = "1";   // the TOLVEN node of the lists' CONFIG.<node>
    // The sysop's art around every list (a list's own options take its place).
    std::string headerFile, footerFile;        // "" when none is given
    std::optional<lists::RowTemplate> row;
    bool help = false;
    bool version = false;
};

// The exit statuses (also in the --help text and docs/door.md). The door's
// own are apart from tallyrow-top's, which a list that cannot be made stops
// the door with; 64 means a wrong command line in both.
inline constexpr int exitQuit = 0;         // the caller left with q
inline constexpr int exitUsage = 64;       // wrong command line or configuration file
inline constexpr int exitHungUp = 80;      // end of input or SIGHUP: the caller is gone
inline constexpr int exitTimeUp = 81;      // the caller's time left ran out
inline constexpr int exitIdle = 82;        // no key for the idle timeout
inline constexpr int exitLine = 83;        // the caller's line took nothing for the write timeout, or failed
inline constexpr int exitDropFile = 84;    // the drop file does not parse
inline constexpr int exitNoDropFile = 85;  // no drop file at DROPFILE, or it cannot be read

// "NAME=ARGS" as a list: ARGS split at blanks, as tallyrow-top takes them.
std::optional<ListChoice> parseListSetting(const std::string& text, std::string& error);

// The command line (without the program name); `configSetting` is
// TALLYROW_DOOR_CONFIG. Gives nothing and an error on a wrong line.
std::optional<DoorOptions> parseDoorOptions(const std::vector<std::string>& arguments, const std::string& configSetting,
                                            std::string& error);

// The settings of a configuration file's text into `options`, the command
// line's own staying over them (`listsGiven`, `idleGiven`, `nodeGiven`; the
// art the options already hold).
// False and an error naming the line on a wrong one.
bool applyConfigText(const std::string& text, const std::string& fileName, DoorOptions& options, bool listsGiven,
                     bool idleGiven, bool nodeGiven, std::string& error);

// Reads the configuration file the options name (or the default one, which
// may be missing) into them. False and an error when it cannot be read or
// a line is wrong.
bool readDoorConfig(host::Host& host, DoorOptions& options, const std::vector<std::string>& arguments, std::string& error);

}  // namespace live
