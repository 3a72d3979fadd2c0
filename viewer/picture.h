// The display file as a PNG picture, drawn by libansilove's PCBoard renderer
// with its default options (80 columns of 8 pixels, 16 pixels a row, the
// 80x25 code page 437 font): the picture BBS art tools make of the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace viewer {

struct PictureOptions {
    bool iceColours = false;  // attribute bit 7 as bright background, not blink
};

// Renders the file at `inputPath` into PNG bytes, no further than its first
// `displayLength` bytes (the display before its end-of-file mark). Returns ""
// or a one-line reason when the renderer refuses the file.
std::string renderPicture(const std::string& inputPath, std::size_t displayLength, const PictureOptions& options,
                          std::vector<std::uint8_t>& png);

}  // namespace viewer
