#include "platform/runtime.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/console.h"
#include "platform/files.h"

namespace platform {
namespace {

// The exit hooks and the stop handler are the process's own: a signal handler
// and the stop reach them wherever the run stands, so they live here.
struct RuntimeState {
    std::vector<ExitHook> hooks;
    StopHandler stopHandler = nullptr;
};
RuntimeState& state() {
    static RuntimeState s;
    return s;
}

[[noreturn]] void endProcess(int code) {
    StopHandler handler = state().stopHandler;
    if (handler != nullptr) {
        handler(code);
    }
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(code);
}

extern "C" void onSignal(int signo) {
    removePendingTempFiles();
    runExitHooks();
    std::signal(signo, SIG_DFL);
    std::raise(signo);
}

}  // namespace

std::string environment(std::string_view name) {
    const char* value = std::getenv(std::string(name).c_str());
    return value != nullptr ? std::string(value) : std::string();
}

TimeOfDay timeOfDay() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return TimeOfDay{static_cast<unsigned>(local.tm_hour), static_cast<unsigned>(local.tm_min),
                     static_cast<unsigned>(local.tm_sec)};
}

CalendarDate today() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return CalendarDate{static_cast<unsigned>(local.tm_year + 1900), static_cast<unsigned>(local.tm_mon + 1),
                        static_cast<unsigned>(local.tm_mday)};
}

void addExitHook(ExitHook hook) {
    state().hooks.push_back(hook);
}

void removeExitHook(ExitHook hook) {
    auto& hooks = state().hooks;
    std::erase(hooks, hook);
}

void runExitHooks() {
    auto& hooks = state().hooks;
    while (!hooks.empty()) {
        ExitHook hook = hooks.back();
        hooks.pop_back();
        hook();
    }
}

void setStopHandler(StopHandler handler) {
    state().stopHandler = handler;
}

void exitProgram(int code) {
    removePendingTempFiles();
    console::flush();
    runExitHooks();
    console::flush();
    endProcess(code);
}

void runtimeError(int code, std::string_view place) {
    removePendingTempFiles();
    console::flush();
    runExitHooks();
    console::flush();
    std::fflush(stdout);
    std::string line = "Runtime error " + std::to_string(code) + " at " + std::string(place) + "\n";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    endProcess(code);
}

void installSignalHandlers() {
    struct sigaction action{};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (int signo : {SIGINT, SIGTERM, SIGHUP}) sigaction(signo, &action, nullptr);
}

}  // namespace platform
