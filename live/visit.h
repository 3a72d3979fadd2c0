// A caller's visit from its first screen to its end: keys to the session,
// screens to the line, and the ends a door must have (q, end of input, a
// hang-up, the caller's time, the idle timeout), each leaving the terminal's
// attributes reset and the cursor on a fresh line when the line still
// takes bytes.
#pragma once

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>

#include "live/caller_line.h"
#include "live/door_options.h"

namespace live {

// When the idle warning comes: a minute before the end, or halfway for an
// idle time of a minute or less.
inline int idleWarningSeconds(int idleSeconds) { return idleSeconds > 60 ? idleSeconds - 60 : idleSeconds / 2; }

// Runs the visit; gives its exit status. `Session` has start() -> Screen,
// key(char) -> std::optional<Screen>, ended() -> bool.
template <typename Session>
int runVisit(Session& session, CallerLine& line, const Caller& caller, int idleSeconds) {
    using clock = std::chrono::steady_clock;
    const auto begun = clock::now();
    const auto timeUp = begun + std::chrono::seconds(caller.secondsLeft);
    auto lastKey = begun;
    bool warned = false;
    std::string prompt;

    const auto show = [&](const Screen& s) {
        prompt = s.prompt;
        return line.show(s);
    };
    const auto finish = [&](std::string_view message, int status) {
        if (!line.broken()) {
            std::string bytes;
            if (!message.empty()) bytes += "\r\n" + textBytes(message, line.style());
            bytes += closingBytes(line.style());
            line.write(bytes);
        }
        return status;
    };
    const auto lineStatus = [&]() { return line.stalled() ? exitLine : exitHungUp; };

    if (caller.secondsLeft <= 0) return finish("@X0CYour time on the board is up.@X07", exitTimeUp);
    if (!show(session.start())) return lineStatus();
    for (;;) {
        const auto now = clock::now();
        if (now >= timeUp) return finish("@X0CYour time on the board is up.@X07", exitTimeUp);
        const auto idleEnd = lastKey + std::chrono::seconds(idleSeconds);
        if (now >= idleEnd) {
            return finish("@X0CNo key for " + std::to_string(idleSeconds) + " seconds: the door closes.@X07", exitIdle);
        }
        const auto warnAt = lastKey + std::chrono::seconds(idleWarningSeconds(idleSeconds));
        if (!warned && now >= warnAt) {
            warned = true;
            const auto left = (std::chrono::duration_cast<std::chrono::milliseconds>(idleEnd - now).count() + 999) / 1000;
            const std::string warning = "\r\n" +
                                        textBytes("@X0ENo key for a while: the door closes in " + std::to_string(left) +
                                                      (left == 1 ? " second" : " seconds") + " unless you press one.@X07",
                                                  line.style()) +
                                        "\r\n" + textBytes(prompt, line.style());
            if (!line.write(warning)) return lineStatus();
        }
        auto next = std::min(timeUp, idleEnd);
        if (!warned) next = std::min(next, warnAt);
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count() + 1;
        std::string keys;
        switch (line.read(keys, static_cast<int>(std::min<long long>(wait, 60'000)))) {
            case CallerLine::Event::timedOut: continue;
            case CallerLine::Event::ended:
            case CallerLine::Event::hungUp:
            case CallerLine::Event::failed: return finish("", exitHungUp);
            case CallerLine::Event::keys: break;
        }
        if (keys.empty()) continue;  // telnet commands only
        lastKey = clock::now();
        warned = false;
        for (char k : keys) {
            std::optional<Screen> after = session.key(k);
            if (after && !show(*after)) return lineStatus();
            if (session.ended()) return finish("", exitQuit);
        }
    }
}

}  // namespace live
