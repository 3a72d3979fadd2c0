// A small BBS tree for whole runs of node 1 under C:\TOLVEN: the
// configuration, the caller's door record, a string table, a user base, two
// node statistics files, TALROW.INI and a previous chart, each from named
// fields. A case changes what it needs before the first run.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/bbs_config_builder.h"
#include "support/door_info_builder.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"

namespace testkit {

struct NodeTree {
    static constexpr const char* previousChart = "PREVIOUS CHART\r\n";

    TempDir dir;
    BbsConfigBuilder config;
    DoorInfoBuilder caller;

    // The tree with the data, string table and capture folders under the home
    // directory, the capture off.
    NodeTree();

    std::filesystem::path home() const { return dir.path() / "TOLVEN"; }
    std::filesystem::path data() const { return home() / "DATA"; }
    std::filesystem::path chart() const { return data() / "talrow.pcb"; }

    // Writes CONFIG.1 and TOLDOOR.1 from the builders (unless a case put its
    // own there).
    void writeRecords() const;
    // The environment of a run: drive C: is the tree, TOLVEN=C:\TOLVEN, in
    // the tree's top folder.
    RunOptions options(std::map<std::string, std::string> env = {}) const;
    // Runs `program` (tallyrow itself when empty) with `args`; `wrapper`, when
    // given, goes in front (strace and its options).
    RunResult run(const std::vector<std::string>& args = {"1"}, std::map<std::string, std::string> env = {},
                  const std::vector<std::string>& wrapper = {}) const;
};

}  // namespace testkit
