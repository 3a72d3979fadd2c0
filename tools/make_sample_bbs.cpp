// tallyrow-sample-bbs DESCRIPTION HOME: writes a small BBS tree from a readable
// description (see sample/bbs.txt): HOME/CONFIG.<node>, and in HOME/DATA the
// caller's TOLDOOR.<node>, the user base USERS.DAT and the node statistics
// files bbs<N>.dat. Every record is built from the layouts' field tables.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "process/version.h"
#include "records/bbs_config.h"
#include "records/bbs_description.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

std::string readText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + file.string());
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

void writeTree(const records::BbsTree& bbs, const fs::path& home) {
    const fs::path data = home / "DATA";
    fs::create_directories(data);
    const std::string node = std::to_string(bbs.node);
    writeFile(home / records::configFileName(node), bbs.config);
    writeFile(data / ("TOLDOOR." + node), bbs.caller);
    writeFile(data / "USERS.DAT", bbs.users);
    for (const auto& [n, record] : bbs.nodeStats) writeFile(data / ("bbs" + std::to_string(n) + ".dat"), record);
}

constexpr const char* sampleHelp =
    "Usage: tallyrow-sample-bbs DESCRIPTION HOME\n"
    "Write a made-up TOLVEN BBS tree for trying the Tallyrow chart.\n"
    "\n"
    "DESCRIPTION is a readable text with the node's configuration, the caller,\n"
    "the users and the nodes' weekly figures (an example comes with the package\n"
    "as examples/bbs.txt in its documentation directory). The tree is written\n"
    "into the directory HOME:\n"
    "  HOME/CONFIG.NODE        the node's configuration\n"
    "  HOME/DATA/TOLDOOR.NODE  the caller's door record\n"
    "  HOME/DATA/USERS.DAT     the user base\n"
    "  HOME/DATA/bbsN.dat      each node's statistics\n"
    "\n"
    "  -h, --help     display this help and exit\n"
    "  -V, --version  output version information and exit\n"
    "\n"
    "Exit status:\n"
    "  0  the tree was written\n"
    "  1  the description is wrong, or the tree cannot be written\n"
    "  2  wrong command line\n"
    "\n"
    "Examples:\n"
    "  tallyrow-sample-bbs bbs.txt /tmp/bbs/TOLVEN  write the tree (its paths on C:)\n"
    "  cd /tmp/bbs && TALLYROW_DRIVE_C=/tmp/bbs TOLVEN='C:\\TOLVEN' tallyrow 1\n"
    "                                               make the chart of node 1 on it\n";

}  // namespace

int main(int argc, char** argv) {
    const std::string_view first = argc == 2 ? std::string_view(argv[1]) : std::string_view();
    if (first == "--help" || first == "-h") {
        std::fputs(sampleHelp, stdout);
        return 0;
    }
    if (first == "--version" || first == "-V") {
        std::fputs(process::versionText("tallyrow-sample-bbs").c_str(), stdout);
        return 0;
    }
    if (argc != 3) {
        std::fputs("Usage: tallyrow-sample-bbs DESCRIPTION HOME\n"
                   "Try 'tallyrow-sample-bbs --help' for more information.\n", stderr);
        return 2;
    }
    try {
        records::BbsTree bbs;
        records::DescriptionError error;
        if (!records::readDescription(readText(argv[1]), bbs, error))
            throw std::runtime_error(std::string(argv[1]) + ":" + std::to_string(error.line) + ": " + error.message);
        writeTree(bbs, argv[2]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tallyrow-sample-bbs: %s\n", e.what());
        return 1;
    }
    return 0;
}
