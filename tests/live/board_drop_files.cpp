#include "board_drop_files.h"

#include <cctype>
#include <cstdio>

namespace livetest {

namespace {

std::string n(long long v) { return std::to_string(v); }

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string firstName(const std::string& s) { return s.substr(0, s.find(' ')); }
std::string lastName(const std::string& s) {
    const std::size_t sp = s.find(' ');
    return sp == std::string::npos ? "" : s.substr(sp + 1);
}

// The 52 lines of DOOR.SYS: the fields a door reads named, the rest as the
// writers fill them.
std::vector<std::string> doorSysLines(const Visitor& v, const std::string& port, const std::string& name,
                                      const std::string& graphics, const std::string& alias) {
    std::vector<std::string> l = {port, "57600", "8", n(v.node), "57600", "Y", "Y", "Y", "Y", name, "Anywhere",
                                  "555-1212", "555-1212", "X", "50", "12", "01/02/27", n(v.minutesLeft * 60),
                                  n(v.minutesLeft), graphics, n(v.rows), "N", "1,2,3", "1", "12/31/99", n(v.userNumber),
                                  "Z", "3", "4", "0", "999999", "01/01/90", "/bbs/main", "/bbs/gen", "The Sysop", alias,
                                  "00:05", "Y", "Y", "Y", "7", "0", "01/01/27", "10:00", "09:00", "9999", "0", "100",
                                  "200", "None", "0", "0"};
    return l;
}

}  // namespace

std::string joined(const std::vector<std::string>& lines, const std::string& end) {
    std::string out;
    for (const std::string& l : lines) out += l + end;
    return out;
}

std::string enigmaDoor32(const Visitor& v) {
    return joined({"2", "-1", "57600", "Xibalba BBS", n(v.userNumber), v.realName, v.handle, "30", n(v.minutesLeft),
                   v.ansi ? "1" : "0", n(v.node)},
                  "\r\n");
}

std::string enigmaDoorSys(const Visitor& v) {
    return joined(doorSysLines(v, "COM1:", v.realName, v.ansi ? "GR" : "NG", v.handle), "\r\n");
}

std::string enigmaDorInfo(const Visitor& v) {
    return joined({"Xibalba BBS", "The", "Sysop", "COM1", "57600", "0", firstName(v.handle), firstName(v.handle), "Anywhere",
                   v.ansi ? "1" : "0", "30", n(v.minutesLeft), "-1"},
                  "\r\n");
}

std::string wwivDoor32(const Visitor& v) {
    return joined({"0", "0", "38400", "WWIV 5.7.2", n(v.userNumber), v.realName, v.handle, "30", n(v.minutesLeft * 60),
                   v.ansi ? "1" : "0", n(v.node)},
                  "\n");
}

std::string wwivDoorSys(const Visitor& v) {
    std::vector<std::string> l = doorSysLines(v, "COM0", v.realName, v.ansi ? "GR" : "NG", v.handle);
    // WWIV's line 39 says "Y" when the caller has no ANSI.
    l.at(38).assign(1, v.ansi ? 'N' : 'Y');
    return joined(l, "\n");
}

std::string wwivChain(const Visitor& v) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%10.2f", static_cast<double>(v.minutesLeft * 60));
    return joined({n(v.userNumber), v.handle, v.realName, "", "33", "F", "      0.00", "01/02/27", "80", n(v.rows), "30",
                   "0", "0", v.ansi ? "1" : "0", "1", seconds, "/wwiv/gfiles/", "/wwiv/data/", "/wwiv/temp1/wwiv.log",
                   "38400", "0", "WWIV Board", "The Sysop", "36000", "120", "10", "3", "20", "4", "8N1", "38400", "1",
                   "N", "N", "N", "0", "0"},
                  "\n");
}

std::string wwivDorInfo(const Visitor& v) {
    return joined({"WWIV Board", "The Sysop", "", "COM0", "0 BAUD,N,8,1", "0", v.handle, "", "", v.ansi ? "1" : "0", "30",
                   n(v.minutesLeft)},
                  "\n");
}

std::string synchronetDoor32(const Visitor& v, int socketFd) {
    const bool socket = socketFd >= 0;
    return joined({socket ? "2" : "0", socket ? n(socketFd) : "-1", "115200", "Synchronet BBS for Linux  Version 3.20a",
                   n(v.userNumber), v.realName, v.handle, "50", n(v.minutesLeft), v.ansi ? "1" : "0", n(v.node)},
                  "\n");
}

std::string synchronetDoorSys(const Visitor& v) {
    return joined(doorSysLines(v, "COM0:", v.handle, v.ansi ? "GR" : "7E", v.handle), "\n");
}

std::string synchronetChain(const Visitor& v) {
    return joined({n(v.userNumber), upper(v.handle), upper(v.realName), "", "33", "F", "100", "01/02/27", "80", n(v.rows),
                   "50", "0", "0", v.ansi ? "1" : "0", "1", n(v.minutesLeft * 60), "/sbbs/node3/", "/sbbs/data/",
                   "node.log", "115200", "0", "Vertrauen", "Digital Man", "0", "0", "10", "3", "20", "4", "8N1"},
                  "\n");
}

std::string synchronetDorInfo(const Visitor& v) {
    return joined({"VERTRAUEN", "DIGITAL", "MAN", "COM0", "115200 BAUD,N,8,1", "0", upper(firstName(v.handle)),
                   upper(lastName(v.handle)), "ANYWHERE", v.ansi ? "1" : "0", "50", n(v.minutesLeft)},
                  "\n");
}

std::string mysticDoor32(const Visitor& v, int socketFd) {
    return joined({"2", n(socketFd), "38400", "Mystic BBS v1.12 A48", n(v.userNumber), v.realName, v.handle, "255",
                   n(v.minutesLeft), v.ansi ? "1" : "0", n(v.node)},
                  "\r\n");
}

}  // namespace livetest
