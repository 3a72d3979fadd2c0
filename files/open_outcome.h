// What an open of the chart run would give, found without opening anything
// for writing: for the inspector, which predicts a run's outcome for the
// user who runs it and must leave every file as it is. Each function fails
// with the error the run's own open would fail with (2, 3, 4, 5), by
// the same rules: the path mapping, the kind of file, the DOS read-only
// attribute (no write permission bit, binding root too) and the running
// user's permissions (effective IDs).
#pragma once

#include <string_view>

#include "host/host.h"
#include "host/host_error.h"

namespace files {

// A record file's open for reading and writing (RecordFile::open).
host::FileError recordOpenOutcome(const host::Host& host, std::string_view dosPath);

// A text file's open for reading (TextFile::openRead: a regular file only).
host::FileError textReadOutcome(const host::Host& host, std::string_view dosPath);

// A text file opened for appending when it exists, else created
// (TextFile::openAppend and TextFile::create in place): the capture file.
host::FileError appendOrCreateOutcome(const host::Host& host, std::string_view dosPath, bool exists);

// The chart's create, written beside its name and renamed at close, or in
// place where the directory takes no new file (TextFile::create with
// replaceAtClose). `hostPath` receives the host file the chart ends up in
// (a symbolic link's target); `inPlace` whether it is written in place.
host::FileError chartCreateOutcome(const host::Host& host, std::string_view dosPath, std::string& hostPath, bool& inPlace);

}  // namespace files
