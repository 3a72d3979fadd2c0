// Files of fixed-size records, read whole record by record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"
#include "host/host_error.h"

namespace files {

// DOS open modes for record files.
constexpr std::uint8_t openModeCompatibility = 0x02;  // read/write, compatibility sharing
constexpr std::uint8_t openModeDenyNone = 0x42;       // read/write, deny none

// A file of fixed-size records opened for reading and writing (the program only
// reads them), with no lock. Holds the host descriptor; closes on destruction.
class RecordFile {
public:
    RecordFile() = default;
    ~RecordFile();
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;
    RecordFile(RecordFile&& other) noexcept;
    RecordFile& operator=(RecordFile&& other) noexcept;

    // Opens the named file positioned at its first record; fails with 2, 3,
    // 5 (or 4, 5 when the host could not look: host::meansAbsent tells a
    // file that is not there from one the host could not open). recordSize
    // must be at least 1. The open mode is kept with the file.
    host::FileError open(host::Host& host, std::string_view dosPath, std::size_t recordSize, std::uint8_t openMode);
    // Reads the next whole record into the first recordSize bytes of `record`
    // (which must hold that many). Fails with 100 when fewer than recordSize
    // bytes remain, or with another error number.
    host::FileError read(std::span<std::uint8_t> record);
    // Reads up to `buffer.size() / recordSize` whole records, normally in one
    // host read straight into `buffer`, and sets `records` to the count read
    // (0 at the end of the file; a partial record at the end is not counted).
    host::FileError readMany(std::span<std::uint8_t> buffer, std::size_t& records);
    // The read past the end (100) of a file read to its end without a whole
    // record, saying how short it is when it was shorter than one record.
    host::FileError pastTheEnd() const;
    // True when the file, as large as it was at open, holds a further whole
    // record after the position.
    bool moreRecords() const;
    // Closes the file. Safe on a closed file; never fails.
    host::FileError close();

    bool isOpen() const { return fd_ >= 0; }
    // The open file's owner, and whether that is the user running the
    // program (false before an open).
    std::uint32_t ownerId() const { return owner_; }
    bool ownedByRunner() const { return ownedByRunner_; }
    std::uint8_t openMode() const { return mode_; }
    std::size_t recordSize() const { return recordSize_; }

private:
    host::Host* host_ = nullptr;  // the host of the last open
    int fd_ = -1;
    std::string hostPath_;  // named by a failed read
    std::size_t recordSize_ = 0;
    std::uint8_t mode_ = 0;
    std::uint64_t position_ = 0;
    std::uint64_t size_ = 0;
    std::uint32_t owner_ = 0;
    bool ownedByRunner_ = false;
    std::vector<std::uint8_t> scratch_;  // a record read aside until it is whole
};

}  // namespace files
