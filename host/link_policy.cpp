#include "host/link_policy.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "host/host.h"

namespace host::seam {

FileError walkChain(const Host& host, std::string path, std::vector<uid_t>& owners, std::string& finalName) {
    // As the kernel: a chain of maxLinkChain links is followed, one more is
    // a loop.
    for (int links = 0;; ++links) {
        struct stat st{};
        if (host.linkStatus(path.c_str(), st) != 0 || !S_ISLNK(st.st_mode)) {
            finalName = path;
            return {};
        }
        if (links == maxLinkChain) return {errPathNotFound, ELOOP};
        owners.push_back(st.st_uid);
        // A link's size is only a hint: the kernel's own links (/proc/self/fd/N)
        // report 64 whatever they name, so the text is read until it fits.
        std::vector<char> target(std::max<std::size_t>(static_cast<std::size_t>(st.st_size), 255) + 1);
        ssize_t n = host.readLink(path.c_str(), target.data(), target.size());
        while (n >= 0 && static_cast<std::size_t>(n) == target.size() && target.size() <= 65536) {
            target.resize(target.size() * 2);
            n = host.readLink(path.c_str(), target.data(), target.size());
        }
        if (n < 0) return hostFailure(Operation::stat, errno);
        if (static_cast<std::size_t>(n) == target.size()) return {errPathNotFound, ENAMETOOLONG};
        std::string link(target.data(), static_cast<std::size_t>(n));
        if (!link.empty() && link[0] == '/') {
            path = link;
        } else {
            std::size_t slash = path.rfind('/');
            path = slash == std::string::npos ? link : path.substr(0, slash + 1) + link;
        }
    }
}

namespace {

FileError check(const Host& host, const std::string& hostPath, LinkedFile& leadsTo, std::string& finalName) {
    leadsTo = LinkedFile{};
    std::vector<uid_t> owners;
    if (FileError e = walkChain(host, hostPath, owners, finalName)) return e;
    // The file itself, as the open will find it (the kernel's own links such
    // as /proc/self/fd/N lead where their text does not say).
    struct stat st{};
    if (host.status(hostPath.c_str(), st) == 0) {
        leadsTo.exists = true;
        leadsTo.device = st.st_dev;
        leadsTo.inode = st.st_ino;
    }
    const uid_t runner = ::geteuid();
    for (uid_t owner : owners) {
        const bool ownsTarget = leadsTo.exists && owner == st.st_uid;
        if (owner != runner && owner != 0 && !ownsTarget) return {errAccessDenied, EACCES};
    }
    return {};
}

}  // namespace

FileError checkLinks(const Host& host, const std::string& hostPath, LinkedFile& leadsTo) {
    std::string finalName;
    return check(host, hostPath, leadsTo, finalName);
}

FileError checkLinks(const Host& host, const std::string& hostPath) {
    LinkedFile leadsTo;
    return checkLinks(host, hostPath, leadsTo);
}

}  // namespace host::seam
