// DOS file services over the host file system, one header per concern; each
// takes the host::Host its files are on and returns host::FileError, and
// none stops the run itself:
//   host/host.h         the host: its calls, drive map, run files
//   host/host_error.h   file errors with the host reason, the DOS numbers
//   host/run_files.h    the files of one run by device and inode: no output
//                       is one of its inputs
//   path_mapping.h      DOS paths to host paths, drive letters, letter case
//   record_file.h       files of fixed-size records
//   text_file.h         text files: read, create, append
//   replace_at_close.h  files renamed into place when complete
//   temp_registry.h     their temporary files: names, registry, sweep
//   directory_search.h  find-first with the packed date-and-time stamp
//   whole_file.h        whole files by host name, for the viewer
//
// Error numbers are the DOS ones the program reports (host/host_error.h):
// 2 file not found, 3 path not found, 5 access denied, 100 read past the end
// of a record file (or a failed read), 101 write failure.
#pragma once

#include "files/directory_search.h"
#include "host/host.h"
#include "host/host_error.h"
#include "files/path_mapping.h"
#include "files/record_file.h"
#include "files/replace_at_close.h"
#include "host/run_files.h"
#include "files/text_file.h"
#include "files/whole_file.h"
