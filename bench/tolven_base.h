// The benches' TOLVEN board: a CONFIG.1 naming its DATA directory and a
// USERS.DAT of many users, built from the records' named fields, the
// counters spread widely and a week's growth added to some.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bench_run.h"
#include "records/bbs_config.h"
#include "records/bytes.h"
#include "records/user_record.h"

namespace benchbase {

namespace fs = std::filesystem;


inline void writeBytes(const fs::path& path, const std::uint8_t* data, std::size_t size, bool append) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC), 0644);
    if (fd < 0) failed("cannot create " + path.string());
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n <= 0) failed("cannot write " + path.string());
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    ::close(fd);
}

// Users with counters spread widely; `week` adds a week's growth to some.
inline void writeUserBase(const fs::path& path, long count, int week) {
    using U = records::UserFields;
    auto at = [](std::string_view name) { return records::fieldNamed<U>(name).offset; };
    constexpr long batch = 1000;
    std::vector<std::uint8_t> buffer(batch * U::recordSize);
    std::uint64_t seed = 0x9E3779B97F4A7C15ULL;
    for (long done = 0; done < count;) {
        const long n = std::min(batch, count - done);
        std::fill(buffer.begin(), buffer.end(), 0);
        for (long i = 0; i < n; ++i) {
            std::span<std::uint8_t> r(buffer.data() + i * U::recordSize, U::recordSize);
            seed ^= seed << 13;
            seed ^= seed >> 7;
            seed ^= seed << 17;
            const long user = done + i + 1;
            const std::int32_t grown = (seed % 4 == 0) ? week * static_cast<std::int32_t>(seed % 100000) : 0;
            records::putText(r, at("userName"), "USER " + std::to_string(user));
            records::putText(r, at("userLocation"), "CITY " + std::to_string(user % 977));
            records::putI32(r, at("upBytes"), static_cast<std::int32_t>((seed >> 34) + grown));
            records::putI32(r, at("upFiles"), static_cast<std::int32_t>(seed % 5000 + grown % 7));
            records::putI32(r, at("calls"), static_cast<std::int32_t>(seed % 900 + week));
            records::putI32(r, at("downloadFiles"), static_cast<std::int32_t>(seed % 3000));
            records::putDouble(r, at("downloadBytes"), static_cast<double>(seed % 100000000));
        }
        writeBytes(path, buffer.data(), static_cast<std::size_t>(n) * U::recordSize, done > 0);
        done += n;
    }
}

inline void writeBbs(const fs::path& home, long users, int week) {
    const fs::path data = home / "DATA";
    fs::create_directories(data);
    using C = records::BbsConfig;
    std::vector<std::uint8_t> config(C::recordSize, 0);
    records::putText(config, records::fieldNamed<C>("dataPath").offset, data.string());
    writeBytes(home / "CONFIG.1", config.data(), config.size(), false);
    writeUserBase(data / "USERS.DAT", users, week);
}

}  // namespace benchbase
