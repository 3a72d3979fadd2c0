#include "live/door_options.h"

#include <charconv>

#include "files/whole_file.h"
#include "host/host_error.h"

namespace live {

namespace {

std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out;
    std::string word;
    for (char c : text) {
        if (c == ' ' || c == '\t') {
            if (!word.empty()) out.push_back(std::move(word));
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) out.push_back(std::move(word));
    return out;
}

std::optional<int> idleValue(const std::string& text, std::string& error) {
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size() || value < 1 || value > 86400) {
        error = "idle time must be 1 to 86400 seconds: '" + text + "'";
        return std::nullopt;
    }
    return value;
}

bool nodeValue(const std::string& text, std::string& error) {
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size() || value < 1 || value > 225) {
        error = "a node is 1 to 225: '" + text + "'";
        return false;
    }
    return true;
}

// Which settings the command line gave itself.
struct Given {
    bool lists = false, idle = false, node = false;
};

Given given(const std::vector<std::string>& arguments) {
    Given g;
    for (const std::string& a : arguments) {
        if (a == "--list" || a.starts_with("--list=")) g.lists = true;
        if (a == "--idle" || a.starts_with("--idle=")) g.idle = true;
        if (a == "--node" || a.starts_with("--node=")) g.node = true;
        if (a == "--") break;
    }
    return g;
}

}  // namespace

std::optional<ListChoice> parseListSetting(const std::string& text, std::string& error) {
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0) {
        error = "a list is NAME=ARGS: '" + text + "'";
        return std::nullopt;
    }
    ListChoice choice;
    choice.name = text.substr(0, equals);
    while (!choice.name.empty() && choice.name.back() == ' ') choice.name.pop_back();
    choice.arguments = words(text.substr(equals + 1));
    if (choice.name.empty()) {
        error = "a list is NAME=ARGS: '" + text + "'";
        return std::nullopt;
    }
    return choice;
}

std::optional<DoorOptions> parseDoorOptions(const std::vector<std::string>& arguments, const std::string& configSetting,
                                            std::string& error) {
    DoorOptions o;
    o.configFile = configSetting;
    bool optionsEnded = false;
    std::vector<std::string> operands;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        if (optionsEnded || a.empty() || a[0] != '-' || a == "-") {
            operands.push_back(a);
            continue;
        }
        if (a == "--") {
            optionsEnded = true;
            continue;
        }
        std::string name = a, value;
        bool hasValue = false;
        if (const std::size_t eq = a.find('='); a.starts_with("--") && eq != std::string::npos) {
            name = a.substr(0, eq);
            value = a.substr(eq + 1);
            hasValue = true;
        }
        const auto takeValue = [&]() -> bool {
            if (hasValue) return true;
            if (i + 1 >= arguments.size()) {
                error = "option '" + name + "' requires an argument";
                return false;
            }
            value = arguments[++i];
            return true;
        };
        if (name == "-h" || name == "--help") {
            o.help = true;
        } else if (name == "-V" || name == "--version") {
            o.version = true;
        } else if (name == "--utf-8") {
            o.utf8 = true;
        } else if (name == "--list") {
            if (!takeValue()) return std::nullopt;
            auto choice = parseListSetting(value, error);
            if (!choice) return std::nullopt;
            o.lists.push_back(std::move(*choice));
        } else if (name == "--idle") {
            if (!takeValue()) return std::nullopt;
            auto idle = idleValue(value, error);
            if (!idle) return std::nullopt;
            o.idleSeconds = *idle;
        } else if (name == "--node") {
            if (!takeValue()) return std::nullopt;
            if (!nodeValue(value, error)) return std::nullopt;
            o.node = value;
        } else if (name == "--header" || name == "--footer") {
            if (!takeValue()) return std::nullopt;
            if (value.empty()) {
                error = "option '" + name + "' requires a file name";
                return std::nullopt;
            }
            (name == "--header" ? o.headerFile : o.footerFile) = value;
        } else if (name == "--row") {
            if (!takeValue()) return std::nullopt;
            o.row = lists::parseRowTemplate(value, error);
            if (!o.row) return std::nullopt;
        } else if (name == "--config") {
            if (!takeValue()) return std::nullopt;
            if (value.empty()) {
                error = "option '--config' requires a file name";
                return std::nullopt;
            }
            o.configFile = value;
        } else {
            error = "unrecognized option '" + a + "'";
            return std::nullopt;
        }
    }
    if (o.help || o.version) return o;
    if (operands.size() != 1) {
        error = operands.empty() ? "missing DROPFILE" : "one DROPFILE only, got '" + operands[1] + "' too";
        return std::nullopt;
    }
    o.dropFile = operands[0];
    return o;
}

bool applyConfigText(const std::string& text, const std::string& fileName, DoorOptions& options, bool listsGiven,
                     bool idleGiven, bool nodeGiven, std::string& error) {
    // The art the command line gave stands over the file's.
    const bool headerGiven = !options.headerFile.empty();
    const bool footerGiven = !options.footerFile.empty();
    const bool rowGiven = options.row.has_value();
    std::size_t lineNumber = 0;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#' || line[first] == ';') {
            if (end == text.size()) break;
            continue;
        }
        line = line.substr(first);
        const std::size_t blank = line.find_first_of(" \t");
        const std::string key = line.substr(0, blank);
        std::string value = blank == std::string::npos ? "" : line.substr(line.find_first_not_of(" \t", blank));
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
        std::string why;
        if (key == "list") {
            auto choice = parseListSetting(value, why);
            if (choice && !listsGiven) options.lists.push_back(std::move(*choice));
        } else if (key == "idle") {
            auto idle = idleValue(value, why);
            if (idle && !idleGiven) options.idleSeconds = *idle;
        } else if (key == "node") {
            if (nodeValue(value, why) && !nodeGiven) options.node = value;
        } else if (key == "header" || key == "footer") {
            if (value.empty()) why = key + " needs a file name";
            else if (key == "header" && !headerGiven) options.headerFile = value;
            else if (key == "footer" && !footerGiven) options.footerFile = value;
        } else if (key == "row") {
            auto row = lists::parseRowTemplate(value, why);
            if (row && !rowGiven) options.row = std::move(row);
        } else if (key == "utf-8") {
            if (!value.empty()) why = "utf-8 takes no value";
            options.utf8 = true;
        } else {
            why = "unknown setting '" + key + "'";
        }
        if (!why.empty()) {
            error = fileName + ":" + std::to_string(lineNumber) + ": " + why;
            return false;
        }
        if (end == text.size()) break;
    }
    return true;
}

bool readDoorConfig(host::Host& host, DoorOptions& options, const std::vector<std::string>& arguments, std::string& error) {
    const bool named = !options.configFile.empty();
    const std::string file = named ? options.configFile : defaultConfigFile;
    // A FIFO or socket in the file's place is refused, not waited on.
    if (const std::string kind = files::unwritableKind(host, file); !kind.empty()) {
        error = file + ": is " + kind + ", not a configuration file";
        return false;
    }
    std::string text;
    bool overLimit = false;
    if (host::FileError e = files::readUntilMark(host, file, '\x1a', 1024 * 1024, text, overLimit)) {
        // The default file is optional: the lists may all be on the command line.
        if (!named && (e.number == 2 || e.number == 3)) return true;
        error = file + ": " + host::describe(e);
        return false;
    }
    if (overLimit) {
        error = file + ": over 1 MiB, not a configuration file";
        return false;
    }
    const Given g = given(arguments);
    return applyConfigText(text, file, options, g.lists, g.idle, g.node, error);
}

}  // namespace live
