// Permission checks that bind whoever runs the suite: access denied is only
// seen by a user the permission bits apply to, and root bypasses them. These
// helpers run a piece of a test as an unprivileged user: as root, in a child
// that hands the test's tree to `nobody` and drops to it; as any other user,
// in a child that keeps its identity.
#pragma once

#include <filesystem>
#include <functional>

namespace testkit {

// Gives every entry of `tree` to the unprivileged user when running as root,
// so that user can reach the test's files; nothing otherwise.
void handOverTree(const std::filesystem::path& tree);

// In the child process of a fork (or just before an exec): drops to the
// unprivileged user when running as root. Returns false when that fails.
bool dropPrivileges();

// Runs `body` in a forked child as the unprivileged user, after handing
// `tree` over. The body's failed assertions are reported by the child and
// fail the calling test.
void asUnprivilegedUser(const std::filesystem::path& tree, const std::function<void()>& body);

}  // namespace testkit
