// tallyrow-view FILE [--png OUT.png] [--ans OUT.ans] [--html OUT.html] [--pipe,
// --ctrl-a, --plain, --pcb OUT]: shows a chart as callers see it, or publishes
// it as a picture, ANSI art, a web page or another board's display file.
#include <cstdint>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/failure_host.h"
#include "host/real_host.h"
#include "process/ansi.h"
#include "files/files.h"
#include "process/runtime.h"
#include "codec/shown_name.h"
#include "process/settings.h"
#include "process/terminal.h"
#include "process/version.h"
#include "text/dialects.h"
#include "viewer/ansi_export.h"
#include "viewer/display_file.h"
#include "viewer/html_export.h"
#include "viewer/picture.h"
#include "viewer/screen_output.h"

namespace {

constexpr const char* program = "tallyrow-view";

// Limits on what the viewer takes: the display's bytes (up to its first 1Ah),
// the rows of a picture (16 pixels each) and of an exported screen.
constexpr std::size_t displayLimit = 16 * 1024 * 1024;
constexpr std::size_t pictureRowLimit = 4000;
constexpr std::size_t exportRowLimit = 65535;

constexpr const char* helpText =
    "Usage: tallyrow-view [OPTION]... FILE\n"
    "Show a display file with PCBoard colour codes, such as the Tallyrow chart\n"
    "talrow.pcb, as a caller sees it. With FILE -, read standard input.\n"
    "\n"
    "On a terminal the file is drawn in colour on an 80-column PC screen;\n"
    "otherwise its text is printed in UTF-8 without the colour codes.\n"
    "\n"
    "  -p, --png=OUT.png    draw the file into the PNG picture OUT.png instead\n"
    "                       (libansilove's PCBoard renderer, default options)\n"
    "      --ans=OUT.ans    write it as the ANSI art file OUT.ans instead: CP437,\n"
    "                       CR LF, SGR colours (bit 7 as SGR 5), the screen clear\n"
    "                       as ESC[2J ESC[H, then 1Ah and a SAUCE record\n"
    "                       (80 columns, the number of rows)\n"
    "      --html=OUT.html  write it as the web page OUT.html instead: one file,\n"
    "                       no script, the chart as UTF-8 text in colour\n"
    "      --pipe=OUT.asc   write it in pipe colour codes (|00-|23) instead, for\n"
    "                       Mystic, WWIV, Renegade-style boards and ENiGMA\n"
    "      --ctrl-a=OUT.msg write it in Synchronet's Ctrl-A codes instead\n"
    "      --plain=OUT.txt  write its text alone instead, CR LF line ends\n"
    "      --pcb=OUT.pcb    write it again in \"@X\" codes instead\n"
    "      --charset=SET    cp437 (default) or utf-8: the character set of --ans,\n"
    "                       --pipe, --ctrl-a, --plain and --pcb (.utf8ans,\n"
    "                       Synchronet's .utf8); in every one, text a board\n"
    "                       would read as a code is a look-alike or a blank\n"
    "      --ice            show attribute bit 7 as a bright background rather\n"
    "                       than blinking text (the SAUCE record of --ans says\n"
    "                       iCE colours)\n"
    "      --title=TEXT     title of the page and of the SAUCE record (default:\n"
    "                       the file's name)\n"
    "      --author=TEXT    author of the SAUCE record (default: none)\n"
    "      --group=TEXT     group of the SAUCE record (default: none)\n"
    "  -h, --help           display this help and exit\n"
    "  -V, --version        output version information and exit\n"
    "\n"
    "--png, --ans, --html, --pipe, --ctrl-a, --plain and --pcb may be given\n"
    "together; each file is written beside its name and renamed over it, so a\n"
    "reader never sees a part of it.\n"
    "\n"
    "Codes: \"@X\" and two hexadecimal digits set the colours (background, then\n"
    "foreground), \"@CLS@\" clears the screen. Other bytes are code page 437\n"
    "characters up to an end-of-file mark (1Ah); lines end with CR LF or LF and\n"
    "wrap at 80 columns.\n"
    "\n"
    "Limits: the file is read up to its first 1Ah and no further, at most\n"
    "16 MiB before it; --png draws at most 4000 rows (a picture 64000 pixels\n"
    "high; a TAB advances 8 columns), --ans and --html at most 65535 rows.\n"
    "Beyond them it stops with status 1.\n"
    "An output may be a regular file or a device such as /dev/stdout, not a\n"
    "FIFO or socket; a symbolic link is followed and its target replaced.\n"
    "An output - is standard output, written as it stands (a pipe too). No\n"
    "output may be FILE itself or another output's file, however it is named.\n"
    "A link (as FILE or an output) is followed only when it belongs to the\n"
    "running user, root, or the owner of the file it leads to.\n"
    "\n"
    "Environment:\n"
    "  TERM      dumb, or unset: the plain text, as in a pipe\n"
    "  NO_COLOR  set: the terminal drawing keeps its layout without colours\n"
    "\n"
    "Exit status:\n"
    "  0  the file was shown, drawn or written\n"
    "  1  the file cannot be read, or an output cannot be made or written\n"
    "  2  wrong command line\n"
    "  203  out of memory (one line: \"Runtime error 203 at allocating host memory\")\n"
    "\n"
    "Examples:\n"
    "  tallyrow-view talrow.pcb                  show the chart on the terminal\n"
    "  tallyrow-view talrow.pcb --png chart.png  make a picture of it\n"
    "  tallyrow-view talrow.pcb --ans chart.ans --html index.html\n"
    "                                            publish it as ANSI art and a page\n"
    "  iconv -t CP437 art.txt | tallyrow-view -  show text from a pipe\n";

// An export in a board's codes other than the ANSI art: --pcb, --pipe,
// --ctrl-a, --plain.
struct CodesExport {
    const char* option;
    text::Codes codes;
    std::string name;
    bool wanted = false;
};

struct Options {
    std::string file;
    std::string png, ans, html;
    bool wantPng = false, wantAns = false, wantHtml = false;
    CodesExport boardExports[4] = {{"--pcb", text::Codes::pcboard, {}, false},
                                   {"--pipe", text::Codes::pipe, {}, false},
                                   {"--ctrl-a", text::Codes::ctrlA, {}, false},
                                   {"--plain", text::Codes::plain, {}, false}};
    text::Charset charset = text::Charset::cp437;
    bool ice = false;
    std::string title, author, group;
    bool titleGiven = false;
};

enum class ValueOption { other, taken, missing };

using codec::shownWord;

int usageError(const std::string& message) {
    process::terminal::writeError(std::string(program) + ": " + message + "\nTry '" + program +
                                   " --help' for more information.\n");
    return 2;
}

int failure(const std::string& message) {
    process::terminal::writeError(std::string(program) + ": " + message + "\n");
    return 1;
}

// Resets the terminal's attributes when a signal ends the drawing half-way.
// Runs in the signal handler: a fixed text, nothing allocated.
void resetTerminal() {
    process::terminal::writeAll(process::ansi::reset);
    process::terminal::writeAll("\n");
}

// The screen goes out row by row, in pieces of this size: the output never
// holds the whole screen.
constexpr std::size_t outputPiece = 64 * 1024;

int showOnStdout(const Options& options, const process::ConsoleSettings& console, const std::string& bytes) {
    const bool terminal = process::terminal::stdoutIsTerminal(console);
    std::size_t width = 0;
    if (terminal) {
        int columns = process::terminal::size().columns;
        width = columns == 0 || columns >= static_cast<int>(viewer::screenColumns) ? viewer::screenColumns : 0;
        process::installSignalHandlers();
        process::addExitHook(resetTerminal);
    }
    const bool colours = console.colours;
    std::string out;
    bool ok = true;
    viewer::forEachScreenRow(bytes, [&](const viewer::ScreenRow& row) {
        if (!ok) return;
        if (terminal) {
            viewer::appendTerminalRow(out, row, !options.ice, width, colours);
        } else {
            viewer::appendPlainRow(out, row);
        }
        if (out.size() >= outputPiece) {
            ok = process::terminal::writeAll(out);
            out.clear();
        }
    });
    if (ok && !out.empty()) ok = process::terminal::writeAll(out);
    if (terminal) process::removeExitHook(resetTerminal);
    return ok ? 0 : failure("cannot write standard output");
}

// The reason of a failed write as the host or the file service gives it.
std::string reasonOf(const host::FileError& e) { return e.reason.empty() ? host::describe(e) : e.reason; }

// Writes an output named "-" to standard output as it stands, or any other
// through replace-at-close.
int writeOutput(host::Host& host, const std::string& target, std::span<const std::uint8_t> bytes) {
    if (target == "-") {
        const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return process::terminal::writeAll(text) ? 0 : failure("cannot write standard output");
    }
    // Written beside its final name and renamed into place, as the chart is;
    // a signal on the way removes the temporary file.
    process::installSignalHandlers();
    if (host::FileError e = files::writeFileReplacing(host, target, bytes))
        return failure("cannot write " + codec::shownName(target) + ": " + reasonOf(e));
    return 0;
}

// Before anything is written: no output may be the display file read (which
// it would replace) or the file of another output (which it would replace in
// turn), however it is named; "-" may not be standard output when that is
// the file read.
int refuseSharedTargets(const host::Host& host, const Options& options) {
    struct Output {
        bool wanted;
        const std::string& name;
        const char* option;
    };
    const CodesExport* boards = options.boardExports;
    const Output outputs[] = {{options.wantPng, options.png, "--png"},
                              {options.wantAns, options.ans, "--ans"},
                              {options.wantHtml, options.html, "--html"},
                              {boards[0].wanted, boards[0].name, boards[0].option},
                              {boards[1].wanted, boards[1].name, boards[1].option},
                              {boards[2].wanted, boards[2].name, boards[2].option},
                              {boards[3].wanted, boards[3].name, boards[3].option}};
    for (std::size_t i = 0; i < std::size(outputs); ++i) {
        const Output& out = outputs[i];
        if (!out.wanted) continue;
        if (out.name == "-") {
            if (host::FileError e = host::claimStandardOutput(host))
                return failure("cannot write standard output: " + reasonOf(e));
        } else if (const std::string input = host.runFiles().inputNamedBy(out.name); !input.empty()) {
            return failure("cannot write " + codec::shownName(out.name) + ": it is the file read, " +
                           codec::shownName(options.file));
        }
        for (std::size_t j = 0; j < i; ++j) {
            if (outputs[j].wanted && host::sameTarget(outputs[j].name, out.name))
                return failure(std::string(outputs[j].option) + " and " + out.option + " name the same file, " +
                               codec::shownName(out.name));
        }
    }
    return 0;
}

// An output is a regular file, a new one, or a character device (written
// directly); a FIFO would wait for a reader. Standard output ("-") is taken
// as it stands.
int refuseUnwritableTarget(const host::Host& host, const std::string& target) {
    if (target == "-") return 0;
    std::string kind = files::unwritableKind(host, target);
    if (kind.empty()) return 0;
    return failure("cannot write " + codec::shownName(target) + ": not a regular file but " + kind);
}

int makePicture(host::Host& host, const Options& options, const std::string& bytes) {
    // libansilove refuses an empty file as a memory error; say what it is.
    if (bytes.empty()) return failure("cannot draw " + codec::shownName(options.file) + ": the file is empty");
    // The renderer does not clear: every row of the file is a row of the
    // picture, 16 pixels high, held whole in memory.
    const viewer::DisplayExtent extent = viewer::measureDisplayFile(bytes);
    if (extent.allRows > pictureRowLimit) {
        return failure("cannot draw " + codec::shownName(options.file) + ": " + std::to_string(extent.allRows) +
                       " rows, more than the picture's limit of " + std::to_string(pictureRowLimit));
    }
    if (int status = refuseUnwritableTarget(host, options.png); status != 0) return status;
    std::size_t displayLength = bytes.size();
    if (bytes.back() == viewer::endOfFileMark) --displayLength;
    std::vector<std::uint8_t> png;
    std::string reason = viewer::renderPicture(options.file, displayLength, viewer::PictureOptions{options.ice}, png);
    if (!reason.empty()) return failure("cannot draw " + codec::shownName(options.file) + ": " + reason);
    return writeOutput(host, options.png, std::span<const std::uint8_t>(png));
}

// The file's name without its directory, the exports' default title.
std::string baseName(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

int writeExport(host::Host& host, const std::string& target, const std::string& bytes) {
    if (int status = refuseUnwritableTarget(host, target); status != 0) return status;
    return writeOutput(host, target,
                       std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

int makeExports(host::Host& host, const Options& options, const std::string& bytes) {
    if (int status = refuseSharedTargets(host, options); status != 0) return status;
    if (options.wantPng) {
        if (int status = makePicture(host, options, bytes); status != 0) return status;
    }
    bool wantBoards = false;
    for (const CodesExport& e : options.boardExports) wantBoards = wantBoards || e.wanted;
    if (!options.wantAns && !options.wantHtml && !wantBoards) return 0;
    // The exports hold the whole screen, and the ANSI art's SAUCE record
    // counts its rows in 16 bits.
    const viewer::DisplayExtent extent = viewer::measureDisplayFile(bytes);
    if (extent.screenRows > exportRowLimit) {
        return failure("cannot export " + codec::shownName(options.file) + ": " + std::to_string(extent.screenRows) +
                       " rows, more than the limit of " + std::to_string(exportRowLimit));
    }
    viewer::DisplayScreen screen = viewer::parseDisplayFile(bytes);
    std::string title = options.titleGiven ? options.title : baseName(options.file);
    if (options.wantAns) {
        process::CalendarDate date = process::today();
        viewer::AnsiArtInfo info{viewer::sauceText(title), viewer::sauceText(options.author),
                                 viewer::sauceText(options.group), date.year, date.month, date.day, options.ice};
        const std::string art = viewer::exportDisplay(screen, text::Codes::ansi, options.charset, info);
        if (int status = writeExport(host, options.ans, art); status != 0) return status;
    }
    for (const CodesExport& e : options.boardExports) {
        if (!e.wanted) continue;
        const std::string written = viewer::exportDisplay(screen, e.codes, options.charset, viewer::AnsiArtInfo{});
        if (int status = writeExport(host, e.name, written); status != 0) return status;
    }
    if (options.wantHtml) {
        const std::string pageTitle = options.titleGiven ? title : viewer::fileNameTitle(title);
        if (int status = writeExport(host, options.html, viewer::htmlPage(screen, options.ice, pageTitle)); status != 0) {
            return status;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    process::openClosedStandardDescriptors();
    process::installAllocationFailureStop();
    // Every setting of the run, read here once.
    const process::Settings settings = process::readSettings();
    host::RealHost realHost(settings.drives);
    host::FailureHost failing(realHost, settings.failCall);
    host::Host& host = settings.failCall.empty() ? static_cast<host::Host&>(realHost) : failing;
    std::vector<std::string_view> args(argv + 1, argv + argc);
    Options options;
    bool fileSeen = false;
    bool optionsEnd = false;
    bool given = false;
    // "--name VALUE" (moving `i` past the value) or "--name=VALUE": stores the
    // value and sets `seen`.
    auto valueOption = [&args](std::size_t& i, std::string_view name, std::string& value, bool& seen) {
        std::string_view arg = args[i];
        if (arg == name) {
            if (i + 1 == args.size()) return ValueOption::missing;
            value = args[++i];
        } else if (arg.size() > name.size() && arg.starts_with(name) && arg[name.size()] == '=') {
            value = arg.substr(name.size() + 1);
        } else {
            return ValueOption::other;
        }
        seen = true;
        return ValueOption::taken;
    };
    // --pcb, --pipe, --ctrl-a or --plain with its file name.
    auto boardExportOption = [&](std::size_t& i) {
        for (CodesExport& e : options.boardExports)
            if (ValueOption v = valueOption(i, e.option, e.name, e.wanted); v != ValueOption::other) return v;
        return ValueOption::other;
    };
    std::string charsetName;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
        if (!optionsEnd && arg.size() > 1 && arg[0] == '-') {
            if (arg == "--") {
                optionsEnd = true;
            } else if (arg == "-h" || arg == "--help") {
                return process::terminal::writeAll(helpText) ? 0 : 1;
            } else if (arg == "-V" || arg == "--version") {
                return process::terminal::writeAll(process::versionText("tallyrow-view")) ? 0 : 1;
            } else if (arg == "--ice") {
                options.ice = true;
            } else if (ValueOption v = valueOption(i, arg == "-p" ? "-p" : "--png", options.png, options.wantPng);
                       v != ValueOption::other) {
                if (v == ValueOption::missing) return usageError("option " + shownWord(arg) + " needs a file name");
            } else if (v = valueOption(i, "--ans", options.ans, options.wantAns); v != ValueOption::other) {
                if (v == ValueOption::missing) return usageError("option " + shownWord(arg) + " needs a file name");
            } else if (v = valueOption(i, "--html", options.html, options.wantHtml); v != ValueOption::other) {
                if (v == ValueOption::missing) return usageError("option " + shownWord(arg) + " needs a file name");
            } else if (v = boardExportOption(i); v != ValueOption::other) {
                if (v == ValueOption::missing) return usageError("option " + shownWord(arg) + " needs a file name");
            } else if (v = valueOption(i, "--charset", charsetName, given); v != ValueOption::other) {
                if (v == ValueOption::missing) return usageError("option " + shownWord(arg) + " needs cp437 or utf-8");
                const auto charset = text::charsetNamed(charsetName);
                if (!charset) return usageError("--charset takes cp437 or utf-8, not " + shownWord(charsetName));
                options.charset = *charset;
            } else if (v = valueOption(i, "--title", options.title, options.titleGiven); v != ValueOption::other) {
                if (v == ValueOption::missing) return usageError("option " + shownWord(arg) + " needs a text");
            } else if (v = valueOption(i, "--author", options.author, given); v != ValueOption::other) {
                if (v == ValueOption::missing) return usageError("option " + shownWord(arg) + " needs a text");
            } else if (v = valueOption(i, "--group", options.group, given); v != ValueOption::other) {
                if (v == ValueOption::missing) return usageError("option " + shownWord(arg) + " needs a text");
            } else {
                return usageError("unknown option " + shownWord(arg));
            }
            continue;
        }
        if (fileSeen) return usageError("more than one file given");
        options.file = arg;
        fileSeen = true;
    }
    if (!fileSeen) return usageError("no file given");
    if (options.wantPng && options.png.empty()) return usageError("the PNG file name is empty");
    if (options.wantAns && options.ans.empty()) return usageError("the ANSI file name is empty");
    if (options.wantHtml && options.html.empty()) return usageError("the HTML file name is empty");
    for (const CodesExport& e : options.boardExports)
        if (e.wanted && e.name.empty()) return usageError(std::string("the ") + e.option + " file name is empty");
    // The renderer maps its input file, which a pipe cannot give.
    if (options.wantPng && options.file == "-") return usageError("--png needs a FILE, not standard input");

    // Read as far as the display's end-of-file mark and no further.
    std::string bytes;
    bool overLimit = false;
    const bool fromStdin = options.file == "-";
    if (host::FileError e =
            files::readUntilMark(host, fromStdin ? "/dev/stdin" : options.file, viewer::endOfFileMark, displayLimit,
                                    bytes, overLimit))
        return failure("cannot read " + codec::shownName(options.file) + ": " + host::describe(e));
    if (overLimit) {
        return failure("cannot read " + codec::shownName(options.file) + ": more than " +
                       std::to_string(displayLimit / (1024 * 1024)) +
                       " MiB before its end-of-file mark, the limit");
    }
    bool exporting = options.wantPng || options.wantAns || options.wantHtml;
    for (const CodesExport& e : options.boardExports) exporting = exporting || e.wanted;
    return exporting ? makeExports(host, options, bytes) : showOnStdout(options, settings.console, bytes);
}
