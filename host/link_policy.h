// Which symbolic links the program follows to the files it opens.
//
// A BBS account that may write the data directory can plant a link there
// where the chart or a record file belongs; a run started by root would
// otherwise replace or publish whatever the link names. A link is followed
// only when its owner is the user running the program, root, or the owner of
// the file the link finally leads to, so that an account can point the run
// only at its own files (as the kernel's protected_symlinks does for links in
// sticky directories). Every link of the last component's chain is checked
// (a link to a link to a file: both); links among the directories of the
// path are not.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "host/host_error.h"

namespace host {
class Host;
}

namespace host::seam {

// Where a checked chain of links leads: the file's device and inode, or
// nothing when the name or its chain names no existing file.
struct LinkedFile {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    // True when the open file with this device and inode is the one checked
    // (a name that did not exist yet matches nothing).
    bool sameAs(dev_t openDevice, ino_t openInode) const {
        return exists && device == openDevice && inode == openInode;
    }
};

constexpr int maxLinkChain = 40;  // links followed in a chain, as the kernel follows them

// The links are looked at on `host`.
// Follows the symbolic links from `path`: the owners of the links in turn,
// and the name the chain ends at (which need not exist: a dangling link
// names what a create makes). A name that cannot be looked at ends the
// chain: the open that follows meets the same obstacle and says what it is.
FileError walkChain(const Host& host, std::string path, std::vector<uid_t>& owners, std::string& finalName);

// Checks the links from `hostPath` to the file it names against the policy
// above; gives access denied (EACCES) for a link that may not be followed,
// path not found (ELOOP) for a chain too long, and no error otherwise (also
// when the name does not exist: the open says so). A dangling link leads to
// no owner, so only the running user's and root's are followed.
FileError checkLinks(const Host& host, const std::string& hostPath, LinkedFile& leadsTo);
FileError checkLinks(const Host& host, const std::string& hostPath);

}  // namespace host::seam
