// A caller's visit from its first screen to its end: keys to the session
// (live/session.h), screens to the line, and the ends a door must have (q,
// end of input, a hang-up, the caller's time, the idle timeout), each
// leaving the terminal's attributes reset and the cursor on a fresh line
// when the line still takes bytes.
#pragma once

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>

#include "host/door_line.h"
#include "live/caller_line.h"
#include "live/door_options.h"
#include "live/session.h"

namespace live {

// When the idle warning comes: a minute before the end, or halfway for an
// idle time of a minute or less.
inline int idleWarningSeconds(int idleSeconds) { return idleSeconds > 60 ? idleSeconds - 60 : idleSeconds / 2; }

// Runs the visit; gives its exit status.
inline int runVisit(Session& session, CallerLine& line, const Caller& caller, int idleSeconds) {
    using clock = std::chrono::steady_clock;
    const auto begun = clock::now();
    const auto timeUp = begun + std::chrono::seconds(caller.secondsLeft);
    auto lastKey = begun;
    bool warned = false;

    const auto finish = [&](int status) {
        host::disarmClosing();
        if (!line.broken()) line.write(closingBytes(line.style()));
        return status;
    };
    const auto lineStatus = [&]() {
        host::disarmClosing();  // a line that takes nothing gets no more
        return line.stalled() ? exitLine : exitHungUp;
    };
    const auto ending = [&](Ending why, int status) {
        if (!line.show(session.end(why))) return lineStatus();
        return finish(status);
    };

    if (caller.secondsLeft <= 0) return ending(Ending::timeUp, exitTimeUp);
    if (!line.show(session.start())) return lineStatus();
    for (;;) {
        const auto now = clock::now();
        if (now >= timeUp) return ending(Ending::timeUp, exitTimeUp);
        const auto idleEnd = lastKey + std::chrono::seconds(idleSeconds);
        if (now >= idleEnd) return ending(Ending::idle, exitIdle);
        const auto warnAt = lastKey + std::chrono::seconds(idleWarningSeconds(idleSeconds));
        if (!warned && now >= warnAt) {
            warned = true;
            const auto left = (std::chrono::duration_cast<std::chrono::milliseconds>(idleEnd - now).count() + 999) / 1000;
            if (!line.show(session.idleWarning(static_cast<int>(left)))) return lineStatus();
        }
        auto next = std::min(timeUp, idleEnd);
        if (!warned) next = std::min(next, warnAt);
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count() + 1;
        std::string keys;
        switch (line.read(keys, static_cast<int>(std::min<long long>(wait, 60'000)))) {
            case CallerLine::Event::timedOut: continue;
            case CallerLine::Event::ended:
            case CallerLine::Event::hungUp:
            case CallerLine::Event::failed: return finish(exitHungUp);
            case CallerLine::Event::keys: break;
        }
        if (keys.empty()) continue;  // telnet commands only
        lastKey = clock::now();
        warned = false;
        for (char k : keys) {
            std::optional<Screen> after = session.key(k);
            if (after && !line.show(*after)) return lineStatus();
            // A list picked: its "one moment" screen is out, now it is made.
            if (session.pending() && !line.show(session.work())) return lineStatus();
            if (session.finished()) return finish(exitQuit);
        }
    }
}

}  // namespace live
