#include "support/tmux_server.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

namespace testkit {

namespace {

int nextServer() {
    static int n = 0;
    return n++;
}

}  // namespace

TmuxServer::TmuxServer()
    // A fresh socket per server: one still shutting down after kill-server
    // would refuse a new session on the same socket. The clock keeps it apart
    // from one an earlier process of the same number left behind.
    : socket_("tallyrow-test-" + std::to_string(::getpid()) + "-" + std::to_string(nextServer()) + "-" +
              std::to_string(std::chrono::steady_clock::now().time_since_epoch().count() % 1000000007)) {
    RunResult which = testkit::run("/bin/sh", {"-c", "command -v tmux"});
    if (which.exitCode == 0 && !which.out.empty()) binary_ = which.out.substr(0, which.out.find('\n'));
}

TmuxServer::~TmuxServer() {
    if (!available()) return;
    run({"kill-server"});
    // tmux leaves the socket of a killed server in its directory: it goes too.
    ::unlink(socketPath().c_str());
}

std::string TmuxServer::socketPath() const {
    const char* dir = std::getenv("TMUX_TMPDIR");
    return std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/tmux-" + std::to_string(::getuid()) + "/" +
           socket_;
}

RunResult TmuxServer::run(std::vector<std::string> args) const {
    args.insert(args.begin(), {"-L", socket_, "-f", "/dev/null"});
    RunOptions options;
    options.timeoutSeconds = 20;
    // The server takes its default shell from SHELL when it starts.
    options.env["SHELL"] = "/bin/sh";
    return testkit::run(binary_, args, options);
}

std::string TmuxServer::capture(const std::string& target, bool escapes) const {
    std::vector<std::string> args = {"capture-pane", "-p", "-t", target};
    if (escapes) args.push_back("-e");
    return run(args).out;
}

std::vector<std::string> TmuxServer::screen(const std::string& target) const {
    std::vector<std::string> lines;
    std::istringstream text(capture(target));
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    return lines;
}

void TmuxServer::pause() { std::this_thread::sleep_for(std::chrono::milliseconds(100)); }

}  // namespace testkit
