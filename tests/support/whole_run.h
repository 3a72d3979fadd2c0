// Whole runs for the failure-seam tables: a listing of a tree's files, and one
// in-process run (start-up, chart, shutdown) that counts its host file calls.
#pragma once

#include <filesystem>
#include <map>
#include <string>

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

}  // namespace testkit
