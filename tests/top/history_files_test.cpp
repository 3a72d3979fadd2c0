// The history's own files: what is opened (no planted link or journal
// followed, no FIFO waited on, nothing made beside a history that is only
// read), what a failed run leaves (no new empty file, no journal), and when
// the snapshot is on disk against when OUT is written.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sqlite3.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/sanitizer.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"
#include "history/history_file.h"
#include "top/top_bbs.h"

namespace fs = std::filesystem;

namespace {

using toptest::User;

constexpr uid_t otherAccount = 65534;  // nobody: the account that plants files

std::vector<User> someUsers(int n) {
    std::vector<User> users;
    for (int i = 0; i < n; ++i) users.push_back({"USER " + std::to_string(i), i * 1000 + 7, i % 40, i % 90, i % 30, 10.0 * i});
    return users;
}

void runSql(const std::string& database, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(database.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

std::int64_t snapshotCount(const std::string& database) {
    return toptest::historyQuery(database, "SELECT count(*) FROM snapshot");
}

void record(const toptest::TopBbs& bbs, const std::string& history) {
    const auto r = bbs.top({"--history", history, "--record", "1", "-"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
}

// A journal a killed recording leaves: in a child, a transaction that
// spills its changes into the database file, then an exit without commit
// or rollback. The journal is hot and the file half-changed until someone
// rolls it back.
void leaveHotJournal(const std::string& database, const std::string& change) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        sqlite3* db = nullptr;
        if (sqlite3_open(database.c_str(), &db) != SQLITE_OK) ::_exit(1);
        sqlite3_exec(db, "PRAGMA cache_size = 1", nullptr, nullptr, nullptr);
        if (sqlite3_exec(db, ("BEGIN; " + change).c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) ::_exit(2);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ASSERT_TRUE(fs::exists(database + "-journal"));
    ASSERT_GT(fs::file_size(database + "-journal"), 0u);
}

std::set<std::string> namesIn(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
    return names;
}

// A link, and (as root) given to another account as if it had planted it.
void plantLink(const fs::path& target, const fs::path& link, bool others) {
    fs::create_symlink(target, link);
    if (others) {
        ASSERT_EQ(::lchown(link.c_str(), otherAccount, otherAccount), 0);
    }
}

TEST(TopHistoryFiles, PlantedLinksAreRefusedBeforeAnythingIsOpened) {
    const bool root = ::geteuid() == 0;
    struct Row {
        const char* name;
        bool needsRoot;  // the link must belong to another account
        std::function<void(const toptest::TopBbs&, const fs::path& elsewhere)> plant;
        std::vector<std::string> args;  // between --history FILE and NODE OUT
        int status;
        const char* message;
        std::function<void(const toptest::TopBbs&, const fs::path& elsewhere)> after;
    };
    const std::vector<Row> rows = {
        {"another account's link to a file not there", true,
         [](const toptest::TopBbs& b, const fs::path& e) { plantLink(e / "new.db", b.history(), true); },
         {"--record"}, 74, "a symbolic link of another account, not followed",
         [](const toptest::TopBbs&, const fs::path& e) { EXPECT_FALSE(fs::exists(e / "new.db")); }},
        {"another account's link to an empty file of the runner", true,
         [](const toptest::TopBbs& b, const fs::path& e) {
             std::ofstream(e / "empty").close();
             plantLink(e / "empty", b.history(), true);
         },
         {"--record"}, 74, "a symbolic link of another account",
         [](const toptest::TopBbs&, const fs::path& e) { EXPECT_EQ(fs::file_size(e / "empty"), 0u); }},
        {"another account's link as the journal", true,
         [](const toptest::TopBbs& b, const fs::path& e) {
             record(b, b.history());
             plantLink(e / "journal", b.history() + "-journal", true);
         },
         {"--record"}, 74, "top.db-journal: a symbolic link of another account",
         [](const toptest::TopBbs& b, const fs::path& e) {
             EXPECT_FALSE(fs::exists(e / "journal"));
             EXPECT_EQ(snapshotCount(b.history()), 1);
         }},
        {"the runner's own link", false,
         [](const toptest::TopBbs& b, const fs::path& e) { plantLink(e / "mine.db", b.history(), false); },
         {"--record"}, 0, "",
         [](const toptest::TopBbs& b, const fs::path& e) {
             EXPECT_EQ(snapshotCount((e / "mine.db").string()), 1);
             // The journal went beside the file itself, and is gone.
             EXPECT_FALSE(fs::exists(b.history() + "-journal"));
             EXPECT_FALSE(fs::exists(e / "mine.db-journal"));
         }},
        {"a FIFO, read", false, [](const toptest::TopBbs& b, const fs::path&) { ::mkfifo(b.history().c_str(), 0666); },
         {}, 74, "not a regular file", nullptr},
        {"a FIFO as the journal", false,
         [](const toptest::TopBbs& b, const fs::path&) {
             record(b, b.history());
             ::mkfifo((b.history() + "-journal").c_str(), 0666);
         },
         {"--record"}, 74, "top.db-journal: not a regular file", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.needsRoot && !root) continue;
        toptest::TopBbs bbs;
        bbs.setUsers(someUsers(20));
        fs::create_directory(bbs.dir.path() / "elsewhere");
        const fs::path elsewhere = bbs.dir.path() / "elsewhere";
        row.plant(bbs, elsewhere);
        std::vector<std::string> args = {"--history", bbs.history()};
        args.insert(args.end(), row.args.begin(), row.args.end());
        args.insert(args.end(), {"1", "out.pcb"});
        bbs.dir.write("out.pcb", "OLD");
        const auto r = bbs.top(args);
        EXPECT_EQ(r.exitCode, row.status) << r.err;
        if (row.status != 0) {
            EXPECT_NE(r.err.find(row.message), std::string::npos) << r.err;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
            EXPECT_EQ(testkit::readFile(bbs.dir.path() / "out.pcb"), "OLD");
        }
        if (row.after) row.after(bbs, elsewhere);
    }
}

// The name turned into a FIFO and back again, atomically and without end,
// while runs read the history: each finds the database or refuses the FIFO,
// none waits on it.
TEST(TopHistoryFiles, AFifoSwappedInWhileOpeningIsRefusedNotWaitedOn) {
    toptest::TopBbs bbs;
    bbs.setUsers(someUsers(20));
    record(bbs, bbs.history());
    const std::string fifo = (bbs.dir.path() / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    std::atomic<bool> done{false};
    std::thread swapper([&] {
        while (!done) ::renameat2(AT_FDCWD, bbs.history().c_str(), AT_FDCWD, fifo.c_str(), RENAME_EXCHANGE);
    });
    std::map<int, int> outcomes;
    for (int i = 0; i < 40; ++i) {
        testkit::RunOptions options;
        options.clearEnvironment = true;
        options.workingDirectory = bbs.dir.str();
        options.env = {{"TALLYROW_DRIVE_C", bbs.dir.str()}, {"TOLVEN", "C:\\TOLVEN"}};
        options.timeoutSeconds = 20;
        const auto r = testkit::run(TALLYROW_TOP_BINARY, {"--history", bbs.history(), "1", "-"}, options);
        ++outcomes[r.exitCode];
        EXPECT_TRUE(r.exitCode == 0 || r.exitCode == 74) << r.exitCode << " " << r.err;
    }
    done = true;
    swapper.join();
    EXPECT_EQ(outcomes.count(-1), 0u);
}

// Another account's journal beside root's history, made from another
// database whose pages say 999 users: never rolled back into it.
TEST(TopHistoryFiles, APlantedHotJournalIsRefusedNotRolledBack) {
    if (::geteuid() != 0) GTEST_SKIP() << "a file of another account needs root";
    toptest::TopBbs bbs;
    bbs.setUsers(someUsers(2000));
    record(bbs, bbs.history());
    const std::string forged = (bbs.dir.path() / "forged.db").string();
    fs::copy_file(bbs.history(), forged);
    runSql(forged, "UPDATE snapshot SET users = 999");
    leaveHotJournal(forged, "DELETE FROM counters");
    fs::rename(forged + "-journal", bbs.history() + "-journal");
    ASSERT_EQ(::chown((bbs.history() + "-journal").c_str(), otherAccount, otherAccount), 0);
    // Writable by all, as a folder the BBS accounts share.
    fs::permissions(bbs.dir.path(), fs::perms::all | fs::perms::sticky_bit);
    const std::string before = testkit::readFile(bbs.history());
    const auto recording = bbs.top({"--history", bbs.history(), "--record", "1", "-"});
    EXPECT_EQ(recording.exitCode, 74) << recording.err;
    EXPECT_NE(recording.err.find("top.db-journal: a journal of another account (uid 65534)"), std::string::npos)
        << recording.err;
    EXPECT_NE(recording.err.find("not rolled back"), std::string::npos) << recording.err;
    const auto reading = testkit::run(TALLYROW_INSPECT_FOR_TOP, {"--history", bbs.history()});
    EXPECT_EQ(reading.exitCode, 1) << reading.err;
    EXPECT_NE(reading.err.find("a journal of another account"), std::string::npos) << reading.err;
    EXPECT_TRUE(testkit::readFile(bbs.history()) == before);
    EXPECT_TRUE(fs::exists(bbs.history() + "-journal"));
    // Gone, the history is root's as it was.
    fs::remove(bbs.history() + "-journal");
    EXPECT_EQ(toptest::historyQuery(bbs.history(), "SELECT users FROM snapshot"), 2000);
}

// The journal is checked again when SQLite opens it, inside the recording:
// what was put at its name after the history was opened is refused too.
TEST(TopHistoryFiles, AJournalPutThereAfterTheOpenIsRefused) {
    const bool root = ::geteuid() == 0;
    struct Row {
        const char* name;
        bool needsRoot;
        std::function<void(const std::string& journal, const fs::path& elsewhere)> plant;
        const char* message;
    };
    const std::vector<Row> rows = {
        {"a FIFO", false, [](const std::string& j, const fs::path&) { ::mkfifo(j.c_str(), 0666); },
         "top.db-journal: not a regular file"},
        {"another account's link", true,
         [](const std::string& j, const fs::path& e) { plantLink(e / "journal", j, true); },
         "top.db-journal: a symbolic link of another account"},
        {"another account's empty journal", true,
         [](const std::string& j, const fs::path&) {
             std::ofstream(j).close();
             ASSERT_EQ(::chown(j.c_str(), otherAccount, otherAccount), 0);
         },
         "top.db-journal: a journal of another account (uid 65534)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.needsRoot && !root) continue;
        toptest::TopBbs bbs;
        bbs.setUsers(someUsers(20));
        record(bbs, bbs.history());
        fs::create_directory(bbs.dir.path() / "elsewhere");
        history::HistoryFile history;
        ASSERT_FALSE(history.open(bbs.history(), true, 100));
        ASSERT_FALSE(history.beginWrite());
        row.plant(bbs.history() + "-journal", bbs.dir.path() / "elsewhere");
        std::int64_t id = 0;
        history::HistoryProblem p = history.addSnapshot(2000000000, id);
        history::CounterRow user;
        user.name = "NEW";
        for (int i = 0; !p && i < 5000; ++i) {
            user.slot = i;
            p = history.addRow(id, user);
        }
        if (!p) p = history.finishSnapshot(id, 5000, {});
        if (!p) p = history.commit();
        EXPECT_TRUE(p);
        EXPECT_NE(p.message.find(row.message), std::string::npos) << p.message;
        history.close();
        EXPECT_FALSE(fs::exists(bbs.dir.path() / "elsewhere" / "journal"));
        // What was planted is left; gone, the history is as it was.
        EXPECT_TRUE(fs::exists(fs::symlink_status(bbs.history() + "-journal")));
        fs::remove(bbs.history() + "-journal");
        EXPECT_EQ(snapshotCount(bbs.history()), 1);
    }
}

TEST(TopHistoryFiles, OutThatIsTheHistoryIsRefused) {
    struct Row {
        const char* name;
        std::function<std::string(const toptest::TopBbs&)> out;  // OUT, made to name the history
        bool recordIt;
    };
    const std::vector<Row> rows = {
        {"the same name", [](const toptest::TopBbs& b) { return b.history(); }, true},
        {"the same name, read", [](const toptest::TopBbs& b) { return b.history(); }, false},
        {"a link to it",
         [](const toptest::TopBbs& b) {
             fs::create_symlink(b.history(), b.dir.path() / "link.pcb");
             return std::string("link.pcb");
         },
         true},
        {"a hard link",
         [](const toptest::TopBbs& b) {
             fs::create_hard_link(b.history(), b.dir.path() / "hard.pcb");
             return std::string("hard.pcb");
         },
         true},
        {"a DOS path to it", [](const toptest::TopBbs&) { return std::string("C:\\TOP.DB"); }, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        toptest::TopBbs bbs;
        bbs.setUsers(someUsers(20));
        record(bbs, bbs.history());
        const std::string out = row.out(bbs);
        const std::string before = testkit::readFile(bbs.history());
        std::vector<std::string> args = {"--history", bbs.history()};
        if (row.recordIt) args.push_back("--record");
        args.insert(args.end(), {"1", out});
        const auto r = bbs.top(args);
        EXPECT_EQ(r.exitCode, 64) << r.err;
        EXPECT_NE(r.err.find("is the history"), std::string::npos) << r.err;
        EXPECT_TRUE(testkit::readFile(bbs.history()) == before);
        EXPECT_FALSE(fs::exists(bbs.history() + "-journal"));
    }
    // A history not there yet, made by the run, named by OUT too: refused,
    // and not left behind.
    {
        toptest::TopBbs bbs;
        bbs.setUsers(someUsers(20));
        const auto r = bbs.top({"--history", bbs.history(), "--record", "1", bbs.history()});
        EXPECT_EQ(r.exitCode, 64) << r.err;
        EXPECT_NE(r.err.find("is the history"), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(bbs.history()));
        EXPECT_FALSE(fs::exists(bbs.history() + "-journal"));
    }
    // OUT - with standard output opened on the history: appended to, or
    // written over from its first byte.
    for (const char* redirect : {">>", "1<>"}) {
        SCOPED_TRACE(redirect);
        toptest::TopBbs bbs;
        bbs.setUsers(someUsers(20));
        record(bbs, bbs.history());
        const std::string before = testkit::readFile(bbs.history());
        testkit::RunOptions options;
        options.clearEnvironment = true;
        options.workingDirectory = bbs.dir.str();
        options.env = {{"TALLYROW_DRIVE_C", bbs.dir.str()}, {"TOLVEN", "C:\\TOLVEN"}, {"TOP", TALLYROW_TOP_BINARY},
                       {"HISTORY", bbs.history()}};
        const auto r = testkit::run(
            "/bin/sh", {"-c", std::string("exec \"$TOP\" --history \"$HISTORY\" --record 1 - ") + redirect + " \"$HISTORY\""},
            options);
        EXPECT_EQ(r.exitCode, 64) << r.err;
        EXPECT_NE(r.err.find("OUT - is standard output, which is the history"), std::string::npos) << r.err;
        EXPECT_TRUE(testkit::readFile(bbs.history()) == before);
        EXPECT_EQ(snapshotCount(bbs.history()), 1);
    }
}

// A run that stops before its snapshot is committed leaves no history it
// made: no empty file, no journal.
TEST(TopHistoryFiles, AFailedRunLeavesNoNewHistory) {
    struct Row {
        const char* name;
        std::function<void(const toptest::TopBbs&)> prepare;
        std::vector<std::string> args;  // between --history FILE --record and NODE OUT
        std::map<std::string, std::string> env;
        int status;
    };
    const std::vector<Row> rows = {
        {"no user base",
         [](const toptest::TopBbs& b) { fs::remove(b.data() / "USERS.DAT"); },
         {}, {}, 2},
        {"OUT in a folder not there", [](const toptest::TopBbs&) {}, {}, {}, 3},
        {"OUT's write fails", [](const toptest::TopBbs&) {}, {}, {{"TALLYROW_FAIL_CALL", "LAST:101"}}, 101},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        toptest::TopBbs bbs;
        bbs.setUsers(someUsers(30));
        row.prepare(bbs);
        std::vector<std::string> args = {"--history", bbs.history(), "--record"};
        args.insert(args.end(), row.args.begin(), row.args.end());
        args.insert(args.end(), {"1", row.status == 3 ? "gone/out.pcb" : "out.pcb"});
        std::map<std::string, std::string> env = row.env;
        if (env.count("TALLYROW_FAIL_CALL") != 0) {
            // The last counted host call of a complete run: OUT's close, after
            // its rename step.
            toptest::TopBbs probe;
            probe.setUsers(someUsers(30));
            unsigned calls = 0;
            for (unsigned n = 1; n < 200; ++n) {
                fs::remove(probe.history());
                const auto r = probe.top({"--history", probe.history(), "--record", "1", "out.pcb"},
                                         {{"TALLYROW_FAIL_CALL", std::to_string(n) + ":101"}});
                if (r.exitCode == 0) break;
                calls = n;
            }
            ASSERT_GT(calls, 0u);
            // OUT's flush comes before the commit: the call before the
            // rename step and the close.
            env["TALLYROW_FAIL_CALL"] = std::to_string(calls - 2) + ":101";
        }
        const auto r = bbs.top(args, env);
        EXPECT_EQ(r.exitCode, row.status) << r.err;
        EXPECT_FALSE(fs::exists(bbs.history())) << r.err;
        EXPECT_FALSE(fs::exists(bbs.history() + "-journal"));
    }
}

// The same for a run ended by a signal, held at each host file call in turn:
// the history it made is there only with its snapshot committed.
TEST(TopHistoryFiles, ASignalledRunLeavesNoNewEmptyHistory) {
    toptest::TopBbs bbs;
    bbs.setUsers(someUsers(300));
    int held = 0;
    for (unsigned n = 1; n <= 40; ++n) {
        SCOPED_TRACE("SIGTERM at call " + std::to_string(n));
        fs::remove(bbs.history());
        fs::remove(bbs.history() + "-journal");
        fs::remove(bbs.dir.path() / "held.txt");
        testkit::RunOptions options;
        options.clearEnvironment = true;
        options.workingDirectory = bbs.dir.str();
        options.env = {{"TALLYROW_DRIVE_C", bbs.dir.str()}, {"TOLVEN", "C:\\TOLVEN"}, {"TOP", TALLYROW_TOP_BINARY},
                       {"HISTORY", bbs.history()}, {"TALLYROW_FAIL_CALL", std::to_string(n) + ":hold"}};
        const auto r = testkit::run(
            "/bin/sh",
            {"-c", "\"$TOP\" --history \"$HISTORY\" --record 1 out.pcb 2>held.txt & "
                   "while ! grep -q held held.txt 2>/dev/null && kill -0 $! 2>/dev/null; do sleep 0.01; done; "
                   "if grep -q held held.txt; then echo held; kill -TERM $!; fi; wait $!; echo $?"},
            options);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        if (r.out.rfind("held\n", 0) != 0) break;  // past the run's last call
        ++held;
        EXPECT_FALSE(fs::exists(bbs.history() + "-journal"));
        if (fs::exists(bbs.history())) {
            EXPECT_EQ(snapshotCount(bbs.history()), 1);
        }
    }
    EXPECT_GT(held, 5);
}

// On an ext4 image shut down without flushing its journal right after an
// exit 0 (as a power cut leaves it), the snapshot recorded is there when it
// is mounted again, whatever OUT is.
TEST(TopHistoryFiles, ARecordedSnapshotSurvivesAPowerCut) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount an ext4 image";
    const char* tools[] = {"/usr/sbin/mkfs.ext4", "/bin/mount", "/bin/umount"};
    for (const char* tool : tools)
        if (::access(tool, X_OK) != 0) GTEST_SKIP() << tool << " is not there";
    toptest::TopBbs bbs;
    bbs.setUsers(someUsers(500));
    const fs::path image = bbs.dir.path() / "ext4.img";
    const fs::path mnt = bbs.dir.path() / "mnt";
    fs::create_directories(mnt);
    { std::ofstream(image).close(); }
    fs::resize_file(image, 32u << 20);
    ASSERT_EQ(testkit::run(tools[0], {"-q", "-F", image.string()}).exitCode, 0);
    auto mount = [&] { return testkit::run(tools[1], {"-o", "loop", image.string(), mnt.string()}).exitCode == 0; };
    if (!mount()) GTEST_SKIP() << "the image cannot be mounted here";
    struct Unmount {
        std::string umount, mnt;
        ~Unmount() { testkit::run(umount, {mnt}); }
    } unmount{tools[2], mnt.string()};
    const std::string nullDevice = (bbs.dir.path() / "null").string();
    ASSERT_EQ(::mknod(nullDevice.c_str(), S_IFCHR | 0666, ::makedev(1, 3)), 0);
    const std::string history = (mnt / "top.db").string();
    const std::vector<std::pair<const char*, std::string>> outs = {
        {"standard output", "-"},
        {"a null device", nullDevice},
        {"a file on the same file system", (mnt / "top.pcb").string()},
        {"a file on another file system", (bbs.dir.path() / "top.pcb").string()},
    };
    record(bbs, history);
    for (const auto& [kind, out] : outs) {
        for (int trial = 0; trial < 3; ++trial) {
            SCOPED_TRACE(std::string(kind) + ", trial " + std::to_string(trial));
            ::sync();
            const std::int64_t expected = snapshotCount(history) + 1;
            const auto r = bbs.top({"--history", history, "--record", "1", out});
            ASSERT_EQ(r.exitCode, 0) << r.err;
            // EXT4_IOC_SHUTDOWN with EXT4_GOING_FLAGS_NOLOGFLUSH.
            const int fd = ::open(mnt.c_str(), O_RDONLY | O_DIRECTORY);
            std::uint32_t flags = 2;
            const bool shut = fd >= 0 && ::ioctl(fd, _IOR('X', 125, std::uint32_t), &flags) == 0;
            if (fd >= 0) ::close(fd);
            testkit::run(tools[2], {mnt.string()});
            if (!shut) GTEST_SKIP() << "the kernel cannot shut the file system down";
            ASSERT_TRUE(mount());
            EXPECT_EQ(snapshotCount(history), expected);
            EXPECT_FALSE(fs::exists(history + "-journal"));
        }
    }
}

// Where the commit falls among OUT's steps, in the system calls of real
// runs: a new OUT is flushed before the journal's removal (the commit) and
// renamed after it; standard output is written after it.
TEST(TopHistoryFiles, OutIsFlushedBeforeTheCommitAndPlacedAfterIt) {
    const char* strace = "/usr/bin/strace";
    if (::access(strace, X_OK) != 0) GTEST_SKIP() << "strace is not installed";
    toptest::TopBbs bbs;
    bbs.setUsers(someUsers(50));
    fs::create_directory(bbs.dir.path() / "h");
    const std::string history = (bbs.dir.path() / "h" / "top.db").string();
    record(bbs, history);
    for (const std::string out : {"out.pcb", "-"}) {
        SCOPED_TRACE(out);
        const fs::path log = bbs.dir.path() / "strace.log";
        testkit::RunOptions options;
        options.clearEnvironment = true;
        options.workingDirectory = bbs.dir.str();
        options.env = {{"TALLYROW_DRIVE_C", bbs.dir.str()}, {"TOLVEN", "C:\\TOLVEN"}};
        const auto r = testkit::run(strace, {"-f", "-y", "-qq", "-o", log.string(), "-e",
                                             "trace=fsync,fdatasync,linkat,rename,renameat,renameat2,unlink,unlinkat,write",
                                             TALLYROW_TOP_BINARY, "--history", history, "--record", "1", out},
                                    options);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::string dir = bbs.dir.str() + "/";
        int flushed = -1, committed = -1, placed = -1, written = -1, line = 0;
        // OUT's new file: unnamed (#inode) or hidden (.out.pcb...tmp).
        const std::regex flush("f(data)?sync\\(\\d+<" + dir + "[#.][^/>]*>.*= 0");
        std::istringstream lines(testkit::readFile(log));
        for (std::string text; std::getline(lines, text); ++line) {
            if (std::regex_search(text, flush) && flushed < 0) flushed = line;
            if (text.find("unlink") != std::string::npos && text.find("top.db-journal") != std::string::npos &&
                text.find("= 0") != std::string::npos)
                committed = line;
            if (std::regex_search(text, std::regex("(linkat|rename)")) && text.find("out.pcb") != std::string::npos &&
                placed < 0)
                placed = line;
            if (text.find("write(1<") != std::string::npos && written < 0) written = line;
        }
        ASSERT_GE(committed, 0) << testkit::readFile(log);
        if (out == "-") {
            EXPECT_GT(written, committed) << testkit::readFile(log);
        } else {
            EXPECT_GE(flushed, 0) << testkit::readFile(log);
            EXPECT_LT(flushed, committed) << testkit::readFile(log);
            EXPECT_GT(placed, committed) << testkit::readFile(log);
        }
    }
}

// A commit that cannot take the lock (a reader holds the history past the
// wait) stops with 75 before OUT is touched, whatever kind of OUT; the
// journal goes with the rollback. OUT in place: a file in a folder the
// (unprivileged) runner may not add to.
TEST(TopHistoryFiles, ABusyCommitLeavesOutAndTheHistoryAsTheyWere) {
    toptest::TopBbs bbs;
    bbs.setUsers(someUsers(200));
    record(bbs, bbs.history());
    fs::create_directory(bbs.dir.path() / "fixed");
    bbs.dir.write("fixed/out.pcb", "OLD");
    bbs.dir.write("out.pcb", "OLD");
    testkit::handOverTree(bbs.dir.path());
    fs::permissions(bbs.dir.path() / "fixed", fs::perms::owner_read | fs::perms::owner_exec);
    for (const std::string out : {"-", "out.pcb", "fixed/out.pcb"}) {
        SCOPED_TRACE(out);
        sqlite3* reader = nullptr;
        ASSERT_EQ(sqlite3_open(bbs.history().c_str(), &reader), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM snapshot", nullptr, nullptr, nullptr), SQLITE_OK);
        testkit::RunOptions options;
        options.clearEnvironment = true;
        options.workingDirectory = bbs.dir.str();
        options.env = {{"TALLYROW_DRIVE_C", bbs.dir.str()}, {"TOLVEN", "C:\\TOLVEN"}, {"TALLYROW_HISTORY_WAIT", "200"}};
        options.unprivileged = true;
        const auto r = testkit::run(TALLYROW_TOP_BINARY, {"--history", bbs.history(), "--record", "1", out}, options);
        sqlite3_exec(reader, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(reader);
        EXPECT_EQ(r.exitCode, 75) << r.err;
        EXPECT_EQ(r.out, "");
        if (out != "-") {
            EXPECT_EQ(testkit::readFile(bbs.dir.path() / out), "OLD");
        }
        EXPECT_FALSE(fs::exists(bbs.history() + "-journal"));
        EXPECT_EQ(snapshotCount(bbs.history()), 1);
    }
}

// A recording that fails for want of room (ulimit -f) rolls its journal
// back before it exits: the next reader finds the history as it was.
TEST(TopHistoryFiles, ARecordingThatRunsOutOfRoomRollsBack) {
    toptest::TopBbs bbs;
    bbs.setUsers(someUsers(20000));
    record(bbs, bbs.history());
    const std::string before = testkit::readFile(bbs.history());
    const auto kilobytes = fs::file_size(bbs.history()) / 1024 + 8;
    testkit::RunOptions options;
    options.clearEnvironment = true;
    options.workingDirectory = bbs.dir.str();
    options.env = {{"TALLYROW_DRIVE_C", bbs.dir.str()}, {"TOLVEN", "C:\\TOLVEN"}, {"TOP", TALLYROW_TOP_BINARY},
                   {"HISTORY", bbs.history()}};
    const auto r = testkit::run("/bin/bash", {"-c", "ulimit -f " + std::to_string(kilobytes) +
                                                        " && exec \"$TOP\" --history \"$HISTORY\" --record 1 -"},
                                options);
    EXPECT_EQ(r.exitCode, 74) << r.err;
    EXPECT_NE(r.err.find("nothing written"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(fs::exists(bbs.history() + "-journal"));
    EXPECT_TRUE(testkit::readFile(bbs.history()) == before);
}

// A journal a killed recording left, in a folder the reader may not change:
// the reader says so and stops with 74, until a run that may write the
// history rolls it back.
TEST(TopHistoryFiles, AReaderThatMayNotRollBackSaysWhy) {
    toptest::TopBbs bbs;
    bbs.setUsers(someUsers(2000));
    fs::create_directory(bbs.dir.path() / "h");
    const std::string history = (bbs.dir.path() / "h" / "top.db").string();
    record(bbs, history);
    leaveHotJournal(history, "DELETE FROM counters");
    testkit::handOverTree(bbs.dir.path());
    const fs::perms readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    fs::permissions(history, readOnly);
    fs::permissions(history + "-journal", readOnly);
    fs::permissions(bbs.dir.path() / "h", fs::perms::owner_read | fs::perms::owner_exec);
    testkit::RunOptions options;
    options.clearEnvironment = true;
    options.workingDirectory = bbs.dir.str();
    options.env = {{"TALLYROW_DRIVE_C", bbs.dir.str()}, {"TOLVEN", "C:\\TOLVEN"}};
    options.unprivileged = true;
    const auto read = testkit::run(TALLYROW_TOP_BINARY, {"--history", history, "1", "-"}, options);
    EXPECT_EQ(read.exitCode, 74) << read.err;
    EXPECT_NE(read.err.find("an interrupted recording left a journal; the next --record, or any run that may write "
                            "the history, rolls it back"),
              std::string::npos)
        << read.err;
    EXPECT_EQ(read.out, "");
    const auto inspected = testkit::run(TALLYROW_INSPECT_FOR_TOP, {"--history", history}, options);
    EXPECT_EQ(inspected.exitCode, 1) << inspected.err;
    EXPECT_NE(inspected.err.find("an interrupted recording left a journal"), std::string::npos) << inspected.err;

    fs::permissions(bbs.dir.path() / "h", fs::perms::owner_all);
    fs::permissions(history, fs::perms::owner_read | fs::perms::owner_write);
    fs::permissions(history + "-journal", fs::perms::owner_read | fs::perms::owner_write);
    options.workingDirectory = bbs.dir.str();
    const auto recorded = testkit::run(TALLYROW_TOP_BINARY, {"--history", history, "--record", "1", "-"}, options);
    EXPECT_EQ(recorded.exitCode, 0) << recorded.err;
    EXPECT_FALSE(fs::exists(history + "-journal"));
    EXPECT_EQ(toptest::historyQuery(history, "SELECT sum(users) FROM counters"), 4000);
}

// A history that is only read gets nothing made beside it; values a
// history cannot hold make it damaged.
TEST(TopHistoryFiles, AReadHistoryIsLeftAsItIsAndCheckedForRange) {
    struct Row {
        const char* name;
        const char* sql;  // on a history of one snapshot
        const char* message;
    };
    const std::vector<Row> rows = {
        {"in WAL mode", "PRAGMA journal_mode = WAL", "in WAL mode"},
        {"users below 0", "UPDATE snapshot SET users = -9223372036854775808", "damaged: a snapshot's count of users"},
        {"a time before 1970", "UPDATE snapshot SET taken = -1", "damaged: a snapshot's time is outside"},
        {"a time after 9999", "UPDATE snapshot SET taken = 253402300800", "damaged: a snapshot's time is outside"},
        {"users as text", "UPDATE snapshot SET users = 'thirty'", "damaged: a snapshot holds a value that is no whole number"},
        {"a total as a real number", "UPDATE snapshot SET calls = 1.5", "damaged: a snapshot holds a value"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        toptest::TopBbs bbs;
        bbs.setUsers(someUsers(30));
        fs::create_directory(bbs.dir.path() / "h");
        const std::string history = (bbs.dir.path() / "h" / "top.db").string();
        record(bbs, history);
        runSql(history, row.sql);
        const auto names = namesIn(bbs.dir.path() / "h");
        const std::string before = testkit::readFile(history);
        // A run that reads the snapshot: the start of a day's period at the
        // end of time, or the oldest one when none is that old.
        const auto listed = bbs.top({"--history", history, "--period", "1d", "1", "-"},
                                    {{"TALLYROW_TOP_TIME", "253402300799"}});
        EXPECT_EQ(listed.exitCode, 74) << listed.err;
        EXPECT_NE(listed.err.find(row.message), std::string::npos) << listed.err;
        const auto inspected = testkit::run(TALLYROW_INSPECT_FOR_TOP, {"--history", history});
        EXPECT_EQ(inspected.exitCode, 1) << inspected.err;
        EXPECT_NE(inspected.err.find(row.message), std::string::npos) << inspected.err;
        EXPECT_EQ(inspected.out, "");
        EXPECT_EQ(namesIn(bbs.dir.path() / "h"), names);
        EXPECT_TRUE(testkit::readFile(history) == before);
    }
}

// A time no look-up by time would meet (text and blobs sort after every
// number, numbers beyond the years asked for are never asked for) makes the
// history damaged for every run, not a snapshot passed over.
TEST(TopHistoryFiles, ATimeTheLookUpsPassOverIsFoundAllTheSame) {
    const std::vector<std::pair<const char*, const char*>> rows = {
        {"text", "'soon'"}, {"a blob", "x'00'"}, {"after 9999", "253402300800"}, {"before 1970", "-86400"}};
    for (const auto& [name, value] : rows) {
        SCOPED_TRACE(name);
        toptest::TopBbs bbs;
        bbs.setUsers(someUsers(30));
        const std::int64_t monday = 1793592000;
        for (std::int64_t t : {monday, monday + 8 * 86400})
            ASSERT_EQ(bbs.top({"--history", bbs.history(), "--record", "1", "-"}, {{"TALLYROW_TOP_TIME", std::to_string(t)}})
                          .exitCode,
                      0);
        runSql(bbs.history(), std::string("UPDATE snapshot SET taken = ") + value +
                                  " WHERE id = (SELECT max(id) FROM snapshot)");
        const std::map<std::string, std::string> later = {{"TALLYROW_TOP_TIME", std::to_string(monday + 9 * 86400)}};
        for (const bool recording : {false, true}) {
            SCOPED_TRACE(recording ? "recording" : "reading");
            std::vector<std::string> args = {"--history", bbs.history(), "--period", "week", "--json", "1", "-"};
            if (recording) args.insert(args.begin() + 2, "--record");
            const auto r = bbs.top(args, later);
            EXPECT_EQ(r.exitCode, 74) << r.err << r.out;
            EXPECT_NE(r.err.find("damaged: a snapshot's time is outside the years 1970 to 9999"), std::string::npos)
                << r.err;
            EXPECT_EQ(r.out, "");
        }
        EXPECT_EQ(snapshotCount(bbs.history()), 2);
    }
}

// A chunk of users whose stored bytes are longer than its users can fill,
// or not bytes at all, is damage found before it is copied: a 200 MB one
// under an address-space limit stops with 74, never an abort.
TEST(TopHistoryFiles, AChunkIsBoundedBeforeItIsRead) {
    struct Row {
        const char* name;
        const char* sql;
        int limitKilobytes;  // ulimit -v, or 0
    };
    const std::vector<Row> rows = {
        {"200 MB of zeros", "UPDATE counters SET packed = zeroblob(200000000)", 1000000},
        {"one byte too long", "UPDATE counters SET users = 1, packed = zeroblob(302)", 0},
        {"text", "UPDATE counters SET packed = 'USER'", 0},
        {"a real first slot", "UPDATE counters SET first_slot = 0.5", 0},
        {"a user count as text", "UPDATE counters SET users = 'thirty'", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        toptest::TopBbs bbs;
        bbs.setUsers(someUsers(30));
        record(bbs, bbs.history());
        runSql(bbs.history(), row.sql);
        testkit::RunOptions options;
        options.clearEnvironment = true;
        options.workingDirectory = bbs.dir.str();
        options.env = {{"TALLYROW_DRIVE_C", bbs.dir.str()}, {"TOLVEN", "C:\\TOLVEN"}, {"TOP", TALLYROW_TOP_BINARY},
                       {"HISTORY", bbs.history()}};
        // Under AddressSanitizer no address-space limit can hold; the bound
        // is still checked before the blob is read.
        const bool limited = row.limitKilobytes > 0 && !testkit::addressSanitizer;
        const std::string limit = limited ? "ulimit -v " + std::to_string(row.limitKilobytes) + " && " : "";
        const auto r = testkit::run(
            "/bin/sh", {"-c", limit + "exec \"$TOP\" --history \"$HISTORY\" --record --period 1d 1 -"},
            [&] {
                auto o = options;
                o.env["TALLYROW_TOP_TIME"] = "4000000000";
                return o;
            }());
        EXPECT_EQ(r.exitCode, 74) << r.err;
        EXPECT_NE(r.err.find("damaged: a chunk"), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_FALSE(fs::exists(bbs.history() + "-journal"));
        EXPECT_EQ(snapshotCount(bbs.history()), 1);
    }
}

}  // namespace
