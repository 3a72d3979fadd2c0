// The temporary files of replacements: how they are named, the registry of
// those still pending, and the sweep of those left behind.
//
// A pending temporary file sits in one of a fixed number of slots (its
// directory's descriptor and its name there), which a stop or a signal
// handler walks without allocating (removePendingTempFiles). A temporary
// file is alive while the run that made it holds the lock it took on it
// (an open file description's lock, from its creation to its rename or
// removal), so the sweep of a directory removes only the leftovers of runs
// that are gone (kill -9, a power cut), whoever ran them and wherever. What
// a replacement does with its temporary file is the replacing file's
// (files/replace_at_close.h).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace files {

// The longest name one directory entry takes (NAME_MAX on Linux file
// systems); every temporary name is built to fit it.
constexpr std::size_t tempNameLimit = 255;

// Gives the slot that now holds `name` in `dirFd`, or -1 when all are taken
// or the name does not fit a slot (which tempName never makes). The caller
// holds the signals off from the file's creation to this.
int registerTemp(int dirFd, const std::string& name);
// Frees a slot (-1: none) once its file is renamed or removed.
void unregisterTemp(int slot);

// The room for a stem in a directory whose path is `dirLength` bytes long.
std::size_t stemRoom(std::size_t dirLength);
// The part of a temporary name that says whose it is, for the final name
// `base`: the same final name in the same directory always gets the same one.
std::string tempStem(std::string_view base, std::size_t room);
// A fresh temporary name `.<stem>.<pid>.<16 hex digits>.tmp`.
std::string tempName(std::string_view stem);

// Removes the temporary files of stem `stem` in `dirFd` whose lock nobody
// holds: those of runs that are gone.
void removeLeftovers(int dirFd, std::string_view stem);
// Creates a new temporary file of stem `stem` in `dirFd`, locked as alive:
// 0 with its descriptor and name, or the host error.
int createTemp(int dirFd, const std::string& stem, std::string& temp, int& fd);

// Removes every temporary file still registered. The stop paths
// (exitProgram, runtimeError, the signal handler) call it; safe in a signal
// handler.
void removePendingTempFiles();

}  // namespace files
