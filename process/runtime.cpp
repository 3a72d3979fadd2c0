#include "process/runtime.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <new>
#include <string>

#include "codec/cp437.h"
#include "files/temp_registry.h"
#include "host/host_seam.h"
#include "host/standard_streams.h"
#include "process/console.h"
#include "process/run_report.h"
#include "process/terminal.h"

namespace process {
namespace {

// The stop handler and the memory set aside for a failed allocation are the
// process's own: the stop and operator new's handler reach them wherever the
// run stands.
struct RuntimeState {
    StopHandler stopHandler = nullptr;
    void* memoryReserve = nullptr;  // given back when an allocation fails
    bool caught = false;            // a CaughtRun stands
    std::string* caughtLine = nullptr;  // where a caught run's run-time error line goes
};
constinit RuntimeState runtime{};

[[noreturn]] void endProcess(int code) {
    StopHandler handler = runtime.stopHandler;
    if (handler != nullptr) {
        handler(code);
    }
    host::flushStandardOutput();
    host::flushStandardError();
    std::_Exit(code);
}

constexpr std::size_t memoryReserveBytes = 256 * 1024;
constexpr char allocationPlace[] = "allocating host memory";

// operator new's handler: instead of std::bad_alloc (which would end the
// process through std::terminate, leaving the temporary chart and the
// terminal as they were) the run-time error stop. Out of memory again while
// stopping, it ends without anything that allocates.
void onAllocationFailure() {
    if (runtime.memoryReserve != nullptr) {
        std::free(runtime.memoryReserve);
        runtime.memoryReserve = nullptr;
        runtimeError(host::errHeapExhausted, allocationPlace);
    }
    {
        host::SignalHold hold;
        files::removePendingTempFiles();
        runExitHooks();
    }
    // Nobody to tell (or nobody reading): the exit code says it.
    static constexpr char line[] = "Runtime error 203 at allocating host memory\n";
    terminal::writeError(std::string_view(line, sizeof line - 1));
    writeOutOfMemoryFailure();
    std::_Exit(host::errHeapExhausted);
}

}  // namespace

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

void setStopHandler(StopHandler handler) {
    runtime.stopHandler = handler;
}

// The console text goes out first, with the signals free: a signal while
// that waits on a full pipe still ends the run. The clean-up itself runs
// with them held off, so a signal cannot cut it short.
void exitProgram(int code) {
    if (runtime.caught) {
        runExitHooks();
        endProcess(code);
    }
    console::flush();
    {
        host::SignalHold hold;
        files::removePendingTempFiles();
        runExitHooks();
    }
    console::flush();
    finishRunReport(code);
    endProcess(code);
}

namespace {

[[noreturn]] void stopWithError(int code, std::string_view place, const host::FileError* failure) {
    if (runtime.caught) {
        runExitHooks();
        if (runtime.caughtLine != nullptr)
            *runtime.caughtLine = "Runtime error " + std::to_string(code) + " at " + codec::cp437ToUtf8(place, true);
        endProcess(code);
    }
    console::flush();
    {
        host::SignalHold hold;
        files::removePendingTempFiles();
        runExitHooks();
    }
    console::flush();
    host::flushStandardOutput();
    // The place names host and DOS paths: control bytes in it are shown as
    // their glyphs, as on the screen, and a NUL does not end the line.
    std::string line = "Runtime error " + std::to_string(code) + " at " + codec::cp437ToUtf8(place, true) + "\n";
    host::flushStandardError();
    terminal::writeError(line);
    reportRuntimeFailure(code, place, failure);
    endProcess(code);
}

}  // namespace

void runtimeError(int code, std::string_view place) { stopWithError(code, place, nullptr); }

void runtimeError(const host::FileError& error, host::Operation step, std::string_view name) {
    stopWithError(error.number, placeText(step, name), &error);
}

namespace {
[[noreturn]] void throwStop(int code) { throw ProgramStop{code}; }
}  // namespace

CaughtRun::CaughtRun() : previousHandler_(runtime.stopHandler) {
    runtime.caught = true;
    runtime.caughtLine = &runtimeLine_;
    runtime.stopHandler = throwStop;
    captureRunReport(&report_);
    terminal::countOutputInstead(&outputBytes_);
}

CaughtRun::~CaughtRun() {
    terminal::countOutputInstead(nullptr);
    captureRunReport(nullptr);
    runtime.stopHandler = previousHandler_;
    runtime.caughtLine = nullptr;
    runtime.caught = false;
}

std::optional<CaughtRun::End> CaughtRun::run(const std::function<void()>& body) {
    runtimeLine_.clear();
    try {
        body();
    } catch (const ProgramStop& stop) {
        End end;
        end.code = stop.code;
        end.runtimeLine = std::move(runtimeLine_);
        end.failure = takeExitFailure();
        return end;
    }
    return std::nullopt;
}

std::string placeText(host::Operation step, std::string_view name) {
    std::string_view verb;
    switch (step) {
        case host::Operation::none: return std::string(name);
        case host::Operation::list: verb = "search for"; break;
        default: verb = host::operationName(step); break;
    }
    std::string place(verb);
    place += ' ';
    place += name;
    return place;
}

void openClosedStandardDescriptors() {
    for (int fd = host::standardInput; fd <= host::standardError; ++fd) {
        if (host::seam::uncounted::descriptorOpen(host::processHost(), fd)) continue;
        // The lower descriptors are open, so the new one is `fd` itself.
        int opened = host::seam::uncounted::openNullDevice(host::processHost(), fd == host::standardInput ? host::OpenFor::reading : host::OpenFor::writing);
        if (opened < 0) std::_Exit(host::errAccessDenied);  // no safe way on: any file could become fd
        if (opened != fd) host::seam::uncounted::moveDescriptor(host::processHost(), opened, fd);
    }
}

void installAllocationFailureStop() {
    if (runtime.memoryReserve == nullptr) runtime.memoryReserve = std::malloc(memoryReserveBytes);
    std::set_new_handler(onAllocationFailure);
}

}  // namespace process
