#include "boards/board_users.h"

#include <array>

#include "boards/enigma_users.h"
#include "boards/mystic_users.h"
#include "boards/synchronet_users.h"
#include "boards/wwiv_users.h"

namespace boards {
namespace {

struct KindRow {
    Kind kind;
    std::string_view name;
    Traits traits;
};

constexpr std::array<KindRow, 5> kinds{{
    {Kind::tolven, "tolven", {false, Charset::cp437}},
    {Kind::synchronet, "synchronet", {false, Charset::utf8}},
    {Kind::wwiv, "wwiv", {true, Charset::cp437}},
    {Kind::mystic, "mystic", {true, Charset::cp437}},
    {Kind::enigma, "enigma", {false, Charset::utf8}},
}};

}  // namespace

std::string_view kindName(Kind kind) {
    for (const KindRow& row : kinds)
        if (row.kind == kind) return row.name;
    return {};
}

std::optional<Kind> kindNamed(std::string_view name) {
    for (const KindRow& row : kinds)
        if (row.name == name) return row.kind;
    return std::nullopt;
}

std::string kindNameList() {
    std::string text;
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        if (i > 0) text += i + 1 == kinds.size() ? " or " : ", ";
        text += kinds[i].name;
    }
    return text;
}

Traits traitsOf(Kind kind) {
    for (const KindRow& row : kinds)
        if (row.kind == kind) return row.traits;
    return {};
}

ReadFailure readUsers(host::Host& host, Kind kind, const std::string& hostPath, const UserSink& each) {
    ReadNotes notes;
    return readUsers(host, kind, hostPath, each, notes);
}

ReadFailure readUsers(host::Host& host, Kind kind, const std::string& hostPath, const UserSink& each, ReadNotes& notes) {
    if (kind == Kind::synchronet) return readSynchronetUsers(host, hostPath, each, notes);
    if (kind == Kind::wwiv) return readWwivUsers(host, hostPath, each, notes);
    if (kind == Kind::mystic) return readMysticUsers(host, hostPath, each, notes);
    if (kind == Kind::enigma) return readEnigmaUsers(host, hostPath, each, notes);
    ReadFailure failure;
    failure.damage = std::string(kindName(kind)) + " user bases are not read yet";
    return failure;
}

}  // namespace boards
