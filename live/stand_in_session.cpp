#include "live/stand_in_session.h"

#include <string>

namespace live {

StandInSession::StandInSession(Caller caller, std::vector<ListChoice> lists)
    : caller_(std::move(caller)), lists_(std::move(lists)) {}

Screen StandInSession::start() {
    Screen s;
    s.clear = true;
    s.lines.push_back("@X0FTallyrow top lists@X07 for " + caller_.handle);
    s.lines.push_back("");
    if (lists_.empty()) s.lines.push_back("  No lists are set up.");
    for (std::size_t i = 0; i < lists_.size(); ++i) {
        s.lines.push_back("  @X0E" + std::to_string(i + 1) + "@X07. " + lists_[i].name);
    }
    s.lines.push_back("");
    s.prompt = "@X0BPress q to quit:@X07 ";
    return s;
}

std::optional<Screen> StandInSession::key(char key) {
    if (key == 'q' || key == 'Q') {
        ended_ = true;
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace live
