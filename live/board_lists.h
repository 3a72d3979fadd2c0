// The door's lists made from the board itself: the weekly chart's display
// file read as it stands, tallyrow-top's lists computed in-process from the
// board's user base and the history, as tallyrow-top computes them, and
// nothing written (no OUT, no snapshot).
#pragma once

#include <string>

#include "door/kit.h"
#include "live/session.h"
#include "process/settings.h"

namespace live {

class BoardLists : public ListMaker {
public:
    // `node` is the tolven node whose CONFIG.<node> names the data directory
    // (the start-up checks run at the first top list); the settings give the
    // board (TALLYROW_BOARD, TALLYROW_USERS) and the history's wait.
    BoardLists(const process::Settings& settings, door::DoorKit& kit, std::string node);

    MadeList chart(const std::string& path, const lists::ListArt& art) override;
    // A failure of the user base or the history stops the program as
    // tallyrow-top stops, with its status and failure line.
    MadeList topList(const lists::TopOptions& options, const lists::ListArt& art) override;

private:
    const process::Settings& settings_;
    door::DoorKit& kit_;
    std::string node_;
    bool started_ = false;
};

}  // namespace live
