#include "chart/colour_codes.h"

#include <string>

#include "chart/chart_text.h"
#include "files/files.h"
#include "process/runtime.h"

namespace chart {

ColourCodes defaultColourCodes() {
    ColourCodes c;
    const char* defaults[ColourCodes::count] = {"@X13", "@X05", "@X01", "@X03", "@X07",
                                                "@X05", "@X04", "@X03", "@X01"};
    for (std::size_t k = 0; k < ColourCodes::count; ++k) c.codes[k].assign(defaults[k]);
    return c;
}

ColourCodes loadColourCodes(host::Host& host) {
    if (!fileExists(host, "TALROW.INI")) {
        files::noteAbsentFile(host, "TALROW.INI");
        return defaultColourCodes();
    }
    // The probe's name and this one differ in case only; names are matched
    // without regard to case, so both find the same file.
    files::TextFile ini;
    if (host::FileError error = ini.openRead(host, "talrow.ini")) process::runtimeError(error, host::Operation::open, "TALROW.INI");
    ColourCodes c;
    std::string line;
    for (auto& code : c.codes) {
        host::FileError error;
        bool more = ini.readLine(line, error, 4);
        if (error) process::runtimeError(error, host::Operation::read, "TALROW.INI");
        if (!more) break;
        // An end-of-file mark or a line end inside a code would end the
        // display file there or split a row: each is written as a blank.
        for (char& byte : line)
            if (byte == '\x1A' || byte == '\r' || byte == '\n') byte = ' ';
        code.assign(line);
    }
    if (host::FileError error = ini.close()) process::runtimeError(error, host::Operation::close, "TALROW.INI");
    return c;
}

}  // namespace chart
