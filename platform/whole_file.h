// Whole files named by host paths, for the programs that take host file names
// on their command line (the viewer): read in one go, written in one go
// through replace-at-close. No DOS path mapping; the host's reason comes with
// a failure (describe()).
#pragma once

#include <string>

#include "platform/host_calls.h"
#include "platform/replace_at_close.h"

namespace platform {

// Reads the whole file at `hostPath` into `bytes` (a directory gives 5 with
// the host's "Is a directory").
FileError readWholeFile(const std::string& hostPath, std::string& bytes);

// Reads the file at `hostPath` up to and including the first `mark` byte, and
// no further, into `bytes`: a display file ends at its end-of-file mark,
// whatever size the file has (or none, as /dev/zero). When `limit` bytes are
// read without meeting the mark, reading stops there and `overLimit` is set
// (bytes then holds those `limit` bytes).
// What stands at `hostPath` (links followed) when it is there and is neither
// a regular file, a directory nor a character device: "a FIFO", "a socket",
// "a block device"; "" otherwise. Such a target of an output would be waited
// on or cannot take a whole file.
std::string unwritableKind(const std::string& hostPath);

FileError readUntilMark(const std::string& hostPath, char mark, std::size_t limit, std::string& bytes,
                        bool& overLimit);

}  // namespace platform
