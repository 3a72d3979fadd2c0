// make_sample_bbs DESCRIPTION HOME: writes a small BBS tree from a readable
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
    writeFile(home / ("CONFIG." + node), bbs.config);
    writeFile(data / ("TOLDOOR." + node), bbs.caller);
    writeFile(data / "USERS.DAT", bbs.users);
    for (const auto& [n, record] : bbs.nodeStats) writeFile(data / ("bbs" + std::to_string(n) + ".dat"), record);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string_view(argv[1]) == "--help") {
        std::puts("Usage: make_sample_bbs DESCRIPTION HOME\n"
                  "Writes the BBS tree described in DESCRIPTION (see sample/bbs.txt) into HOME.");
        return 0;
    }
    if (argc != 3) {
        std::fputs("Usage: make_sample_bbs DESCRIPTION HOME\n", stderr);
        return 2;
    }
    try {
        records::BbsTree bbs;
        records::DescriptionError error;
        if (!records::readDescription(readText(argv[1]), bbs, error))
            throw std::runtime_error(std::string(argv[1]) + ":" + std::to_string(error.line) + ": " + error.message);
        writeTree(bbs, argv[2]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_sample_bbs: %s\n", e.what());
        return 1;
    }
    return 0;
}
