// A visit of one screen: the lists by name and a prompt, ended by q. What
// the door shows while the session of the lists is not in the build.
#pragma once

#include <optional>
#include <vector>

#include "live/session.h"

namespace live {

class StandInSession {
public:
    StandInSession(Caller caller, std::vector<ListChoice> lists);
    Screen start();
    // The screen after a key, or nothing when the key changes nothing.
    std::optional<Screen> key(char key);
    bool ended() const { return ended_; }

private:
    Caller caller_;
    std::vector<ListChoice> lists_;
    bool ended_ = false;
};

}  // namespace live
