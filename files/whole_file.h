// Whole files named by host paths, for the programs that take host file names
// on their command line (the viewer): read as far as an end-of-file mark,
// written in one go through replace-at-close. No DOS path mapping; the host's reason comes with
// a failure (describe()).
#pragma once

#include <cstddef>
#include <string>

#include "host/host_error.h"
#include "files/replace_at_close.h"

namespace files {

// What stands at `hostPath` (links followed) when it is there and is neither
// a regular file, a directory nor a character device: "a FIFO", "a socket",
// "a block device"; "" otherwise. Such a target of an output would be waited
// on or cannot take a whole file.
std::string unwritableKind(const host::Host& host, const std::string& hostPath);

// Reads the file at `hostPath` up to and including the first `mark` byte, and
// no further, into `bytes`: a display file ends at its end-of-file mark,
// whatever size the file has (or none, as /dev/zero). At most `limit` bytes
// of display are kept, and the mark after them: when the mark or the end of
// the file comes later, reading stops one byte past the limit and
// `overLimit` is set (bytes then holds the first `limit` bytes). A directory gives 5 with the host's "Is a directory".
host::FileError readUntilMark(host::Host& host, const std::string& hostPath, char mark, std::size_t limit, std::string& bytes,
                        bool& overLimit);

}  // namespace files
