#include "support/node_stats_builder.h"

#include <fstream>
#include <stdexcept>

#include "records/bytes.h"

namespace testkit {

NodeStatsBuilder::NodeStatsBuilder() : record_(recordSize, 0) {}

NodeStatsBuilder& NodeStatsBuilder::int32(std::size_t offset, std::int32_t value) {
    records::putI32(record_, offset, value);
    return *this;
}

NodeStatsBuilder& NodeStatsBuilder::weekCalls(std::int32_t v) { return int32(262, v); }
NodeStatsBuilder& NodeStatsBuilder::weekUpFiles(std::int32_t v) { return int32(266, v); }
NodeStatsBuilder& NodeStatsBuilder::weekDnFiles(std::int32_t v) { return int32(270, v); }
NodeStatsBuilder& NodeStatsBuilder::weekUpBytes(std::int32_t v) { return int32(274, v); }
NodeStatsBuilder& NodeStatsBuilder::weekDnBytes(std::int32_t v) { return int32(278, v); }
NodeStatsBuilder& NodeStatsBuilder::monthCalls(std::int32_t v) { return int32(286, v); }

NodeStatsBuilder& NodeStatsBuilder::fileSize(std::size_t bytes) {
    fileSize_ = bytes;
    return *this;
}

std::vector<std::uint8_t> NodeStatsBuilder::bytes() const {
    std::vector<std::uint8_t> out = record_;
    out.resize(fileSize_, 0xEE);
    return out;
}

std::filesystem::path NodeStatsBuilder::writeTo(const std::filesystem::path& file) const {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    auto data = bytes();
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    if (!out) throw std::runtime_error("cannot write " + file.string());
    return file;
}

}  // namespace testkit
