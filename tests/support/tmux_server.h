// A tmux server of the test's own (private socket, no configuration file),
// killed when the object goes. Its panes run their commands with /bin/sh,
// whatever the caller's login shell is: nobody's is nologin, which would end
// every pane at once.
#pragma once

#include <string>
#include <vector>

#include "support/subprocess.h"

namespace testkit {

class TmuxServer {
public:
    TmuxServer();
    ~TmuxServer();
    TmuxServer(const TmuxServer&) = delete;
    TmuxServer& operator=(const TmuxServer&) = delete;

    bool available() const { return !binary_.empty(); }
    // Where the server's socket is while it runs.
    std::string socketPath() const;
    RunResult run(std::vector<std::string> args) const;
    // The text of a pane, a line each; with escapes, its attributes as SGR
    // sequences too.
    std::string capture(const std::string& target, bool escapes = false) const;
    std::vector<std::string> screen(const std::string& target) const;

    // Polls the pane until a line satisfies `found`; returns its index or -1.
    template <typename Pred>
    int waitFor(const std::string& target, Pred found, int seconds = 30) const {
        for (int tries = 0; tries < seconds * 10; ++tries) {
            std::vector<std::string> lines = screen(target);
            for (std::size_t i = 0; i < lines.size(); ++i) {
                if (found(lines[i])) return static_cast<int>(i);
            }
            pause();
        }
        return -1;
    }

private:
    static void pause();
    std::string binary_;
    std::string socket_;
};

}  // namespace testkit
