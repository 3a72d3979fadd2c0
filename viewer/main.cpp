// tallyrow-view FILE [--png OUT.png]: shows a chart as callers see it.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ansi.h"
#include "platform/files.h"
#include "platform/runtime.h"
#include "platform/terminal.h"
#include "viewer/display_file.h"
#include "viewer/picture.h"
#include "viewer/screen_output.h"

namespace {

constexpr const char* program = "tallyrow-view";

constexpr const char* helpText =
    "Usage: tallyrow-view [OPTION]... FILE\n"
    "Show a display file with PCBoard colour codes, such as the Tallyrow chart\n"
    "talrow.pcb, as a caller sees it.\n"
    "\n"
    "On a terminal the file is drawn in colour on an 80-column PC screen;\n"
    "otherwise its text is printed in UTF-8 without the colour codes.\n"
    "\n"
    "  -p, --png=OUT.png  draw the file into the PNG picture OUT.png instead\n"
    "                     (libansilove's PCBoard renderer, default options)\n"
    "      --ice          show attribute bit 7 as a bright background rather\n"
    "                     than blinking text\n"
    "  -h, --help         display this help and exit\n"
    "  -V, --version      output version information and exit\n"
    "\n"
    "Codes: \"@X\" and two hexadecimal digits set the colours (background, then\n"
    "foreground), \"@CLS@\" clears the screen. Other bytes are code page 437\n"
    "characters up to an end-of-file mark (1Ah); lines end with CR LF or LF and\n"
    "wrap at 80 columns.\n"
    "\n"
    "Exit status: 0 if OK, 1 if the file cannot be read or the picture cannot\n"
    "be made, 2 for a wrong command line.\n"
    "\n"
    "Examples:\n"
    "  tallyrow-view talrow.pcb                  show the chart on the terminal\n"
    "  tallyrow-view talrow.pcb --png chart.png  make a picture of it\n";

struct Options {
    std::string file;
    std::string png;
    bool wantPng = false;
    bool ice = false;
};

int usageError(const std::string& message) {
    platform::terminal::writeError(std::string(program) + ": " + message + "\nTry '" + program +
                                   " --help' for more information.\n");
    return 2;
}

int failure(const std::string& message) {
    platform::terminal::writeError(std::string(program) + ": " + message + "\n");
    return 1;
}

// Resets the terminal's attributes when a signal ends the drawing half-way.
void resetTerminal() { platform::terminal::writeAll(std::string(platform::ansi::reset) + "\n"); }

int showOnStdout(const Options& options, const std::string& bytes) {
    viewer::DisplayScreen screen = viewer::parseDisplayFile(bytes);
    if (!platform::terminal::stdoutIsTerminal()) {
        return platform::terminal::writeAll(viewer::plainText(screen)) ? 0 : failure("cannot write standard output");
    }
    int columns = platform::terminal::size().columns;
    std::size_t width = columns == 0 || columns >= static_cast<int>(viewer::screenColumns) ? viewer::screenColumns : 0;
    platform::installSignalHandlers();
    platform::addExitHook(resetTerminal);
    bool ok = platform::terminal::writeAll(viewer::terminalText(screen, !options.ice, width));
    platform::removeExitHook(resetTerminal);
    return ok ? 0 : failure("cannot write standard output");
}

int makePicture(const Options& options, const std::string& bytes) {
    // libansilove refuses an empty file as a memory error; say what it is.
    if (bytes.empty()) return failure("cannot draw " + options.file + ": the file is empty");
    std::vector<std::uint8_t> png;
    std::string reason = viewer::renderPicture(options.file, viewer::PictureOptions{options.ice}, png);
    if (!reason.empty()) return failure("cannot draw " + options.file + ": " + reason);
    // Written beside its final name and renamed into place, as the chart is;
    // a signal on the way removes the temporary file.
    platform::installSignalHandlers();
    if (platform::FileError e = platform::writeFileReplacing(options.png, std::span<const std::uint8_t>(png)))
        return failure("cannot write " + options.png + ": " + platform::describe(e));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string_view> args(argv + 1, argv + argc);
    Options options;
    bool fileSeen = false;
    bool optionsEnd = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
        if (!optionsEnd && arg.size() > 1 && arg[0] == '-') {
            if (arg == "--") {
                optionsEnd = true;
            } else if (arg == "-h" || arg == "--help") {
                platform::terminal::writeAll(helpText);
                return 0;
            } else if (arg == "-V" || arg == "--version") {
                platform::terminal::writeAll(std::string(program) + " (Tallyrow) " TALLYROW_VERSION "\n");
                return 0;
            } else if (arg == "--ice") {
                options.ice = true;
            } else if (arg == "-p" || arg == "--png") {
                if (i + 1 == args.size()) return usageError("option '" + std::string(arg) + "' needs a file name");
                options.png = args[++i];
                options.wantPng = true;
            } else if (arg.starts_with("--png=")) {
                options.png = arg.substr(6);
                options.wantPng = true;
            } else {
                return usageError("unknown option '" + std::string(arg) + "'");
            }
            continue;
        }
        if (fileSeen) return usageError("more than one file given");
        options.file = arg;
        fileSeen = true;
    }
    if (!fileSeen) return usageError("no file given");
    if (options.wantPng && options.png.empty()) return usageError("the PNG file name is empty");

    std::string bytes;
    if (platform::FileError e = platform::readWholeFile(options.file, bytes))
        return failure("cannot read " + options.file + ": " + platform::describe(e));
    return options.wantPng ? makePicture(options, bytes) : showOnStdout(options, bytes);
}
