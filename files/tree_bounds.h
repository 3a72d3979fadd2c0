// How far a folder named in a file another account wrote may lead.
//
// The BBS account writes CONFIG.<node>; a run by root or by the sysop would
// otherwise go wherever its data, string table and capture paths say, a
// host-absolute path or one climbing with "..", and read, cut or write the
// files it finds there. When the configuration is not the running user's,
// its folders must stay inside the BBS tree: the folders of the mapped DOS
// drives (TALLYROW_DRIVE_X) and TOLVEN's own folder, both chosen by whoever
// starts the run. Inside it every symbolic link on the way (a folder that is
// a link, and the links its target passes) must belong to the running user
// or to root.
#pragma once

#include <string_view>

#include "host/host.h"
#include "host/host_error.h"

namespace files {

// No error when `folder` (a DOS or host path, as the configuration holds it;
// the run names its files "<folder>\NAME", so an empty one is the host's
// root) lies inside the BBS tree of `home` (TOLVEN as given) and no link of
// another account is met on the way down from the tree's folder; otherwise
// path not found (3) naming the host path and why: outside the tree, a
// ".." that climbs back out of a folder link, or a link of another account.
// A path on an unmapped drive, or one that does not exist below the tree's
// folder, is no error here: mapping it and opening its files say what is
// wrong. Looks only (lstat, readlink): nothing is opened.
host::FileError checkInsideTree(const host::Host& host, std::string_view home, std::string_view folder);

}  // namespace files
