#include "support/test_host.h"
#include "support/whole_run.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "chart/chart.h"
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
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace testkit {

std::map<std::string, std::string> treeListing(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        files[fs::relative(entry.path(), root).string()] =
            entry.is_regular_file() ? readFile(entry.path()) : std::string("<dir>");
    return files;
}

unsigned hostCallsOfARun(const fs::path& workDir, const std::string& driveC, const std::string& tolven,
                         const std::string& node) {
    const fs::path previous = fs::current_path();
    fs::current_path(workDir);
    host::DriveMap drives;
    drives.set('C', driveC);
    testkit::TestHost host;
    host.setDrives(drives);
    process::setStopHandler([](int code) { throw process::ProgramStop{code}; });
    machine::Machine pc;
    pc.screen.startupForTest(25);
    process::console::startupForTest();  // no host console under the test either
    unsigned calls = 0;
    testing::internal::CaptureStdout();
    try {
        const std::unique_ptr<door::DoorKit> kit = door::doorStartup(door::Invocation{tolven, {node}}, pc, host);
        chart::produceChart(*kit, "");
        calls = host.callCount();
        door::doorShutdown(*kit);
    } catch (const process::ProgramStop& stop) {
        ADD_FAILURE() << "the in-process run stopped with " << stop.code;
    }
    testing::internal::GetCapturedStdout();
    process::runExitHooks();
    process::setStopHandler(nullptr);
    fs::current_path(previous);
    return calls;
}

RunResult runOnTree(const fs::path& root, const std::string& node, const std::string& failCall,
                    const std::map<std::string, std::string>& env) {
    RunOptions options;
    options.clearEnvironment = true;
    options.workingDirectory = root.string();
    options.env = env;
    options.env["TALLYROW_DRIVE_C"] = root.string();
    options.env["TOLVEN"] = "C:\\TOLVEN";
    if (!failCall.empty()) options.env["TALLYROW_FAIL_CALL"] = failCall;
    return run(tallyrowBinary(), {node}, options);
}

}  // namespace testkit
