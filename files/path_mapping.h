// DOS paths on the host file system: separators, drive letters and names
// matched without regard to letter case.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"
#include "host/host_error.h"

namespace files {

// Maps a DOS path to a host path: '\' becomes '/', repeated separators act as
// one, "X:" maps through the host's drive map (TALLYROW_DRIVE_X) ("C:NAME" is "C:\NAME"), a leading
// separator without a drive is host-absolute, anything else is relative to the
// current directory. Each existing component is matched without regard to
// case: the exact name first, else the first case-insensitive match in byte
// order. A last component that does not exist is kept as spelt. Fails with
// 3 (unmapped drive, empty path, missing or non-directory directory
// component; the error names the host path looked for and what is missing),
// or, when a directory read or a status look-up fails for another reason
// than absence or permission (an I/O error, no descriptor left, no memory),
// with that errno (4 for no descriptor, else 5). Each directory listed for
// a name's letter case is one counted host call.
host::FileError mapPath(const host::Host& host, std::string_view dosPath, std::string& hostPath);
// mapPath for a look-aside whose failure the caller takes as "not that file"
// and reports nothing of (a note, a bound, a comparison): its listings are
// not counted, as the open that reports the file maps the path again.
host::FileError mapPathAside(const host::Host& host, std::string_view dosPath, std::string& hostPath);

// The pieces mapPath is made of, shared with the directory search.
namespace paths {

// `dir` + "/" + `name`; an empty `dir` is the current directory.
std::string join(const std::string& dir, std::string_view name);
// The names in a host directory ("" = current) except "." and "..", in the
// order the host lists them; empty when it cannot be listed.
std::vector<std::string> entries(const host::Host& host, const std::string& dir);
// The spelling under which `name` exists in `dir`: the exact name when it
// exists, else the first case-insensitive match in byte order.
std::optional<std::string> matchComponent(const host::Host& host, const std::string& dir, std::string_view name);
bool isDirectory(const host::Host& host, const std::string& hostPath);
// The look-ups are uncounted calls on `host`. The same three, storing in hostError (left alone otherwise) the errno of a
// look-up that failed for another reason than lookupMeansAbsent allows.
std::vector<std::string> entries(const host::Host& host, const std::string& dir, int& hostError);
std::optional<std::string> matchComponent(const host::Host& host, const std::string& dir, std::string_view name,
                                          int& hostError);
bool isDirectory(const host::Host& host, const std::string& hostPath, int& hostError);
// matchComponent for a path a file service opens: its listing is a counted
// host call, and a failure that is no absence comes back in `failure`.
std::optional<std::string> matchComponent(const host::Host& host, const std::string& dir, std::string_view name,
                                          host::FileError& failure);
// True for the errnos of a look-up that found nothing there: no such entry, a
// component that is no directory, a name too long, a symbolic-link loop, no
// permission.
bool lookupMeansAbsent(int hostErrno);

}  // namespace paths
// Where a DOS path leads on the host, for the hints: the host path looked for
// (mapped as far as it exists, the rest spelt as given), the drive variable
// and its value when the path starts with a drive letter, and why it is not
// there ("" when it exists).
struct PathLookup {
    std::string hostPath;       // "" when the drive has no mapping
    std::string driveVariable;  // "TALLYROW_DRIVE_C", or ""
    std::string driveValue;     // its value, "" when unset
    std::string missing;        // "no folder /srv/bbs/TOLVEN", "drive C: is not mapped, ...", or ""
};
PathLookup lookUpDosPath(const host::Host& host, std::string_view dosPath);
// The host side of a DOS path in one piece: "/srv/bbs/TOLVEN/CONFIG.1 (drive
// C: is TALLYROW_DRIVE_C=/srv/bbs)", with ": <missing>" when a part is
// missing; for an unmapped drive only why.
std::string describeLookup(const PathLookup& lookup);
// describeLookup of a DOS path that the directory search did not find,
// saying why when the host path is there (a folder, a device).
std::string describeMissingFile(const host::Host& host, std::string_view dosPath);

// The DOS file `dosName` the run looked for and did not find, as
// RunFiles::noteAbsentInput (nothing when its folder cannot be mapped): the
// next run would read a chart written under that name.
void noteAbsentFile(const host::Host& host, std::string_view dosName);

}  // namespace files
