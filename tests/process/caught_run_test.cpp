// A run made inside another program ends there: each way a run ends comes
// back as its code and what it would have said, nothing of it reaches
// standard error or standard output, the exit hooks the run added run, and
// the stop handler before the catch is back after it.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/host_error.h"
#include "process/run_report.h"
#include "process/runtime.h"
#include "process/signals.h"
#include "process/terminal.h"

namespace {

bool hookRan = false;
void noteHook() { hookRan = true; }

[[noreturn]] void outerStop(int code) { throw code; }

TEST(CaughtRun, EachEndingComesBackWithWhatTheRunWouldHaveSaid) {
    struct Case {
        const char* name;
        std::function<void()> body;
        std::optional<int> code;
        std::string runtimeLine;
        std::string failure;
    };
    const std::vector<Case> cases{
        {"a run-time error at a file",
         [] {
             host::FileError e{host::errPathNotFound, 2};
             process::runtimeError(e, host::Operation::open, "D:\\TOLVEN\\DATA\\USERS.DAT");
         },
         3, "Runtime error 3 at open D:\\TOLVEN\\DATA\\USERS.DAT", ""},
        {"a run-time error with a control byte in its place",
         [] { process::runtimeError(100, "read C:\\A\x1B.DAT"); }, 100, "Runtime error 100 at read C:\\A\u2190.DAT",
         ""},
        {"an ending with its failure",
         [] {
             process::setExitFailure("configuration C:\\TOLVEN\\CONFIG.1 does not exist");
             process::exitProgram(1);
         },
         1, "", "configuration C:\\TOLVEN\\CONFIG.1 does not exist"},
        {"a finished run", [] { process::exitProgram(0); }, 0, "", ""},
        {"a body that returns", [] {}, std::nullopt, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        process::setStopHandler(outerStop);
        hookRan = false;
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        std::optional<process::CaughtRun::End> end;
        std::uint64_t counted = 0;
        {
            process::CaughtRun caught;
            end = caught.run([&] {
                process::addExitHook(noteHook);
                process::terminal::writeAll("the run's own output");
                c.body();
            });
            counted = caught.outputBytes();
        }
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(counted, std::string("the run's own output").size());
        ASSERT_EQ(end.has_value(), c.code.has_value());
        if (end) {
            EXPECT_EQ(end->code, *c.code);
            EXPECT_EQ(end->runtimeLine, c.runtimeLine);
            EXPECT_EQ(end->failure, c.failure);
            EXPECT_TRUE(hookRan);
        }
        process::runExitHooks();
        // The handler from before is back: a stop now reaches it.
        EXPECT_THROW(process::exitProgram(7), int);
        process::setStopHandler(nullptr);
    }
}

// The loaders' refused opens and the run's notes are kept for the caller.
TEST(CaughtRun, KeepsTheRunsRefusedOpensAndNotes) {
    process::CaughtRun caught;
    caught.run([] {
        process::warnRefusedOpen("C:\\TOLVEN\\CONFIG.1", host::FileError{host::errAccessDenied, 13}, "reading and writing");
        process::noteForRun("C:\\TOLVEN\\DATA\\USERS.DAT holds no user: no snapshot recorded");
        process::setRunSummary("list out.pcb (/srv/out.pcb) written, 0 rows, 10 bytes, no snapshot recorded");
    });
    ASSERT_EQ(caught.report().refusedOpens.size(), 1u);
    EXPECT_EQ(caught.report().refusedOpens[0].dosName, "C:\\TOLVEN\\CONFIG.1");
    EXPECT_EQ(caught.report().refusedOpens[0].error.number, host::errAccessDenied);
    EXPECT_EQ(caught.report().notes,
              std::vector<std::string>{"C:\\TOLVEN\\DATA\\USERS.DAT holds no user: no snapshot recorded"});
    EXPECT_EQ(caught.report().summary, "list out.pcb (/srv/out.pcb) written, 0 rows, 10 bytes, no snapshot recorded");
}

}  // namespace
