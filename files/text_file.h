// Text files: opened for reading, created (optionally replaced at close), or
// opened for appending.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/host.h"
#include "host/host_error.h"
#include "files/replace_at_close.h"

namespace files {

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

    // Opens a regular file for reading, without waiting (a directory, FIFO,
    // device or socket gives 5): host::meansAbsent tells a file that is
    // not there from one the host could not open.
    host::FileError openRead(host::Host& host, std::string_view dosPath);
    // Creates a file, replacing one of that name. With replaceAtClose the text
    // goes through a ReplacingFile (files/replace_at_close.h): a temporary
    // file beside the final name, which close() flushes to disk and renames
    // over it, so the old file stays whole until then. Without replaceAtClose
    // the file is truncated and written in place (an existing one with no
    // write permission bit gives 5; a FIFO without a reader gives 5 at once).
    host::FileError create(host::Host& host, std::string_view dosPath, bool replaceAtClose = false);
    // Writes to standard output as it stands ("-" as a file name): the text
    // goes out as it is written, nothing is replaced, and the shell's
    // redirection decides where it lands (">>" appends). Standard output
    // that is one of the run's inputs gives 5 (host/run_files.h).
    host::FileError createOnStandardOutput(host::Host& host);
    // Opens an existing file for reading and writing, cuts an end-of-file mark
    // (1Ah) found in its last 128 bytes together with what follows, and
    // positions at the end. A file with no write permission bit gives 5,
    // whoever runs the program.
    host::FileError openAppend(host::Host& host, std::string_view dosPath);

    // Reads the next line without its CR LF or LF. Only the first `limit`
    // characters are kept; the rest of a longer line is skipped without being
    // held. Returns false at the end of the file (line then empty) or on an
    // error, which goes to `error` (no error otherwise).
    bool readLine(std::string& line, host::FileError& error, std::size_t limit = std::string::npos);
    // Writes text (buffered); fails with 101 on a full disk.
    host::FileError write(std::string_view text);
    // Hands what is buffered to the host now; fails with 101 on a full disk
    // or a dead pipe.
    host::FileError flush();
    // Writes what is buffered, completes a replacing create, closes. After a
    // failure a replacing create leaves the old file as it was, unless
    // newFileInPlace() says the failure came after the rename. Safe on a
    // closed file.
    host::FileError close();
    bool newFileInPlace() const { return replacing_.newFileInPlace(); }
    // Closes without completing: a replacing create is dropped and its
    // temporary file removed, the final name untouched; buffered text of any
    // other file is discarded.
    void abandon();

    // True while the text goes to a new file that takes the name only at
    // close(); false for a file written in place or directly (a device, a
    // FIFO, a target whose directory takes no new file).
    bool standsApart() const { return replacing_.isOpen() && replacing_.standsApart(); }
    // Writes what is buffered and, for a file standing apart, flushes it to
    // disk: close() then only puts it in place.
    host::FileError flushToDisk();

    bool isOpen() const { return fd_ >= 0 || replacing_.isOpen(); }
    // The host path of the file opened or created last, and the bytes
    // written to it since the create (for the run's summary line).
    const std::string& hostPath() const { return hostPath_; }
    std::uint64_t bytesWritten() const { return bytesWritten_; }
    // A replacing create that writes the file itself, as its directory
    // takes no new file (the log says so).
    bool writtenInPlace() const { return writtenInPlace_; }

private:
    enum class Mode : std::uint8_t { closed, reading, writing };
    host::FileError flushBuffer();
    host::FileError fillReadBuffer();

    host::Host* host_ = nullptr;  // the host of the last open
    void release();

    int fd_ = -1;                // a file read, appended to or written in place
    ReplacingFile replacing_;    // a create with replaceAtClose
    Mode mode_ = Mode::closed;
    std::string buffer_;      // text written but not yet handed to the host
    std::string readBuffer_;  // one host read of a file opened for reading
    std::size_t readPos_ = 0;
    bool readEof_ = false;
    std::string hostPath_;
    std::uint64_t bytesWritten_ = 0;
    bool writtenInPlace_ = false;
};

}  // namespace files
