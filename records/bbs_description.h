// The readable text of a BBS tree (sample/bbs.txt): the sample maker reads it
// to write a tree, the inspector writes it from a tree. Every field of the
// layouts appears by its table name.
//
//   [config]   "field value" lines of CONFIG.<node>, and "node N"
//   [caller]   "field value" lines of TOLDOOR.<node>
//   [users]    one line per record of USERS.DAT, columns split by "|"
//   [nodes]    one line per node statistics file bbs<N>.dat
//
// In [users] and [nodes] a line "columns NAME | NAME ..." says which fields
// the rows that follow give; without it the columns are those of the sample
// (userName | userLocation | upBytes | upFiles | calls, and node | weekCalls |
// weekUpFiles | weekDnFiles | weekUpBytes | weekDnBytes | monthCalls). Lines
// starting with '#' are comments. Texts are UTF-8 and stand for their code
// page 437 characters (a character CP437 lacks is an error); \xHH in quotes
// is a CP437 byte. A password is never written: a set one is the line
// "NAME set (not shown)", for which the reader stores a random placeholder,
// and an unset one a comment, so text -> tree -> text gives the same text.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace records {

// The files of a BBS tree as bytes: one record of each configuration, caller
// and node statistics file, the whole records of the user base.
struct BbsTree {
    int node = 1;
    std::vector<std::uint8_t> config;                    // CONFIG.<node>; empty when not there
    std::vector<std::uint8_t> caller;                    // TOLDOOR.<node>; empty when not there
    std::vector<std::uint8_t> users;                     // USERS.DAT
    bool hasUsers = false;                               // USERS.DAT is there (it may be empty)
    std::map<int, std::vector<std::uint8_t>> nodeStats;  // bbs<N>.dat by N
};

struct DescriptionError {
    int line = 0;
    std::string message;
};

// Reads a description into `tree`. The configuration and caller records are
// all zeros except for the fields given (both are made even without their
// section). Returns false with the first error and its line.
bool readDescription(std::string_view text, BbsTree& tree, DescriptionError& error);

// Sections, for writing a tree piece by piece (a user base can be large).
std::string describeConfig(int node, std::span<const std::uint8_t> record);
std::string describeCaller(std::span<const std::uint8_t> record);
std::string usersHeading();
std::string describeUser(std::span<const std::uint8_t> record);
std::string nodesHeading();
std::string describeNode(int node, std::span<const std::uint8_t> record);

// The whole tree, the sections of the files it holds.
std::string describeTree(const BbsTree& tree);

}  // namespace records
