// The command line of tallyrow-top.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "boards/board_users.h"
#include "lists/counters.h"
#include "lists/top_output.h"

namespace lists {

struct TopOptions {
    Key key = Key::upBytes;
    std::size_t top = 11;
    std::string excludeFile;  // "" for none
    bool hideZero = false;
    bool json = false;
    std::string historyFile;  // "" for none
    bool record = false;
    Period period;            // lifetime unless --period
    std::int64_t keepWeeks = 0;  // --keep-weeks: 0 keeps every snapshot
    // The board whose user base is ranked: --board (else TALLYROW_BOARD,
    // else tolven) and, for every board but tolven, the host path of its
    // user base: --users (else TALLYROW_USERS).
    boards::Kind board = boards::Kind::tolven;
    bool boardGiven = false;  // --board on the command line
    std::string usersFile;    // "" for tolven
    bool hideSysop = false;   // --hide-sysop: the board's sysop accounts left out
    bool hideGuests = false;  // --hide-guests: the board's guest accounts left out
    std::string node;
    std::string out;          // "-" for standard output
    bool help = false;
    bool version = false;
};

// "week", "month" or "<N>d" with N from 1 to 9999.
std::optional<Period> periodNamed(const std::string& text);

// The options, or the reason the command line is wrong in `error`.
std::optional<TopOptions> parseOptions(const std::vector<std::string>& arguments, std::string& error);

// The board and its user base completed from the settings where the command
// line names none (TALLYROW_BOARD, TALLYROW_USERS; the command line wins)
// and checked: tolven takes no user base path, every other board needs one.
// False, with the reason in `error`, for a wrong pair.
bool settleBoard(TopOptions& options, const std::string& boardSetting, const std::string& usersSetting,
                 std::string& error);

}  // namespace lists
