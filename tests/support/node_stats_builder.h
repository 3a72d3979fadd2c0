// Builds a node statistics file bbs<N>.dat from named fields: a raw 350-byte
// record, all zeros except what the test sets, with its own copy of the
// offsets.
//
//   testkit::NodeStatsBuilder().weekUpBytes(1234567).weekCalls(345).writeTo(dir / "bbs1.dat");
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace testkit {

class NodeStatsBuilder {
public:
    static constexpr std::size_t recordSize = 350;

    NodeStatsBuilder();

    NodeStatsBuilder& weekCalls(std::int32_t value);
    NodeStatsBuilder& weekUpFiles(std::int32_t value);
    NodeStatsBuilder& weekDnFiles(std::int32_t value);
    NodeStatsBuilder& weekUpBytes(std::int32_t value);
    NodeStatsBuilder& weekDnBytes(std::int32_t value);
    NodeStatsBuilder& monthCalls(std::int32_t value);
    // Length of the written file: shorter than a record, or longer (further
    // records filled with 0xEE, which the chart never reads).
    NodeStatsBuilder& fileSize(std::size_t bytes);

    std::vector<std::uint8_t> bytes() const;
    std::filesystem::path writeTo(const std::filesystem::path& file) const;

private:
    NodeStatsBuilder& int32(std::size_t offset, std::int32_t value);
    std::vector<std::uint8_t> record_;
    std::size_t fileSize_ = recordSize;
};

}  // namespace testkit
