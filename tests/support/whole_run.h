// Whole runs for the failure-seam tables: a listing of a tree's files, and one
// in-process run (start-up, chart, shutdown) that counts its host file calls.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "support/subprocess.h"
#include "support/temp_dir.h"

namespace testkit {

// Every file and directory under root, by relative path: file contents, or
// "<dir>" for a directory.
std::map<std::string, std::string> treeListing(const std::filesystem::path& root);

// Runs `tallyrow node` in-process in workDir, with drive C: mapped to driveC
// and TOLVEN set to tolven, on a fresh program state; returns the number of
// host file calls the start-up and chart made (what TALLYROW_FAIL_CALL counts).
// The run writes its chart and opens its files as a real one would: restore
// what the caller's table needs afterwards.
unsigned hostCallsOfARun(const std::filesystem::path& workDir, const std::string& driveC, const std::string& tolven,
                         const std::string& node);

// Runs the real tallyrow for `node` in root, with drive C: mapped to root and
// TOLVEN=C:\TOLVEN, in a clean environment plus `env`; failCall, when not
// empty, is given as TALLYROW_FAIL_CALL (N:ERROR).
RunResult runOnTree(const std::filesystem::path& root, const std::string& node, const std::string& failCall,
                    const std::map<std::string, std::string>& env = {});

// The chart a normal run leaves when the `hidden` files are moved aside for
// it; they come back afterwards and the chart file is reset to `previous`.
template <typename Run>
std::string chartWithout(const std::vector<std::filesystem::path>& hidden, Run run,
                         const std::filesystem::path& chart, const std::string& previous) {
    namespace fs = std::filesystem;
    for (const auto& p : hidden) fs::rename(p, p.string() + ".hidden");
    RunResult result = run();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    std::string text = readFile(chart);
    for (const auto& p : hidden) fs::rename(p.string() + ".hidden", p);
    std::ofstream(chart, std::ios::binary | std::ios::trunc) << previous;
    return text;
}

}  // namespace testkit
