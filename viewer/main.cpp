// tallyrow-view FILE [--png OUT.png]: shows a chart as callers see it.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ansi.h"
#include "platform/runtime.h"
#include "platform/standard_output.h"
#include "platform/terminal_kind.h"
#include "viewer/display_file.h"
#include "viewer/picture.h"
#include "viewer/screen_output.h"

namespace {

constexpr const char* program = "tallyrow-view";

constexpr const char* helpText =
    "Usage: tallyrow-view [OPTION]... FILE\n"
    "Show a display file with PCBoard colour codes, such as the Tallyrow chart\n"
    "talrow.pcb, as a caller sees it. With FILE -, read standard input.\n"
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
    "Environment:\n"
    "  TERM      dumb, or unset: the plain text, as in a pipe\n"
    "  NO_COLOR  set: the terminal drawing keeps its layout without colours\n"
    "\n"
    "Exit status:\n"
    "  0  the file was shown or drawn\n"
    "  1  the file cannot be read, or the picture cannot be made or written\n"
    "  2  wrong command line\n"
    "\n"
    "Examples:\n"
    "  tallyrow-view talrow.pcb                  show the chart on the terminal\n"
    "  tallyrow-view talrow.pcb --png chart.png  make a picture of it\n"
    "  iconv -t CP437 art.txt | tallyrow-view -  show text from a pipe\n";

constexpr const char* versionText =
    "tallyrow-view (Tallyrow) " TALLYROW_VERSION "\n"
    "Copyright (C) 2026 Tallyrow Authors.\n"
    "License MIT: <https://opensource.org/licenses/MIT>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

struct Options {
    std::string file;
    std::string png;
    bool wantPng = false;
    bool ice = false;
};

int usageError(const std::string& message) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", program, message.c_str(), program);
    return 2;
}

int failure(const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", program, message.c_str());
    return 1;
}

// Resets the terminal's attributes when a signal ends the drawing half-way.
void resetTerminal() { platform::writeStdout(std::string(platform::ansi::reset) + "\n"); }

int showOnStdout(const Options& options, const std::string& bytes) {
    viewer::DisplayScreen screen = viewer::parseDisplayFile(bytes);
    if (!platform::stdoutIsTerminal()) {
        return platform::writeStdout(viewer::plainText(screen)) ? 0 : failure("cannot write standard output");
    }
    int columns = platform::stdoutColumns();
    std::size_t width = columns == 0 || columns >= static_cast<int>(viewer::screenColumns) ? viewer::screenColumns : 0;
    platform::installSignalHandlers();
    platform::addExitHook(resetTerminal);
    bool ok = platform::writeStdout(viewer::terminalText(screen, !options.ice, width, platform::coloursWanted()));
    platform::removeExitHook(resetTerminal);
    return ok ? 0 : failure("cannot write standard output");
}

int makePicture(const Options& options, const std::string& bytes) {
    // libansilove refuses an empty file as a memory error; say what it is.
    if (bytes.empty()) return failure("cannot draw " + options.file + ": the file is empty");
    std::vector<std::uint8_t> png;
    std::string reason = viewer::renderPicture(options.file, viewer::PictureOptions{options.ice}, png);
    if (!reason.empty()) return failure("cannot draw " + options.file + ": " + reason);
    reason = viewer::writeFileReplacing(options.png, png);
    if (!reason.empty()) return failure("cannot write " + options.png + ": " + reason);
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
                std::fputs(helpText, stdout);
                return 0;
            } else if (arg == "-V" || arg == "--version") {
                std::fputs(versionText, stdout);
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
    // The renderer maps its input file, which a pipe cannot give.
    if (options.wantPng && options.file == "-") return usageError("--png needs a FILE, not standard input");

    std::string bytes;
    const bool fromStdin = options.file == "-";
    std::string reason = viewer::readWholeFile(fromStdin ? "/dev/stdin" : options.file, bytes);
    if (!reason.empty()) return failure("cannot read " + options.file + ": " + reason);
    return options.wantPng ? makePicture(options, bytes) : showOnStdout(options, bytes);
}
