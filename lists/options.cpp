#include "lists/options.h"

#include <string_view>

#include "codec/shown_name.h"

namespace lists {
namespace {

constexpr std::int64_t maxDays = 9999;

// A whole number from 1 to `limit`, digits only.
std::optional<std::int64_t> countIn(std::string_view text, std::int64_t limit) {
    if (text.empty() || text.size() > 4) return std::nullopt;
    std::int64_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    if (n < 1 || n > limit) return std::nullopt;
    return n;
}

}  // namespace

std::optional<Period> periodNamed(const std::string& text) {
    if (text == "week") return Period{"week", 7};
    if (text == "month") return Period{"month", 0, 1};
    if (text.size() >= 2 && text.back() == 'd')
        if (auto days = countIn(std::string_view(text).substr(0, text.size() - 1), maxDays))
            return Period{text, *days};
    return std::nullopt;
}

std::optional<TopOptions> parseOptions(const std::vector<std::string>& arguments, std::string& error) {
    TopOptions o;
    std::vector<std::string> operands;
    bool options = true;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string a = arguments[i];
        if (!options || a == "-" || a.empty() || a[0] != '-') {
            operands.push_back(a);
            continue;
        }
        if (a == "--") {
            options = false;
            continue;
        }
        std::string value;
        bool hasValue = false;
        if (const auto eq = a.find('='); a.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = a.substr(eq + 1);
            a = a.substr(0, eq);
            hasValue = true;
        }
        auto takeValue = [&]() -> bool {
            if (hasValue) return true;
            if (i + 1 >= arguments.size()) {
                error = "option " + codec::shownWord(a) + " needs a value";
                return false;
            }
            value = arguments[++i];
            return true;
        };
        auto noValue = [&]() -> bool {
            if (hasValue) error = "option " + codec::shownWord(a) + " takes no value";
            return !hasValue;
        };
        if (a == "--help" || a == "-h") {
            if (!noValue()) return std::nullopt;
            o.help = true;
        } else if (a == "--version" || a == "-V") {
            if (!noValue()) return std::nullopt;
            o.version = true;
        } else if (a == "--by") {
            if (!takeValue()) return std::nullopt;
            const auto key = keyNamed(value);
            if (!key) {
                error = "--by takes " + keyNameList() + ", not " + codec::shownWord(value);
                return std::nullopt;
            }
            o.key = *key;
        } else if (a == "--top") {
            if (!takeValue()) return std::nullopt;
            const auto n = countIn(value, static_cast<std::int64_t>(maxRows));
            if (!n) {
                error = "--top takes a number from 1 to 99, not " + codec::shownWord(value);
                return std::nullopt;
            }
            o.top = static_cast<std::size_t>(*n);
        } else if (a == "--exclude") {
            if (!takeValue()) return std::nullopt;
            if (value.empty()) {
                error = "--exclude needs a file name";
                return std::nullopt;
            }
            o.excludeFile = value;
        } else if (a == "--board") {
            if (!takeValue()) return std::nullopt;
            const auto kind = boards::kindNamed(value);
            if (!kind) {
                error = "--board takes " + boards::kindNameList() + ", not " + codec::shownWord(value);
                return std::nullopt;
            }
            o.board = *kind;
            o.boardGiven = true;
        } else if (a == "--users") {
            if (!takeValue()) return std::nullopt;
            if (value.empty()) {
                error = "--users needs the path of the board's user base";
                return std::nullopt;
            }
            o.usersFile = value;
        } else if (a == "--hide-sysop") {
            if (!noValue()) return std::nullopt;
            o.hideSysop = true;
        } else if (a == "--hide-guests") {
            if (!noValue()) return std::nullopt;
            o.hideGuests = true;
        } else if (a == "--hide-zero") {
            if (!noValue()) return std::nullopt;
            o.hideZero = true;
        } else if (a == "--json") {
            if (!noValue()) return std::nullopt;
            o.json = true;
        } else if (a == "--history") {
            if (!takeValue()) return std::nullopt;
            if (value.empty()) {
                error = "--history needs a file name";
                return std::nullopt;
            }
            o.historyFile = value;
        } else if (a == "--record") {
            if (!noValue()) return std::nullopt;
            o.record = true;
        } else if (a == "--period") {
            if (!takeValue()) return std::nullopt;
            const auto period = periodNamed(value);
            if (!period) {
                error = "--period takes week, month or a number of days such as 30d (1d to 9999d), not " +
                        codec::shownWord(value);
                return std::nullopt;
            }
            o.period = *period;
        } else if (a == "--keep-weeks") {
            if (!takeValue()) return std::nullopt;
            const auto weeks = countIn(value, maxDays);
            if (!weeks) {
                error = "--keep-weeks takes a number of weeks from 1 to 9999, not " + codec::shownWord(value);
                return std::nullopt;
            }
            o.keepWeeks = *weeks;
        } else {
            error = "unknown option " + codec::shownWord(a);
            return std::nullopt;
        }
    }
    if (o.help || o.version) return o;
    if (operands.size() != 2) {
        error = operands.size() < 2 ? "NODE and OUT expected" : "too many operands";
        return std::nullopt;
    }
    if ((o.record || !o.period.lifetime()) && o.historyFile.empty()) {
        error = std::string(o.record ? "--record" : "--period") + " needs --history FILE";
        return std::nullopt;
    }
    if (o.keepWeeks > 0 && !o.record) {
        error = "--keep-weeks prunes while recording: it needs --record";
        return std::nullopt;
    }
    o.node = operands[0];
    o.out = operands[1];
    return o;
}

bool settleBoard(TopOptions& o, const std::string& boardSetting, const std::string& usersSetting, std::string& error) {
    std::optional<boards::Kind> setting;
    if (!boardSetting.empty()) {
        setting = boards::kindNamed(boardSetting);
        if (!setting) {
            error = "TALLYROW_BOARD takes " + boards::kindNameList() + ", not " + codec::shownWord(boardSetting);
            return false;
        }
    }
    if (!usersSetting.empty() && !setting) {
        error = "TALLYROW_USERS is set without TALLYROW_BOARD, the board whose user base it is";
        return false;
    }
    if (!o.boardGiven && setting) o.board = *setting;
    // The setting's path belongs to the setting's board: a command line
    // naming another board takes none of it.
    const bool usersFromSetting = o.usersFile.empty() && setting && *setting == o.board;
    if (usersFromSetting) o.usersFile = usersSetting;
    const std::string kind(boards::kindName(o.board));
    const std::string usersName = usersFromSetting ? "TALLYROW_USERS" : "--users";
    if (o.board == boards::Kind::tolven && !o.usersFile.empty()) {
        error = usersName + " names another board's user base: tolven reads USERS.DAT from the data path of "
                            "CONFIG.NODE (" + (usersFromSetting ? "TALLYROW_BOARD names the board" : "--board names the board") + ")";
        return false;
    }
    if (o.board != boards::Kind::tolven && o.usersFile.empty()) {
        error = "--board " + kind + " needs --users PATH (or TALLYROW_USERS), the board's user base";
        return false;
    }
    return true;
}

}  // namespace lists
