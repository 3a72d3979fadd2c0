// DOS file services over the host file system: DOS paths mapped to host paths,
// record files, text files, the directory search, and a failure seam for tests.
//
// Error numbers are the DOS ones the program reports (platform/runtime.h):
// 2 file not found, 3 path not found, 5 access denied, 100 read past the end
// of a record file (or a failed read), 101 write failure. Too many open files
// on the host gives 4, as on DOS.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// DOS open modes for record files.
constexpr std::uint8_t openModeCompatibility = 0x02;  // read/write, compatibility sharing
constexpr std::uint8_t openModeDenyNone = 0x42;       // read/write, deny none

// Search attributes of findFirst.
constexpr std::uint8_t attributeDirectory = 0x10;
constexpr std::uint8_t attributeArchive = 0x20;

// Maps a DOS path to a host path: '\' becomes '/', repeated separators act as
// one, "X:" maps through TALLYROW_DRIVE_X ("C:NAME" is "C:\NAME"), a leading
// separator without a drive is host-absolute, anything else is relative to the
// current directory. Each existing component is matched without regard to
// case: the exact name first, else the first case-insensitive match in byte
// order. A last component that does not exist is kept as spelt. Returns 0 or
// 3 (unmapped drive, empty path, missing or non-directory directory component).
int mapPath(std::string_view dosPath, std::string& hostPath);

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

    // Opens the named file positioned at its first record; returns 0 or an
    // error number (2, 3, 5). recordSize must be at least 1. The open mode is
    // kept with the file.
    int open(std::string_view dosPath, std::size_t recordSize, std::uint8_t openMode);
    // Reads the next whole record into the first recordSize bytes of `record`
    // (which must hold that many). Returns 0, 100 when fewer than recordSize
    // bytes remain, or another error number.
    int read(std::span<std::uint8_t> record);
    // Reads up to `buffer.size() / recordSize` whole records, normally in one
    // host read straight into `buffer`; returns 0 or an error number and sets
    // `records` to the count read (0 at the end of the file; a partial record
    // at the end is not counted).
    int readMany(std::span<std::uint8_t> buffer, std::size_t& records);
    // True when the file, as large as it was at open, holds a further whole
    // record after the position.
    bool moreRecords() const;
    // Closes the file; returns 0. Safe on a closed file.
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
    std::vector<std::uint8_t> scratch_;  // a record read aside until it is whole
};

// A text file: opened for reading, created, or opened for appending.
class TextFile {
public:
    TextFile() = default;
    // A replacing create still pending is abandoned; any other open file is
    // closed (buffered text written, errors ignored).
    ~TextFile();
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;
    TextFile(TextFile&& other) noexcept;
    TextFile& operator=(TextFile&& other) noexcept;

    // Opens for reading. Returns 0 or an error number (a directory gives 5).
    int openRead(std::string_view dosPath);
    // Creates a file, replacing one of that name. With replaceAtClose the text
    // goes to a temporary file beside the final name, which close() flushes to
    // disk and renames over it, so the old file stays whole until then; a
    // symbolic link is followed and its target replaced; a name that is not a
    // regular file (a device, a FIFO, anything under /dev or /proc) is written
    // directly. An existing target that may not be written gives 5. Without
    // replaceAtClose the file is truncated and written in place.
    int create(std::string_view dosPath, bool replaceAtClose = false);
    // Opens an existing file for reading and writing, cuts an end-of-file mark
    // (1Ah) found in its last 128 bytes together with what follows, and
    // positions at the end.
    int openAppend(std::string_view dosPath);

    // Reads the next line without its CR LF or LF. Only the first `limit`
    // characters are kept; the rest of a longer line is skipped without being
    // held. Returns false at the end of the file (line then empty) or on an
    // error, whose number goes to `error` (0 otherwise).
    bool readLine(std::string& line, int& error, std::size_t limit = std::string::npos);
    // Writes text (buffered); returns 0 or an error number (101 on a full disk).
    int write(std::string_view text);
    // Writes what is buffered, completes a replacing create, closes. Returns 0
    // or an error number; after a failure a replacing create leaves the old
    // file as it was. Safe on a closed file.
    int close();
    // Closes without completing: a replacing create is dropped and its
    // temporary file removed, the final name untouched; buffered text of any
    // other file is discarded.
    void abandon();

    bool isOpen() const { return fd_ >= 0; }

private:
    enum class Mode : std::uint8_t { closed, reading, writing };
    int flushBuffer();
    int fillReadBuffer();
    void release();

    int fd_ = -1;
    Mode mode_ = Mode::closed;
    int tempSlot_ = -1;       // pending temporary file of a replacing create
    std::string finalPath_;   // host name the temporary file replaces
    std::string tempPath_;
    std::string buffer_;      // text written but not yet handed to the host
    std::string readBuffer_;  // one host read of a file opened for reading
    std::size_t readPos_ = 0;
    bool readEof_ = false;
};

// Directory search (DOS find-first). Regular files are always found,
// directories only with attributeDirectory in `attribute`; nothing else is.
// '*' and '?' in the last component match as in DOS, without regard to case;
// of several matches the first in byte order is taken. On success stores the
// entry's packed date-and-time stamp of its modification time in local time:
// date (year-1980)<<9 | month<<5 | day in the high 16 bits, time
// hour<<11 | minute<<5 | second/2 in the low 16 bits.
bool findFirst(std::string_view dosPath, std::uint8_t attribute, std::uint32_t& stamp);

// Removes every temporary file of a replacing create still pending. The stop
// paths (exitProgram, runtimeError, the signal handler) call it; safe in a
// signal handler.
void removePendingTempFiles();

// Failure seam for tests: every host call made for the program's files of kind
// open, read, write (including cutting a file), flush (fsync) and rename is
// counted; the n-th one after the call to failHostCall (counted from 1) fails
// with the given error number without reaching the host. The same comes from
// TALLYROW_FAIL_CALL=N:ERROR in the environment, read at first use, so that
// whole runs of the program can be tested.
void failHostCall(unsigned n, int error);
unsigned hostCallCount();
// The DOS open mode of the record file opened last (0 before any), so a test
// can see which mode a loader used after it has closed its file.
std::uint8_t lastRecordOpenMode();
// Fresh counter and seam (the environment is read again at next use). Pending
// temporary files belong to live TextFiles and are kept.
void resetFileServices();

}  // namespace platform
