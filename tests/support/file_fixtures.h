// Shared pieces of the file-service tests: drive C: mapped to a fresh
// temporary directory per test, and small helpers over the fixture files.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/test_host.h"
#include "files/files.h"
#include "support/temp_dir.h"

namespace filetest {

namespace fs = std::filesystem;

// Records of `size` bytes whose bytes all hold the record's number.
inline std::string records(int count, std::size_t size) {
    std::string bytes;
    for (int i = 0; i < count; ++i) bytes.append(size, static_cast<char>('A' + i % 26));
    return bytes;
}

inline std::vector<std::string> entries(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

inline bool runningAsRoot() { return ::geteuid() == 0; }

class Files : public ::testing::Test {
protected:
    void SetUp() override {
        host::DriveMap drives;
        drives.set('C', tmp.str());
        fileHost.setDrives(drives);
    }
    testkit::TempDir tmp;
    testkit::TestHost fileHost;  // drive C: on tmp, nothing set to fail
};

// Maps (or, with "", unmaps) one drive of a host for a scope.
class ScopedDrive {
public:
    ScopedDrive(testkit::TestHost& host, char letter, const std::string& hostDirectory)
        : host_(host), saved_(host.drives()) {
        host::DriveMap drives = saved_;
        drives.set(letter, hostDirectory);
        host_.setDrives(drives);
    }
    ~ScopedDrive() { host_.setDrives(saved_); }
    ScopedDrive(const ScopedDrive&) = delete;
    ScopedDrive& operator=(const ScopedDrive&) = delete;

private:
    testkit::TestHost& host_;
    host::DriveMap saved_;
};

class ScopedCwd {
public:
    explicit ScopedCwd(const fs::path& dir) : old_(fs::current_path()) { fs::current_path(dir); }
    ~ScopedCwd() { fs::current_path(old_); }
    ScopedCwd(const ScopedCwd&) = delete;
    ScopedCwd& operator=(const ScopedCwd&) = delete;

private:
    fs::path old_;
};

// A small BBS tree with names that differ only in letter case, drive C: on it.
class FilePaths : public ::testing::Test {
protected:
    void SetUp() override {
        tmp.write("BBS/DATA/USERS.DAT", "u");
        tmp.write("BBS/DATA/talrow.pcb", "c");
        tmp.write("BBS/DATA/bbs1.dat", "1");
        tmp.write("BBS/DATA/bbs2.dat", "2");
        fs::create_directories(tmp.path() / "BBS/DATA/SUBDIR");
        tmp.write("DUP/aa.txt", "lower");
        tmp.write("DUP/AA.TXT", "upper");
        tmp.write("DUP/Aa.txt", "mixed");
        for (const char* d : {"DUP/data", "DUP/Data", "DUP/DATA"}) fs::create_directories(tmp.path() / d);
        tmp.write("notes.txt", "n");
    }

    std::string at(const std::string& relative) const {
        return relative.empty() ? tmp.str() : tmp.str() + "/" + relative;
    }

    testkit::TempDir tmp;
    testkit::TestHost fileHost;
    ScopedDrive driveC{fileHost, 'C', tmp.str()};
};

}  // namespace filetest
