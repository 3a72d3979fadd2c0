// The command line of tallyrow-top.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "lists/counters.h"
#include "lists/top_output.h"
#include "text/dialects.h"

namespace lists {

struct TopOptions {
    Key key = Key::upBytes;
    std::size_t top = 11;
    std::string excludeFile;  // "" for none
    bool hideZero = false;
    bool json = false;
    // --codes and --charset: the display file in a board's own codes.
    text::Codes codes = text::Codes::pcboard;
    text::Charset charset = text::Charset::cp437;
    bool codesGiven = false;
    std::string historyFile;  // "" for none
    bool record = false;
    Period period;            // lifetime unless --period
    std::int64_t keepWeeks = 0;  // --keep-weeks: 0 keeps every snapshot
    std::string node;
    std::string out;          // "-" for standard output
    bool help = false;
    bool version = false;
};

// "week", "month" or "<N>d" with N from 1 to 9999.
std::optional<Period> periodNamed(const std::string& text);

// The options, or the reason the command line is wrong in `error`.
std::optional<TopOptions> parseOptions(const std::vector<std::string>& arguments, std::string& error);

}  // namespace lists
