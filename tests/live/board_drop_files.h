// Drop files as each board's Linux writer makes them, from named fields:
// the line layout, the line ends and the quirks of each (see
// live/drop_file.h for which board writes what).
#pragma once

#include <string>
#include <vector>

namespace livetest {

struct Visitor {
    std::string handle = "Jane Doe";
    std::string realName = "Jane Q Public";
    long long userNumber = 7;
    int node = 3;
    long long minutesLeft = 45;
    bool ansi = true;
    int rows = 25;
};

// Lines joined with `end` after each ("\r\n" or "\n").
std::string joined(const std::vector<std::string>& lines, const std::string& end);

// ENiGMA 1/2: comm type 2 and handle -1 always, CR LF.
std::string enigmaDoor32(const Visitor& v);
std::string enigmaDoorSys(const Visitor& v);
std::string enigmaDorInfo(const Visitor& v);
// WWIV: DOOR32 comm type 0, its handle 0, line 9 in seconds; LF ends; its
// DOOR.SYS's port without a colon; CHAIN.TXT's time as "%10.2f" seconds.
std::string wwivDoor32(const Visitor& v);
std::string wwivDoorSys(const Visitor& v);
std::string wwivChain(const Visitor& v);
std::string wwivDorInfo(const Visitor& v);
// Synchronet (a native program: LF ends): 0/-1 on standard I/O, 2/fd on a
// socket; DOOR.SYS, CHAIN.TXT (time in whole seconds), DORINFO upper-cased.
std::string synchronetDoor32(const Visitor& v, int socketFd = -1);
std::string synchronetDoorSys(const Visitor& v);
std::string synchronetChain(const Visitor& v);
std::string synchronetDorInfo(const Visitor& v);
// Mystic's D3: DOOR32 with comm type 2 and the socket it leaves open.
std::string mysticDoor32(const Visitor& v, int socketFd);

}  // namespace livetest
