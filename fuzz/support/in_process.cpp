#include "host/real_host.h"
#include "support/in_process.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <system_error>
#include <unistd.h>

#include "backend/host_backends.h"
#include "chart/chart.h"
#include "chart/chart_file.h"
#include "door/kit.h"
#include "door/shutdown.h"
#include "door/startup.h"
#include "files/files.h"
#include "process/heap.h"
#include "machine/machine.h"
#include "process/console.h"
#include "process/runtime.h"
#include "serial/port.h"
#include "serial/uart.h"
#include "support/check.h"
#include "support/test_console.h"

namespace fuzz {
namespace {

[[noreturn]] void throwStop(int code) { throw process::ProgramStop{code}; }

}  // namespace

bool documentedExitCode(int code) {
    switch (code) {
        case 0:
        case 1:
        case host::errFileNotFound:
        case host::errPathNotFound:
        case host::errAccessDenied:
        case host::errReadPastEnd:
        case host::errWriteFailure:
        case host::errHeapExhausted: return true;
        default: return false;
    }
}

namespace {
// The real host of an input and the failure host around it.
struct ProgramHost {
    ProgramHost() : failing(real) {}
    ProgramHost(const host::DriveMap& drives, const std::string& failCall) : real(drives), failing(real, failCall) {}
    host::RealHost real;
    host::FailureHost failing;
};

std::unique_ptr<ProgramHost>& host() {
    static std::unique_ptr<ProgramHost> made = std::make_unique<ProgramHost>();
    return made;
}
}  // namespace

host::FailureHost& programHost() { return host()->failing; }

machine::Machine& freshProgram(const RunSetup& setup) {
    // Hooks left by a run that threw past them (none should be) go first,
    // while the machine their port is on still stands.
    process::runExitHooks();
    process::setStopHandler(&throwStop);

    // The input's own host, from the settings: no failure armed.
    host() = std::make_unique<ProgramHost>(setup.settings.drives, setup.settings.failCall);

    // The input's own machine, kept until the next input replaces it so that
    // the fuzzer can look at what the run left; the console functions read it.
    static std::unique_ptr<machine::Machine> pc;
    static std::unique_ptr<testkit::BindMachine> bound;
    bound.reset();
    pc = std::make_unique<machine::Machine>();
    pc->configure(std::make_unique<backend::HostLines>(setup.settings.fossil),
                  std::make_unique<backend::TraceFile>(setup.settings.ioTrace));
    bound = std::make_unique<testkit::BindMachine>(*pc);
    pc->screen.startupForTest(setup.screenRows);
    process::console::startupForTest();  // no host console under the fuzzer either
    return *pc;
}

std::optional<int> runStopping(const std::function<void()>& body) {
    try {
        body();
    } catch (const process::ProgramStop& stop) {
        return stop.code;
    }
    return std::nullopt;
}

int runWholeProgram(const door::Invocation& invocation, door::DoorKit& kit, chart::ChartResult& chart) {
    std::optional<int> code = runStopping([&] {
        door::doorStartup(invocation, kit);
        chart = chart::produceChart(kit, invocation.argument(2));
        door::doorShutdown(kit);
        process::exitProgram(0);
    });
    check(code.has_value(), "the program returned without an exit code");
    return *code;
}

const std::filesystem::path& scratchDirectory() {
    static const std::filesystem::path dir = [] {
        std::string templ = (std::filesystem::temp_directory_path() / "tallyrow-fuzz-XXXXXX").string();
        check(::mkdtemp(templ.data()) != nullptr, "cannot make the scratch directory");
        std::filesystem::path made = templ;
        // Removed when the fuzzer ends normally; a crash leaves it for a look.
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(scratchDirectory(), ec);
        });
        return made;
    }();
    return dir;
}

void emptyScratchDirectory() {
    const std::filesystem::path& dir = scratchDirectory();
    std::error_code ec;
    std::filesystem::current_path(dir, ec);
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(entry.path(), ec);
    }
}

std::vector<std::pair<std::string, std::string>> snapshotFiles(const std::filesystem::path& root) {
    std::vector<std::pair<std::string, std::string>> files;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        std::optional<std::string> bytes = readFile(it->path());
        files.emplace_back(std::filesystem::relative(it->path(), root, ec).string(), bytes.value_or(""));
    }
    std::sort(files.begin(), files.end());
    return files;
}

void writeFile(const std::filesystem::path& path, std::string_view bytes) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    check(out.good(), "cannot write a scratch file");
}

std::optional<std::string> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace fuzz
