#include "viewer/picture.h"

#include <ansilove.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

namespace viewer {
namespace {

namespace fs = std::filesystem;

// One libansilove context, cleaned up whichever way the rendering ends.
class AnsiloveContext {
public:
    AnsiloveContext() { initialised_ = ansilove_init(&ctx_, &options_) == 0; }
    ~AnsiloveContext() {
        if (initialised_) ansilove_clean(&ctx_);
    }
    AnsiloveContext(const AnsiloveContext&) = delete;
    AnsiloveContext& operator=(const AnsiloveContext&) = delete;

    bool initialised() const { return initialised_; }
    ansilove_ctx& ctx() { return ctx_; }
    ansilove_options& options() { return options_; }
    std::string error() {
        const char* text = ansilove_error(&ctx_);
        std::string reason = text != nullptr ? text : "unknown error";
        // libansilove's texts end in a full stop; the caller adds context.
        if (!reason.empty() && reason.back() == '.') reason.pop_back();
        return reason;
    }

private:
    ansilove_ctx ctx_{};
    ansilove_options options_{};
    bool initialised_ = false;
};

std::string errnoText(int error) { return std::strerror(error != 0 ? error : EIO); }

// Writes the bytes to a file opened with `mode`; returns "" or the reason.
std::string writeAll(const fs::path& path, const char* mode, const std::vector<std::uint8_t>& bytes) {
    errno = 0;
    std::FILE* file = std::fopen(path.c_str(), mode);
    if (file == nullptr) return errnoText(errno);
    std::size_t written = std::fwrite(bytes.data(), 1, bytes.size(), file);
    int writeError = errno;
    bool ok = written == bytes.size() && std::fflush(file) == 0;
    if (!ok && writeError == 0) writeError = errno;
    if (std::fclose(file) != 0 && ok) {
        ok = false;
        writeError = errno;
    }
    return ok ? std::string() : errnoText(writeError);
}

}  // namespace

std::string renderPicture(const std::string& inputPath, const PictureOptions& options,
                          std::vector<std::uint8_t>& png) {
    png.clear();
    AnsiloveContext context;
    if (!context.initialised()) return "the PNG renderer could not start";
    context.options().icecolors = options.iceColours;
    std::vector<char> path(inputPath.begin(), inputPath.end());
    path.push_back('\0');
    if (ansilove_loadfile(&context.ctx(), path.data()) != 0) return context.error();
    if (ansilove_pcboard(&context.ctx(), &context.options()) != 0) return context.error();
    const ansilove_png& result = context.ctx().png;
    if (result.buffer == nullptr || result.length <= 0) return "the renderer made no picture";
    png.assign(result.buffer, result.buffer + result.length);
    return {};
}

std::string writeFileReplacing(const std::string& target, const std::vector<std::uint8_t>& bytes) {
    std::error_code ec;
    fs::path path = target;
    if (fs::is_symlink(fs::symlink_status(path, ec))) {
        path = fs::weakly_canonical(path, ec);
        if (ec) return ec.message();
    }
    fs::file_status status = fs::status(path, ec);
    if (fs::is_directory(status)) return errnoText(EISDIR);
    if (fs::exists(status) && !fs::is_regular_file(status)) return writeAll(path, "wb", bytes);

    // A fresh name beside the target, created exclusively so that no other
    // file is ever written through.
    std::random_device random;
    fs::path temporary;
    std::string reason;
    for (int attempt = 0; attempt < 16; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, ".%08x.tmp", static_cast<unsigned>(random()));
        temporary = path;
        temporary += suffix;
        reason = writeAll(temporary, "wbx", bytes);
        if (reason.empty()) break;
        std::error_code ignored;
        if (fs::exists(fs::symlink_status(temporary, ignored))) {
            // Lost the name to another file (exclusive open refused it):
            // leave that file alone and try another.
            if (reason == errnoText(EEXIST)) continue;
            fs::remove(temporary, ignored);
        }
        return reason;
    }
    if (!reason.empty()) return reason;
    fs::rename(temporary, path, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        return ec.message();
    }
    return {};
}

}  // namespace viewer
