#include "boards/enigma_users.h"

#include <limits>

#include "files/read_only_file.h"
#include "history/read_only_database.h"

namespace boards::enigma {
namespace {

// Every user with the properties read, in id order: one walk of the users'
// table and the properties' index on (user_id, prop_name).
constexpr const char* usersSql =
    "SELECT u.id, u.user_name, p.prop_name, p.prop_value FROM user AS u "
    "LEFT JOIN user_property AS p ON p.user_id = u.id AND p.prop_name IN "
    "('account_status', 'location', 'login_count', 'ul_total_count', 'ul_total_bytes', 'dl_total_count', "
    "'dl_total_bytes') ORDER BY u.id";
constexpr const char* sysopsSql = "SELECT user_id FROM user_group_member WHERE group_name = ?1 ORDER BY user_id";

// How long a lock held by the board is waited for.
constexpr int waitMilliseconds = 5000;

constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();

bool isDigit(char ch) { return ch >= '0' && ch <= '9'; }

}  // namespace

bool Properties::take(std::string_view name, std::string_view value) {
    std::optional<std::string>* slot = name == property::accountStatus   ? &accountStatus
                                       : name == property::location      ? &location
                                       : name == property::loginCount    ? &loginCount
                                       : name == property::uploadCount   ? &uploadCount
                                       : name == property::uploadBytes   ? &uploadBytes
                                       : name == property::downloadCount ? &downloadCount
                                       : name == property::downloadBytes ? &downloadBytes
                                                                         : nullptr;
    if (slot == nullptr) return false;
    *slot = std::string(value);
    return true;
}

std::optional<std::int64_t> decodeCount(std::string_view text) {
    std::size_t at = 0;
    std::string digits;  // the significant digits, integer part then fraction
    std::int64_t fraction = 0;
    while (at < text.size() && isDigit(text[at])) digits += text[at++];
    const bool integerPart = !digits.empty();
    if (at < text.size() && text[at] == '.') {
        ++at;
        while (at < text.size() && isDigit(text[at])) {
            digits += text[at++];
            ++fraction;
        }
    }
    if (!integerPart && fraction == 0) return std::nullopt;
    std::int64_t exponent = 0;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        bool negative = false;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
        if (at >= text.size() || !isDigit(text[at])) return std::nullopt;
        while (at < text.size() && isDigit(text[at])) {
            if (exponent < 100000) exponent = exponent * 10 + (text[at] - '0');
            ++at;
        }
        if (negative) exponent = -exponent;
    }
    if (at != text.size() || digits.size() > 100000) return std::nullopt;
    // The number is digits x 10^scale: whole when the digits a negative
    // scale cuts off are zeros.
    std::int64_t scale = exponent - fraction;
    while (scale < 0 && !digits.empty()) {
        if (digits.back() != '0') return std::nullopt;
        digits.pop_back();
        ++scale;
    }
    std::int64_t value = 0;
    for (char ch : digits) {
        const int digit = ch - '0';
        if (value > (most - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    for (; scale > 0 && value != 0; --scale) {
        if (value > most / 10) return std::nullopt;
        value *= 10;
    }
    return value;
}

Record decodeUser(std::int64_t id, std::string_view name, const Properties& properties, bool inSysopGroup) {
    Record record;
    if (name.empty()) return record;
    User& user = record.user;
    user.number = id;
    user.name = std::string(name);
    user.location = properties.location.value_or(std::string());
    user.charset = Charset::utf8;
    struct Counter {
        const std::optional<std::string>& text;
        std::int64_t& into;
        std::string_view name;
    };
    const Counter counters[] = {
        {properties.uploadBytes, user.upBytes, property::uploadBytes},
        {properties.uploadCount, user.upFiles, property::uploadCount},
        {properties.loginCount, user.calls, property::loginCount},
        {properties.downloadCount, user.downFiles, property::downloadCount},
        {properties.downloadBytes, user.downBytes, property::downloadBytes},
    };
    for (const Counter& counter : counters) {
        if (!counter.text) continue;  // a counter the board has not begun: 0
        const std::optional<std::int64_t> value = decodeCount(*counter.text);
        if (!value) {
            record.kind = Record::Kind::damaged;
            record.damage = "user " + std::to_string(id) + ": " + std::string(counter.name) + " is no count";
            return record;
        }
        counter.into = *value;
    }
    // As the board's log-on allows: active alone is in use; any other
    // status, or none, keeps the account but not in use.
    const std::optional<std::int64_t> status =
        properties.accountStatus ? decodeCount(*properties.accountStatus) : std::nullopt;
    user.inactive = status != statusActive;
    user.sysop = id == rootUserId || inSysopGroup;
    user.guest = false;
    record.kind = Record::Kind::user;
    return record;
}

ReadFailure readUsers(history::ReadOnlyDatabase& database, const UserSink& each, ReadNotes& notes) {
    ReadFailure failure;
    history::DatabaseQuery users;
    if (std::string why = database.prepare(usersSql, users); !why.empty()) {
        failure.damage = why;
        return failure;
    }
    // The sysops' group walked beside the users, both in id order. A base
    // without the groups' table has none.
    history::DatabaseQuery sysops;
    bool moreSysops = database.prepare(sysopsSql, sysops).empty();
    if (moreSysops) sysops.bindText(1, sysopGroup);
    std::int64_t nextSysop = 0;
    auto advanceSysops = [&](std::int64_t id) {
        while (moreSysops && nextSysop < id) {
            const history::DatabaseQuery::Step step = sysops.step();
            if (step != history::DatabaseQuery::Step::row) {
                moreSysops = false;
                break;
            }
            nextSysop = sysops.integer(0);
        }
        return moreSysops && nextSysop == id;
    };

    bool haveUser = false, damagedRow = false;
    std::int64_t id = 0, lastPassed = std::numeric_limits<std::int64_t>::min();
    std::string name;
    Properties properties;
    auto finish = [&]() {
        if (!haveUser) return;
        haveUser = false;
        // Ids that do not ascend (no rowid table of the board's) are damage.
        auto skip = [&](const std::string& why) {
            ++notes.skipped;
            if (notes.firstSkip.empty()) notes.firstSkip = why;
        };
        if (damagedRow || id <= lastPassed) {
            skip("a user whose id is no whole number above the one before");
            return;
        }
        const Record record = decodeUser(id, name, properties, advanceSysops(id));
        if (record.kind == Record::Kind::damaged) skip(record.damage);
        if (record.kind != Record::Kind::user) return;
        lastPassed = id;
        each(record.user);
    };
    for (;;) {
        const history::DatabaseQuery::Step step = users.step();
        if (step == history::DatabaseQuery::Step::failed) {
            failure.damage = database.problem();
            return failure;
        }
        if (step == history::DatabaseQuery::Step::done) break;
        const bool integerId = users.isInteger(0);
        const std::int64_t rowId = users.integer(0);
        if (!haveUser || rowId != id) {
            finish();
            haveUser = true;
            damagedRow = !integerId;
            id = rowId;
            name.assign(users.text(1));
            properties = Properties();
        }
        if (!users.isNull(2) && !users.isNull(3)) properties.take(users.text(2), users.text(3));
    }
    finish();
    return failure;
}

}  // namespace boards::enigma

namespace boards {

ReadFailure readEnigmaUsers(host::Host& host, const std::string& hostPath, const UserSink& each, ReadNotes& notes) {
    ReadFailure failure;
    // The host's open first, for what it says of a file that is not there,
    // may not be read or is no regular file; SQLite then makes its own file
    // calls, held to the same file by the database's guard.
    {
        files::ReadOnlyFile file;
        if (host::FileError e = file.openHostPath(host, hostPath)) {
            failure.error = std::move(e);
            return failure;
        }
    }
    history::ReadOnlyDatabase database;
    if (std::string why = database.open(hostPath, enigma::waitMilliseconds); !why.empty()) {
        failure.damage = why;
        return failure;
    }
    return enigma::readUsers(database, each, notes);
}

}  // namespace boards
