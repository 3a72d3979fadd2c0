#include "process/settings.h"

#include <charconv>
#include <cstdlib>
#include <cstring>

// The environment's entries, which the process itself declares (environ(7)).
extern "C" char** environ;

namespace process {
namespace {

std::string variableValue(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

// The port number of a TALLYROW_FOSSIL_PORTn name, spelt as the decimal
// number alone (no sign, no leading zero but in "0"), as the look-up by port
// spells it.
bool fossilPortOf(std::string_view name, std::uint16_t& port) {
    constexpr std::string_view prefix = "TALLYROW_FOSSIL_PORT";
    if (!name.starts_with(prefix)) return false;
    const std::string_view digits = name.substr(prefix.size());
    if (digits.empty() || digits.size() > 5 || (digits.size() > 1 && digits[0] == '0')) return false;
    unsigned value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size() || value > 0xFFFF) return false;
    port = static_cast<std::uint16_t>(value);
    return true;
}

}  // namespace

const std::string& FossilSettings::device(std::uint16_t port) const {
    static const std::string none;
    const auto it = devices.find(port);
    return it == devices.end() ? none : it->second;
}

std::string FossilSettings::variable(std::uint16_t port) { return "TALLYROW_FOSSIL_PORT" + std::to_string(port); }

Settings readSettings() {
    Settings s;
    s.tolven = variableValue("TOLVEN");
    for (char letter = 'A'; letter <= 'Z'; ++letter) s.drives.set(letter, variableValue(host::DriveMap::variable(letter).c_str()));
    s.heap = variableValue("TALLYROW_HEAP");
    const char* term = std::getenv("TERM");
    s.console.terminalTakesEscapes = term != nullptr && term[0] != '\0' && std::strcmp(term, "dumb") != 0;
    s.console.colours = std::getenv("NO_COLOR") == nullptr;
    s.console.rows = variableValue("TALLYROW_ROWS");
    s.fossil.absent = variableValue("TALLYROW_FOSSIL") == "absent";
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text = *entry;
        const std::size_t equals = text.find('=');
        if (equals == std::string_view::npos) continue;
        std::uint16_t port = 0;
        if (!fossilPortOf(text.substr(0, equals), port)) continue;
        // Looked up by name, so that of two entries of one name the one a
        // look-up finds counts.
        std::string device = variableValue(FossilSettings::variable(port).c_str());
        if (!device.empty()) s.fossil.devices[port] = std::move(device);
    }
    s.ioTrace = variableValue("TALLYROW_IO_TRACE");
    s.failCall = variableValue("TALLYROW_FAIL_CALL");
    s.summaryLog = variableValue("TALLYROW_LOG") == "summary";
    s.historyWait = variableValue("TALLYROW_HISTORY_WAIT");
    s.topTime = variableValue("TALLYROW_TOP_TIME");
    s.doorConfig = variableValue("TALLYROW_DOOR_CONFIG");
    s.board = variableValue("TALLYROW_BOARD");
    s.users = variableValue("TALLYROW_USERS");
    return s;
}

}  // namespace process
