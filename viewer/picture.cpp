#include "viewer/picture.h"

#include <ansilove.h>

#include "process/terminal.h"

namespace viewer {
namespace {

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

}  // namespace

std::string renderPicture(const std::string& inputPath, std::size_t displayLength, const PictureOptions& options,
                          std::vector<std::uint8_t>& png) {
    png.clear();
    AnsiloveContext context;
    if (!context.initialised()) return "the PNG renderer could not start";
    context.options().icecolors = options.iceColours;
    std::vector<char> path(inputPath.begin(), inputPath.end());
    path.push_back('\0');
    if (ansilove_loadfile(&context.ctx(), path.data()) != 0) return context.error();
    // The file is mapped, not read; the renderer walks `length` bytes of it,
    // so a huge file costs no more than its display.
    if (context.ctx().length > displayLength) context.ctx().length = displayLength;
    {
        // Its PNG library's warnings (out of memory) would precede the
        // viewer's own line about the failure.
        process::terminal::LibraryWarningsHeld held;
        if (ansilove_pcboard(&context.ctx(), &context.options()) != 0) return context.error();
    }
    const ansilove_png& result = context.ctx().png;
    if (result.buffer == nullptr || result.length <= 0) return "the renderer made no picture";
    png.assign(result.buffer, result.buffer + result.length);
    return {};
}

}  // namespace viewer
