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

#include "platform/files.h"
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
        platform::resetFileServices();
        ::setenv("TALLYROW_DRIVE_C", tmp.str().c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("TALLYROW_DRIVE_C");
        platform::resetFileServices();
    }
    testkit::TempDir tmp;
};

class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        const char* old = std::getenv(name);
        if (old != nullptr) old_ = old, hadOld_ = true;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (hadOld_) ::setenv(name_, old_.c_str(), 1);
        else ::unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::string old_;
    bool hadOld_ = false;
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
    ScopedEnv driveC{"TALLYROW_DRIVE_C", tmp.str()};
};

}  // namespace filetest
