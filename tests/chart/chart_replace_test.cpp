// What replacing the chart keeps, and where a new file cannot stand in for
// the old one, seen on the real programs: the old chart's ACL and
// attributes, a chart of more than one name, folders that let no name go
// (append-only, immutable), temporary names on a file system that rebuilds
// whole paths, FIFOs and sockets in the chart's place, and a live run's
// temporary file seen from another PID namespace.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/bbs_config_builder.h"
#include "support/door_info_builder.h"
#include "support/launcher.h"
#include "support/node_stats_builder.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"
#include "support/user_record_builder.h"

namespace fs = std::filesystem;

namespace {

using testkit::describe;
using testkit::Launch;
using testkit::Outcome;
using testkit::runToEnd;

const std::string previousChart = "PREVIOUS CHART\r\n";

// A complete chart: it ends with the footer's last line.
bool completeChart(const std::string& text) {
    return text.rfind("@CLS@", 0) == 0 && text.size() > 7 && text.substr(text.size() - 7) == "\xA7@X07\r\n";
}

std::string viewer() { return std::string(TALLYROW_BUILD_DIR) + "/viewer/tallyrow-view"; }

// A host program by name from the system directories; "" when there is none.
std::string tool(const std::string& name) {
    for (const char* dir : {"/usr/bin", "/bin", "/usr/sbin", "/sbin", "/usr/local/bin"}) {
        const std::string path = std::string(dir) + "/" + name;
        if (::access(path.c_str(), X_OK) == 0) return path;
    }
    return {};
}

std::vector<std::string> names(const fs::path& dir) {
    std::vector<std::string> all;
    for (const auto& entry : fs::directory_iterator(dir)) all.push_back(entry.path().filename().string());
    std::sort(all.begin(), all.end());
    return all;
}

ino_t inode(const fs::path& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// ---------------------------------------------------------------------------
// Extended attributes, set and read with the host's calls.

// One entry of a POSIX ACL as the kernel stores it in system.posix_acl_*:
// a tag, the permission bits (r 4, w 2, x 1) and, for a named user or
// group, its id.
struct AclEntry {
    enum Tag : std::uint16_t { owner = 0x01, user = 0x02, owningGroup = 0x04, group = 0x08, mask = 0x10, other = 0x20 };
    Tag tag;
    std::uint16_t perms;
    std::uint32_t id = 0xFFFFFFFFu;
};

// The attribute's bytes: version 2, then the entries in the kernel's order.
std::string aclBytes(const std::vector<AclEntry>& entries) {
    std::string bytes;
    auto put = [&](std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    put(2, 4);
    for (const AclEntry& e : entries) {
        put(e.tag, 2);
        put(e.perms, 2);
        put(e.id, 4);
    }
    return bytes;
}

// A chart others may only read, with a named user who may read it too.
const std::string namedReaderAcl = aclBytes({{AclEntry::owner, 6},
                                             {AclEntry::user, 4, 4242},
                                             {AclEntry::owningGroup, 4},
                                             {AclEntry::mask, 4},
                                             {AclEntry::other, 0}});
// A folder whose new files a named user may write.
const std::string writerDefaultAcl = aclBytes({{AclEntry::owner, 7},
                                               {AclEntry::user, 7, 4242},
                                               {AclEntry::owningGroup, 5},
                                               {AclEntry::mask, 7},
                                               {AclEntry::other, 0}});

int setAttribute(const fs::path& path, const std::string& name, const std::string& value) {
    return ::setxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0) == 0 ? 0 : errno;
}

std::optional<std::string> attribute(const fs::path& path, const std::string& name) {
    std::string value(65536, '\0');
    const ssize_t n = ::getxattr(path.c_str(), name.c_str(), value.data(), value.size());
    if (n < 0) return std::nullopt;
    value.resize(static_cast<std::size_t>(n));
    return value;
}

// ---------------------------------------------------------------------------

class ChartReplace : public ::testing::Test {
protected:
    void SetUp() override {
        // The string table's folder inside the tree: a row that hands the
        // tree to another account keeps its configuration's folders allowed.
        testkit::BbsConfigBuilder().dataPath(data().string()).stringTablePath(root().string()).writeTo(root() / "CONFIG.1");
        testkit::DoorInfoBuilder().userName("SYSOP").write(data() / "TOLDOOR.1");
        dir.write("data/USERS.DAT", testkit::usersFile({
            testkit::UserRecordBuilder().name("SYSOP").location("HOME").upBytes(1234567).upFiles(12),
            testkit::UserRecordBuilder().name("PIXEL PUSHER").location("NORTH").upBytes(1290004112).upFiles(5023),
        }));
        testkit::NodeStatsBuilder().weekUpBytes(1234567).weekUpFiles(12).weekCalls(345).writeTo(data() / "bbs1.dat");
        dir.write("data/talrow.pcb", previousChart);
    }

    fs::path root() const { return dir.path(); }
    fs::path data() const { return root() / "data"; }
    fs::path chart() const { return data() / "talrow.pcb"; }

    Launch launch(std::vector<std::string> args = {"1"}) const {
        Launch l;
        l.args = std::move(args);
        l.env = {{"TOLVEN", root().string()}};
        l.workingDirectory = root().string();
        return l;
    }

    testkit::TempDir dir;
};

// A replaced chart (and a viewer's output) keeps what the old file carried:
// its ACL, byte for byte, so the mask stays what it was and a named user
// keeps the access it had, its user.* attributes, its mode; a chart without
// an ACL gets none from its folder's default ACL. Where the attributes cannot
// be read (a chart its owner may only write), and for a chart of two names,
// the file is written in place and keeps everything, every name showing the
// new chart.
TEST_F(ChartReplace, KeepsWhatTheOldChartCarried) {
    const fs::path probe = dir.write("probe", "x");
    if (setAttribute(probe, "user.tallyrow.probe", "1") != 0)
        GTEST_SKIP() << "the file system of TMPDIR (" << root() << ") keeps no extended attributes: "
                     << std::strerror(errno);
    const bool acls = setAttribute(probe, "system.posix_acl_access", namedReaderAcl) == 0;
    fs::remove(probe);
    fs::create_directories(root() / "web");
    struct Case {
        const char* name;
        bool needsAcl;
        std::string acl;          // the old chart's, "" for none
        std::string folderAcl;    // the data folder's default ACL, "" for none
        fs::perms mode;
        bool secondName;          // web/talrow.pcb is a hard link to the chart
        bool unprivileged;        // run as the unprivileged user, owner of the tree
        bool viewer;              // the viewer's ANSI export replaces the file instead
        bool inPlace;             // the same file afterwards
    };
    const fs::perms rw_r = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    const std::vector<Case> cases = {
        {"ACL and attributes", true, namedReaderAcl, "", rw_r, false, false, false, false},
        {"ACL and attributes, as the unprivileged owner", true, namedReaderAcl, "", rw_r, false, true, false, false},
        {"attributes alone", false, "", "", rw_r | fs::perms::others_read, false, false, false, false},
        {"no ACL in a folder with a default ACL", true, "", writerDefaultAcl, rw_r, false, false, false, false},
        {"the viewer's output, ACL and attributes", true, namedReaderAcl, "", rw_r, false, false, true, false},
        {"attributes its owner cannot read: in place", false, "", "", fs::perms::owner_write, false, true, false, true},
        {"a chart of two names: in place", false, "", "", rw_r, true, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsAcl && !acls) {
            std::printf("row not run: %s (the file system of TMPDIR keeps no POSIX ACLs)\n", c.name);
            continue;
        }
        const fs::path target = c.viewer ? root() / "web/talrow.ans" : chart();
        // Fresh files, which carry nothing of the row before.
        for (const fs::path& p : {chart(), root() / "web/talrow.pcb", root() / "web/talrow.ans"}) fs::remove(p);
        ::removexattr(data().c_str(), "system.posix_acl_default");
        dir.write("data/talrow.pcb", previousChart);
        if (c.viewer) dir.write("web/talrow.ans", "an older export");
        if (!c.folderAcl.empty()) { ASSERT_EQ(setAttribute(data(), "system.posix_acl_default", c.folderAcl), 0); }
        ASSERT_EQ(setAttribute(target, "user.origin", "drawn by hand"), 0);
        ASSERT_EQ(setAttribute(target, "user.empty", ""), 0);
        if (!c.acl.empty()) { ASSERT_EQ(setAttribute(target, "system.posix_acl_access", c.acl), 0); }
        if (c.secondName) fs::create_hard_link(chart(), root() / "web/talrow.pcb");
        if (c.unprivileged) testkit::handOverTree(root());
        fs::permissions(target, c.mode);
        struct stat before{};
        ASSERT_EQ(::stat(target.c_str(), &before), 0);
        const std::optional<std::string> acl = attribute(target, "system.posix_acl_access");
        EXPECT_EQ(acl.has_value(), !c.acl.empty());

        Launch l = c.viewer ? launch({chart().string(), "--ans", target.string(), "--title", "T"}) : launch();
        if (c.viewer) l.program = viewer();
        l.unprivileged = c.unprivileged;
        const Outcome o = runToEnd(l);
        ASSERT_EQ(o.exitCode, 0) << describe(o);

        struct stat after{};
        ASSERT_EQ(::stat(target.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino == before.st_ino, c.inPlace) << (c.inPlace ? "written in place" : "a new file");
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(attribute(target, "system.posix_acl_access"), acl) << "the same ACL, or none where there was none";
        // Readable here too (the test may be the owner without root's rights).
        fs::permissions(target, fs::perms::owner_all);
        EXPECT_EQ(attribute(target, "user.origin"), std::optional<std::string>("drawn by hand"));
        EXPECT_EQ(attribute(target, "user.empty"), std::optional<std::string>(""));
        if (c.viewer) {
            EXPECT_NE(testkit::readFile(target).find("SAUCE00"), std::string::npos);
        } else {
            EXPECT_TRUE(completeChart(testkit::readFile(chart())));
        }
        if (c.secondName) {
            EXPECT_TRUE(completeChart(testkit::readFile(root() / "web/talrow.pcb"))) << "the other name shows it too";
            EXPECT_EQ(after.st_nlink, 2u);
        }
        EXPECT_EQ(names(data()), (std::vector<std::string>{"TOLDOOR.1", "USERS.DAT", "bbs1.dat", "talrow.pcb"}));
    }
}

// A FIFO in the chart's place is written while a process reads it (the
// writes waiting on a slow reader as usual); one that no process
// reads stops the run with 101 at once instead of leaving it waiting for
// ever. A socket, which no open can write to, is refused with 5 and left as
// it was. Nothing is made beside any of them.
TEST_F(ChartReplace, TargetsThatAreNoFile) {
    const fs::path fifo = data() / "chart.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    const fs::path socketPath = data() / "chart.sock";
    const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listening, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const bool haveSocket = socketPath.string().size() < sizeof address.sun_path;
    if (haveSocket) {
        std::memcpy(address.sun_path, socketPath.c_str(), socketPath.string().size() + 1);
        ASSERT_EQ(::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
        ASSERT_EQ(::listen(listening, 1), 0);
    }
    struct Case {
        const char* name;
        fs::path target;
        bool reader;
        int exitCode;
        const char* says;
    };
    const std::vector<Case> cases = {
        {"a FIFO someone reads", fifo, true, 0, ""},
        {"a FIFO no process reads", fifo, false, 101, "a FIFO that no process reads"},
        {"a socket", socketPath, false, 5, "a socket, not a file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.target == socketPath && !haveSocket) {
            std::printf("row not run: %s (the test's path is too long for a socket's address)\n", c.name);
            continue;
        }
        const std::vector<std::string> before = names(data());
        // The pipe held all but a few bytes before the run, read only after
        // a while: the chart's writes must wait for the reader.
        const std::size_t filled = 4000;
        int readFd = -1, fillFd = -1;
        std::string received;
        std::thread drain;
        if (c.reader) {
            readFd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
            ASSERT_GE(readFd, 0);
            ::fcntl(readFd, F_SETFL, 0);
            ::fcntl(readFd, F_SETPIPE_SZ, 4096);
            fillFd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            ASSERT_GE(fillFd, 0);
            ASSERT_EQ(::write(fillFd, std::string(filled, 'f').data(), filled), static_cast<ssize_t>(filled));
            drain = std::thread([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                char buffer[512];
                for (ssize_t n; (n = ::read(readFd, buffer, sizeof buffer)) > 0;) received.append(buffer, static_cast<std::size_t>(n));
            });
        }
        const auto start = std::chrono::steady_clock::now();
        const Outcome o = runToEnd(launch({"1", c.target.string()}));
        const auto took = std::chrono::steady_clock::now() - start;
        if (c.reader) {
            ::close(fillFd);
            drain.join();
            ::close(readFd);
        }
        EXPECT_FALSE(o.timedOut) << "the run waited";
        EXPECT_LT(took, std::chrono::seconds(10));
        EXPECT_EQ(o.exitCode, c.exitCode) << describe(o);
        EXPECT_NE(o.err.find(c.says), std::string::npos) << o.err;
        if (c.reader) {
            EXPECT_EQ(received.substr(0, filled), std::string(filled, 'f'));
            EXPECT_TRUE(completeChart(received.substr(filled))) << received.size() << " bytes";
        }
        EXPECT_EQ(names(data()), before);
        EXPECT_TRUE(fs::is_fifo(fifo));
    }
    if (haveSocket) { EXPECT_TRUE(fs::is_socket(socketPath)); }
    ::close(listening);
}

// ---------------------------------------------------------------------------
// Real file systems, mounted for the test (root only).

// A file system mounted on `mnt` for as long as the object lives: an ext4
// image on a loop device, or a bindfs view of a folder. `reason` says why not
// where it could not be mounted.
class Mounted {
public:
    static Mounted ext4(const fs::path& image, const fs::path& mnt) {
        Mounted m;
        const std::string mkfs = tool("mkfs.ext4"), mount = tool("mount");
        if (::geteuid() != 0 || mkfs.empty() || mount.empty()) {
            m.reason = "needs root, mkfs.ext4 (e2fsprogs) and mount for an ext4 image";
            return m;
        }
        fs::create_directories(mnt);
        { std::ofstream(image).close(); }
        fs::resize_file(image, 32u << 20);
        if (testkit::run(mkfs, {"-q", "-F", image.string()}).exitCode != 0 ||
            testkit::run(mount, {"-o", "loop", image.string(), mnt.string()}).exitCode != 0) {
            m.reason = "the ext4 image cannot be mounted here";
            return m;
        }
        m.mnt_ = mnt;
        return m;
    }
    static Mounted bindfs(const fs::path& source, const fs::path& mnt) {
        Mounted m;
        const std::string bindfs = tool("bindfs");
        if (::geteuid() != 0 || bindfs.empty() || !fs::exists("/dev/fuse")) {
            m.reason = "needs root, bindfs and /dev/fuse";
            return m;
        }
        fs::create_directories(source);
        fs::create_directories(mnt);
        if (testkit::run(bindfs, {source.string(), mnt.string()}).exitCode != 0) {
            m.reason = "bindfs cannot mount here";
            return m;
        }
        m.mnt_ = mnt;
        return m;
    }
    Mounted(Mounted&& other) noexcept : reason(std::move(other.reason)), mnt_(std::exchange(other.mnt_, {})) {}
    ~Mounted() {
        if (!mnt_.empty()) testkit::run(tool("umount"), {mnt_.string()});
    }
    bool mounted() const { return !mnt_.empty(); }
    std::string reason;

private:
    Mounted() = default;
    fs::path mnt_;
};

// Sets (or clears) a file system flag such as FS_APPEND_FL on a directory;
// cleared again when the object goes, so the test can clean up.
class DirectoryFlag {
public:
    DirectoryFlag(const fs::path& dir, int flag) : dir_(dir), flag_(flag) { ok_ = change(true); }
    ~DirectoryFlag() {
        if (ok_) change(false);
    }
    DirectoryFlag(const DirectoryFlag&) = delete;
    DirectoryFlag& operator=(const DirectoryFlag&) = delete;
    bool ok() const { return ok_; }

private:
    bool change(bool set) {
        const int fd = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = set ? flags | flag_ : flags & ~flag_;
        done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close(fd);
        return done;
    }
    fs::path dir_;
    int flag_;
    bool ok_ = false;
};

// A folder that lets no name go (chattr +a, +i) is decided before anything
// is written: an existing chart there is written in place (the same file,
// cut to the new chart's length), a chart not there yet stops the run with 5
// and nothing is made, where before each run left a chart-sized temporary
// file no run could remove. The unprivileged user's run sees it too, also
// in such a folder it may not list (0300). The viewer's outputs alike.
TEST_F(ChartReplace, FoldersThatLetNoNameGo) {
    Mounted ext4 = Mounted::ext4(root() / "ext4.img", root() / "mnt");
    if (!ext4.mounted()) GTEST_SKIP() << ext4.reason;
    const fs::path folder = root() / "mnt/charts";
    struct Case {
        const char* name;
        int flag;
        bool chartThere;
        bool unprivileged;
        fs::perms folderMode;
        bool viewer;
        int exitCode;
    };
    const std::vector<Case> cases = {
        {"append-only, chart there", FS_APPEND_FL, true, false, fs::perms::all, false, 0},
        {"append-only, no chart yet", FS_APPEND_FL, false, false, fs::perms::all, false, 5},
        {"append-only, chart there, as the unprivileged user", FS_APPEND_FL, true, true, fs::perms::all, false, 0},
        {"append-only and not listable (0300), as the unprivileged user", FS_APPEND_FL, true, true,
         fs::perms::owner_write | fs::perms::owner_exec, false, 0},
        {"append-only, the viewer's export there", FS_APPEND_FL, true, false, fs::perms::all, true, 0},
        {"append-only, no export yet", FS_APPEND_FL, false, false, fs::perms::all, true, 1},
        {"immutable, chart there", FS_IMMUTABLE_FL, true, false, fs::perms::all, false, 0},
        {"immutable, no chart yet", FS_IMMUTABLE_FL, false, false, fs::perms::all, false, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder);
        fs::create_directories(folder);
        const fs::path target = folder / (c.viewer ? "talrow.ans" : "talrow.pcb");
        if (c.chartThere) {
            std::ofstream(target, std::ios::binary) << previousChart << std::string(70000, 'p');
        }
        if (c.unprivileged) testkit::handOverTree(root());
        const ino_t was = inode(target);
        fs::permissions(folder, c.folderMode);
        Outcome o;
        {
            const DirectoryFlag flag(folder, c.flag);
            ASSERT_TRUE(flag.ok()) << "chattr on the ext4 image";
            Launch l = c.viewer ? launch({chart().string(), "--ans", target.string(), "--title", "T"})
                                : launch({"1", target.string()});
            if (c.viewer) l.program = viewer();
            l.unprivileged = c.unprivileged;
            o = runToEnd(l);
        }
        EXPECT_EQ(o.exitCode, c.exitCode) << describe(o);
        fs::permissions(folder, fs::perms::all);
        const std::vector<std::string> left = names(folder);
        if (c.chartThere) {
            EXPECT_EQ(left, std::vector<std::string>{target.filename().string()}) << "nothing beside it";
            EXPECT_EQ(inode(target), was) << "written in place";
            const std::string written = testkit::readFile(target);
            EXPECT_TRUE(c.viewer ? written.find("SAUCE00") != std::string::npos : completeChart(written))
                << written.size() << " bytes";
            EXPECT_EQ(written.find("pppp"), std::string::npos) << "cut to the new length";
        } else {
            EXPECT_TRUE(left.empty()) << left.front();
            EXPECT_NE(o.err.find(c.flag == FS_APPEND_FL ? "append-only" : "immutable"), std::string::npos) << o.err;
        }
    }
}

// A path of the host's length (4095 bytes) built to the byte under `base`,
// ending in a name of `nameLength`: the directories are made, the name not.
fs::path pathOfLength(const fs::path& base, std::size_t length, std::size_t nameLength) {
    const std::size_t dirLength = length - 1 - nameLength;
    fs::path deep = base;
    while (dirLength - deep.string().size() > 201) deep /= std::string(200, 'd');
    deep /= std::string(dirLength - deep.string().size() - 1, 'e');
    fs::create_directories(deep);
    return deep / (std::string(nameLength - 4, 'n') + ".pcb");
}

// On a file system that rebuilds whole paths (bindfs), the temporary name
// beside a chart whose path is the host's longest (4095 bytes) is cut and
// hashed so that its own path stays within that too: a chart with a long
// name there is replaced (a new file) or made, as is one with a short name a
// little below it, and the viewer's export alike. Only the target is left.
TEST_F(ChartReplace, TemporaryNamesFitThePathOnAFileSystemThatRebuildsIt) {
    // The source shorter than the mount point, so the mount's paths meet
    // the host's limit before the source's do.
    Mounted view = Mounted::bindfs(root() / "s", root() / "bindfs-view");
    if (!view.mounted()) GTEST_SKIP() << view.reason;
    const fs::path mnt = root() / "bindfs-view";
    struct Case {
        const char* name;
        std::size_t pathLength, nameLength;
        bool chartThere;
        bool viewer;
        int exitCode;
        bool inPlace;
    };
    const std::vector<Case> cases = {
        {"name of 247, path of 4095, chart there", 4095, 247, true, false, 0, false},
        {"name of 247, path of 4095, no chart yet", 4095, 247, false, false, 0, false},
        {"name of 255, path of 4095, the viewer's export", 4095, 255, false, true, 0, false},
        {"name of 10, path of 4060, chart there", 4060, 10, true, false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(mnt / "t");  // through the mount, which keeps what it saw
        const fs::path target = pathOfLength(mnt / "t", c.pathLength, c.nameLength);
        ASSERT_EQ(target.string().size(), c.pathLength);
        // The same file seen through the source, whose inodes bindfs does
        // not pass on.
        const fs::path source = root() / "s" / fs::relative(target, mnt);
        if (c.chartThere) {
            std::ofstream(target, std::ios::binary) << previousChart;
            ASSERT_TRUE(fs::exists(source));
        }
        const ino_t was = inode(source);
        Launch l = c.viewer ? launch({chart().string(), "--ans", target.string(), "--title", "T"})
                            : launch({"1", target.string()});
        if (c.viewer) l.program = viewer();
        const Outcome o = runToEnd(l);
        EXPECT_EQ(o.exitCode, c.exitCode) << describe(o);
        const std::vector<std::string> left = names(source.parent_path());
        if (c.exitCode == 0) {
            const std::string written = testkit::readFile(source);
            EXPECT_TRUE(c.viewer ? written.find("SAUCE00") != std::string::npos : completeChart(written));
            EXPECT_EQ(left, std::vector<std::string>{source.filename().string()}) << "nothing beside it";
            if (c.chartThere) { EXPECT_EQ(inode(source) == was, c.inPlace); }
        } else {
            EXPECT_TRUE(left.empty()) << left.front();
            EXPECT_NE(o.err.find("Runtime error 3 at create"), std::string::npos) << o.err;
        }
    }
}

// A live run's temporary file is its own whatever PID namespace it runs in:
// a run in a namespace of its own (its process number there one that is
// free out here), stopped at its rename for a while, keeps its file while a
// run out here replaces the same chart, then renames it into place itself.
// Both succeed and nothing is left. With liveness by process number, the
// run out here took the other's number for a gone process and removed its
// file, and the other failed at its rename.
TEST_F(ChartReplace, ALiveRunInAnotherPidNamespaceKeepsItsTemporaryFile) {
    const std::string unshare = tool("unshare"), strace = tool("strace");
    if (::geteuid() != 0 || unshare.empty() || strace.empty())
        GTEST_SKIP() << "needs root, unshare and strace (the other run's rename is held back with strace)";
    if (testkit::run(unshare, {"--pid", "--fork", "--mount-proc", "true"}).exitCode != 0)
        GTEST_SKIP() << "no new PID namespace here";
    // Numbers no process out here has, far from the ones in use: the other
    // run's numbers in its namespace start there (strace is 1 there, and
    // its own test children take the first ones).
    long pidMax = 32768;
    std::istringstream(testkit::readFile("/proc/sys/kernel/pid_max")) >> pidMax;
    long first = (::getpid() + pidMax / 2) % pidMax;
    auto freeFrom = [](long n) {
        for (long k = 0; k < 32; ++k)
            if (fs::exists("/proc/" + std::to_string(n + k))) return false;
        return true;
    };
    while (first + 64 >= pidMax || first < 300 || !freeFrom(first)) first = (first + 97) % pidMax;
    const std::string script = "echo " + std::to_string(first) + " > /proc/sys/kernel/ns_last_pid && exec \"$0\" \"$@\"";
    Launch other = launch();
    other.program = unshare;
    other.args = {"--pid", "--fork", "--mount-proc", "sh", "-c", script, strace, "-f", "-qq", "-o", "/dev/null",
                  "-e", "trace=rename,renameat,renameat2",
                  "-e", "inject=rename,renameat,renameat2:delay_enter=3000000", testkit::tallyrowBinary(), "1"};
    other.timeoutSeconds = 40;
    testkit::Running running(other);
    ASSERT_TRUE(running.started());
    // Its temporary file named, its rename held back.
    auto pending = [&] {
        for (const std::string& name : names(data()))
            if (name.rfind(".talrow.pcb.", 0) == 0) return name;
        return std::string();
    };
    ASSERT_TRUE(running.waitUntil([&] { return !pending().empty(); }, 20)) << "the other run never named its file";
    const std::string theirs = pending();
    const std::string number = theirs.substr(12, theirs.find('.', 12) - 12);
    EXPECT_FALSE(fs::exists("/proc/" + number)) << theirs << ": its number is a process's out here too";

    const Outcome here = runToEnd(launch());
    EXPECT_EQ(here.exitCode, 0) << describe(here);
    EXPECT_TRUE(completeChart(testkit::readFile(chart())));
    EXPECT_TRUE(fs::exists(data() / theirs)) << "the live run's file was removed";

    const Outcome done = running.finish();
    EXPECT_EQ(done.exitCode, 0) << describe(done);
    EXPECT_TRUE(completeChart(testkit::readFile(chart())));
    EXPECT_EQ(names(data()), (std::vector<std::string>{"TOLDOOR.1", "USERS.DAT", "bbs1.dat", "talrow.pcb"}));
}

}  // namespace
