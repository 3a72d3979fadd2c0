// DOS file services over the host file system: DOS paths mapped to host paths,
// record files, text files, the directory search, and a failure seam for tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace platform {

// DOS open modes for record files.
constexpr std::uint8_t openModeCompatibility = 0x02;  // read/write, compatibility sharing
constexpr std::uint8_t openModeDenyNone = 0x42;       // read/write, deny none

// Maps a DOS path to a host path: '\' becomes '/', repeated separators act as
// one, "X:" maps through TALLYROW_DRIVE_X, and each existing component is
// matched without regard to case (exact match first, else the first
// case-insensitive match in byte order). A component that does not exist is
// kept as spelt. Returns 0 or an error number (3 for an unmapped drive or a
// missing / non-directory directory component).
int mapPath(std::string_view dosPath, std::string& hostPath);

// A file of fixed-size records opened for reading and writing (the program only
// reads them). Holds the host descriptor; closes on destruction.
class RecordFile {
public:
    RecordFile() = default;
    ~RecordFile();
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;

    // Opens the named file; returns 0 or an error number (2, 3, 5).
    int open(std::string_view dosPath, std::size_t recordSize, std::uint8_t openMode);
    // Reads the next whole record into `record` (size recordSize). Returns 0,
    // 100 when fewer than recordSize bytes remain, or another error number.
    int read(std::span<std::uint8_t> record);
    // Reads up to `buffer.size() / recordSize` whole records in one host read;
    // returns 0 or an error number and sets `records` to the count read (0 at
    // the end of the file; a partial record at the end is not counted).
    int readMany(std::span<std::uint8_t> buffer, std::size_t& records);
    // True when the file holds a further whole record after the position.
    bool moreRecords() const;
    // Closes the file; returns 0 or an error number. Safe on a closed file.
    int close();

    bool isOpen() const { return fd_ >= 0; }
    std::uint8_t openMode() const { return mode_; }
    std::size_t recordSize() const { return recordSize_; }

private:
    int fd_ = -1;
    std::size_t recordSize_ = 0;
    std::uint8_t mode_ = 0;
    std::uint64_t position_ = 0;
    std::uint64_t size_ = 0;
};

// A text file: opened for reading, created, or opened for appending.
class TextFile {
public:
    TextFile() = default;
    ~TextFile();
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;

    // Opens for reading. Returns 0 or an error number.
    int openRead(std::string_view dosPath);
    // Creates (replacing) a file. With replaceAtClose the data go to a
    // temporary file beside the final name that close() flushes and renames
    // over it; a name that is not a regular file (a device, a FIFO) is written
    // directly. Without it the file is truncated and written in place.
    int create(std::string_view dosPath, bool replaceAtClose = false);
    // Opens an existing file for reading and writing, cuts an end-of-file mark
    // (1Ah) found in its last 128 bytes together with what follows, and
    // positions at the end.
    int openAppend(std::string_view dosPath);

    // Reads the next line without its CR LF or LF. Returns false at the end of
    // the file (line is then empty); an error number goes to `error`.
    bool readLine(std::string& line, int& error);
    // Writes text; returns 0 or an error number (101 on a full disk).
    int write(std::string_view text);
    // Flushes, completes a replacing create, closes. Returns 0 or an error.
    int close();
    // Drops a replacing create without touching the final name.
    void abandon();

    bool isOpen() const { return fd_ >= 0; }

private:
    int flushBuffer();
    int fd_ = -1;
    std::string finalPath_;   // set for a replacing create
    std::string tempPath_;
    std::string buffer_;      // write buffer
    std::string readBuffer_;
    std::size_t readPos_ = 0;
    bool readEof_ = false;
};

// Directory search (DOS find-first) with a search attribute; only regular files
// are found (attribute 20h). '*' and '?' in the last component match as in DOS.
// On success stores the found entry's packed date-and-time stamp (date in the
// high 16 bits, time in the low 16 bits, local time).
bool findFirst(std::string_view dosPath, std::uint8_t attribute, std::uint32_t& stamp);

// Failure seam for tests: the n-th host file call (open, read, write, flush,
// rename; counted from 1 after the call to failHostCall) fails with the error
// number given. Also reachable through TALLYROW_FAIL_CALL=N:ERROR in the
// environment so that whole runs of the program can be tested.
void failHostCall(unsigned n, int error);
unsigned hostCallCount();
void resetFileServices();

}  // namespace platform
