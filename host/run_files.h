// The files of one run, by device and inode: those it reads (opened, or found
// by a directory search, or named to be opened later) and those it writes.
// An output that is one of the run's inputs, however its name is spelt
// (another letter case, /proc/self/cwd/..., a link, a hard link, /dev/stdin),
// is refused before anything is made; an input met after an output was
// settled on the same file is refused in turn. Both are access denied (5)
// with the host's EBUSY behind them, never "not there", so an optional file
// is not skipped for it. Each Host holds its run's record (Host::runFiles).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/file_status.h"
#include "host/host_error.h"

struct stat;

namespace host {

struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

class RunFiles {
public:
    // A file the run opened or found. Only regular files and FIFOs count:
    // what is written to a terminal or /dev/null takes nothing from a reader.
    void noteInput(const struct stat& st, std::string_view hostPath);
    void noteInput(const FileStatus& status, std::string_view hostPath);
    // A host file the run opens later by this name, which may not exist yet
    // (the I/O trace, opened at its first event).
    void noteInputName(std::string_view hostPath);
    // A file the run looked for and did not find, which a later run reads
    // once it is there (the first missing bbs<N>.dat, a missing TALROW.INI):
    // an output under that name, in any letter case as the DOS lookup finds
    // it, is refused as well.
    void noteAbsentInput(std::string_view hostPath);
    // Settles an output on the file `st` (examined at `hostPath`, the name
    // it is written under; null when nothing is there yet): refused when it
    // is one of the inputs, else recorded. When it is the file standard
    // output writes to, the console text goes nowhere from now on.
    FileError claimOutput(const struct stat* st, std::string_view hostPath);
    FileError claimOutput(const FileStatus* status, std::string_view hostPath);
    FileError claimOutput(std::nullptr_t, std::string_view hostPath) { return claimOutputOf(nullptr, hostPath); }
    // An input about to be read: refused when it is a file settled as an
    // output, else noted.
    FileError admitInput(const struct stat& st, std::string_view hostPath);
    // The input that `hostPath` names, "" for none (nothing is opened).
    std::string inputNamedBy(std::string_view hostPath) const;

private:
    void noteInputOf(const FileIdentity& id, std::string_view hostPath);
    FileError claimOutputOf(const FileIdentity* id, std::string_view hostPath);

    struct Entry {
        FileIdentity id;
        std::string hostPath;
    };
    std::vector<Entry> inputs_;
    std::vector<std::string> inputNames_;
    std::vector<std::string> absentNames_;
    std::vector<Entry> outputs_;
};

// What runs when an output is settled on the file standard output writes
// to: the console (process/console.cpp) sets it to drop its stream text from
// then on, which this floor below it cannot call itself. One hook; nullptr
// for none.
using StandardOutputClaimed = void (*)();
void setStandardOutputClaimed(StandardOutputClaimed hook);

// Whether `hostPath` names the regular file or FIFO standard output writes
// to (console text must not go there when it is the run's output).
bool isStandardOutput(const std::string& hostPath);
// Whether the host names `a` and `b` lead to one file: the same device and
// inode, or, not there yet, the same name in the same directory (links
// followed). "-" stands for standard output.
bool sameTarget(const std::string& a, const std::string& b);

class Host;
// Standard input, when it is a FIFO or pipe, as an input: a chart written
// into the run's own input (/dev/stdin) would be lost.
void noteStandardInput(const Host& host);
// Standard output settled as the run's output ("-" as a file name): refused
// when it is one of the inputs (`tallyrow 1 - >>USERS.DAT`).
FileError claimStandardOutput(const Host& host);

}  // namespace host
