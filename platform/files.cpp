// Placeholder: the DOS file services over the host file system come next.
#include "platform/files.h"

#include "platform/runtime.h"

namespace platform {

int mapPath(std::string_view dosPath, std::string& hostPath) {
    hostPath.assign(dosPath);
    return 0;
}
RecordFile::~RecordFile() = default;
int RecordFile::open(std::string_view, std::size_t, std::uint8_t) { return errFileNotFound; }
int RecordFile::read(std::span<std::uint8_t>) { return errReadPastEnd; }
int RecordFile::readMany(std::span<std::uint8_t>, std::size_t& records) {
    records = 0;
    return 0;
}
bool RecordFile::moreRecords() const { return false; }
int RecordFile::close() { return 0; }
TextFile::~TextFile() = default;
int TextFile::openRead(std::string_view) { return errFileNotFound; }
int TextFile::create(std::string_view, bool) { return errPathNotFound; }
int TextFile::openAppend(std::string_view) { return errFileNotFound; }
bool TextFile::readLine(std::string& line, int& error) {
    line.clear();
    error = 0;
    return false;
}
int TextFile::write(std::string_view) { return errWriteFailure; }
int TextFile::close() { return 0; }
void TextFile::abandon() {}
int TextFile::flushBuffer() { return 0; }
bool findFirst(std::string_view, std::uint8_t, std::uint32_t&) { return false; }
void failHostCall(unsigned, int) {}
unsigned hostCallCount() { return 0; }
void resetFileServices() {}

}  // namespace platform
