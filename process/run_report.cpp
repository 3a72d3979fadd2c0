#include "process/run_report.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "codec/cp437.h"
#include "codec/shown_name.h"
#include "host/host_path.h"
#include "host/standard_streams.h"
#include "process/terminal.h"

namespace process {
namespace {

// The report is the process's own: the run-time stop, the start-up screens'
// endings and the signal handler reach it from any floor and at any moment
// (the file services hand their errors up and never touch it), and only
// the tallyrow and tallyrow-top programs turn it on (startRunReport), so the
// other programs and in-process tests write nothing through it. The prefix
// and the time zone offset are kept in fixed storage for the signal handler.
struct RunReport {
    bool active = false;
    bool summary = false;
    int realTimeFirst = 0;  // SIGRTMIN, read once: the handler names real-time signals by it
    long utcOffsetSeconds = 0;
    std::array<char, 40> prefix{};  // "tallyrow-top: node 225: "
    std::size_t prefixLength = 0;
    std::string program = "tallyrow";
    int node = 0;
    std::vector<std::string> hints;  // written when the run ends, below the screen
    bool failureSet = false;
    bool failureShown = false;  // failureWhat is printable already (not CP437)
    std::string failureWhat, failureDetail;
    std::string summaryText;
    RunReportCapture* capture = nullptr;  // a run inside another program: kept, not written
};
RunReport& report() {
    static RunReport r;
    return r;
}

// Never waits: a line standard error cannot take now is dropped.
void writeAllToStderr(const char* data, std::size_t size) { terminal::writeError(std::string_view(data, size)); }

void writeLine(const std::string& line) {
    host::flushStandardOutput();
    host::flushStandardError();
    writeAllToStderr(line.data(), line.size());
}

void appendDecimal(char* out, std::size_t& n, long value, int width) {
    char digits[24];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0 && count < 20);
    while (count < width) digits[count++] = '0';
    while (count > 0) out[n++] = digits[--count];
}

// The date of `seconds` since the epoch shifted by the offset, written
// without the C library's time functions (the signal handler uses it):
// days to civil date as in Howard Hinnant's algorithm.
std::size_t formatTimestamp(char* out, long long seconds, long offset) {
    long long local = seconds + offset;
    long long days = local >= 0 ? local / 86400 : (local - 86399) / 86400;
    long secondOfDay = static_cast<long>(local - days * 86400);
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long dayOfEra = static_cast<long>(days - era * 146097);
    const long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long mp = (5 * dayOfYear + 2) / 153;
    const long day = dayOfYear - (153 * mp + 2) / 5 + 1;
    const long month = mp < 10 ? mp + 3 : mp - 9;
    const long year = static_cast<long>(yearOfEra + era * 400) + (month <= 2 ? 1 : 0);
    std::size_t n = 0;
    appendDecimal(out, n, year, 4);
    out[n++] = '-';
    appendDecimal(out, n, month, 2);
    out[n++] = '-';
    appendDecimal(out, n, day, 2);
    out[n++] = 'T';
    appendDecimal(out, n, secondOfDay / 3600, 2);
    out[n++] = ':';
    appendDecimal(out, n, secondOfDay / 60 % 60, 2);
    out[n++] = ':';
    appendDecimal(out, n, secondOfDay % 60, 2);
    out[n++] = offset < 0 ? '-' : '+';
    const long absOffset = (offset < 0 ? -offset : offset) / 60;
    appendDecimal(out, n, absOffset / 60, 2);
    out[n++] = ':';
    appendDecimal(out, n, absOffset % 60, 2);
    return n;
}

long currentUtcOffset() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_gmtoff;
}

std::string linePrefix() {
    const RunReport& r = report();
    std::string prefix;
    if (r.summary) prefix = localTimestamp() + " ";
    prefix.append(r.prefix.data(), r.prefixLength);
    return prefix;
}

std::string failureLine(int exitCode, std::string_view what, std::string_view detail) {
    std::string line = linePrefix();
    line += what;
    if (!detail.empty()) {
        line += ": ";
        line += detail;
    }
    line += " (exit " + std::to_string(exitCode) + ")\n";
    return line;
}

void writeHints() {
    RunReport& r = report();
    for (const std::string& hint : r.hints) writeLine(hint);
    r.hints.clear();
}

constexpr std::string_view signalName(int signo) {
    switch (signo) {
        case 1: return "HUP";
        case 2: return "INT";
        case 3: return "QUIT";
        case 4: return "ILL";
        case 5: return "TRAP";
        case 6: return "ABRT";
        case 7: return "BUS";
        case 8: return "FPE";
        case 10: return "USR1";
        case 11: return "SEGV";
        case 12: return "USR2";
        case 14: return "ALRM";
        case 15: return "TERM";
        case 16: return "STKFLT";
        case 24: return "XCPU";
        case 26: return "VTALRM";
        case 27: return "PROF";
        case 29: return "IO";
        case 30: return "PWR";
        case 31: return "SYS";
        default: return {};
    }
}

}  // namespace

void setRunNode(int node) {
    RunReport& r = report();
    r.node = node;
    std::string prefix = r.program + ": ";
    if (node > 0) prefix += "node " + std::to_string(node) + ": ";
    r.prefixLength = std::min(prefix.size(), r.prefix.size());
    prefix.copy(r.prefix.data(), r.prefixLength);
}

void setSummaryLogging(bool on) { report().summary = on; }

void startRunReport(std::string_view program) {
    RunReport& r = report();
    r.active = true;
    r.program = program;
    r.utcOffsetSeconds = currentUtcOffset();
    r.realTimeFirst = SIGRTMIN;
    setRunNode(r.node);
}

bool summaryLogging() { return report().summary; }

void reportFailure(int exitCode, std::string_view what, std::string_view detail) {
    RunReport& r = report();
    if (!r.active) return;
    writeHints();
    writeLine(failureLine(exitCode, codec::cp437ToUtf8(what, true), detail));
}

namespace {

// Starts a line made without the heap (async-signal-safe): the date when
// the summary is logged, then the run's prefix. Returns its length.
std::size_t startHeaplessLine(char* line, const RunReport& r) {
    std::size_t n = 0;
    if (r.summary) {
        struct timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        n = formatTimestamp(line, static_cast<long long>(now.tv_sec), r.utcOffsetSeconds);
        line[n++] = ' ';
    }
    for (std::size_t i = 0; i < r.prefixLength; ++i) line[n++] = r.prefix[i];
    return n;
}

}  // namespace

// The failure line without the heap, for a stop the heap itself cannot
// serve (the line is made of strings): the date with the summary, prefix,
// "ended (exit N)".
void writeBareFailure(int exitCode) {
    if (!report().active) return;
    const RunReport& r = report();
    char line[160];
    std::size_t n = startHeaplessLine(line, r);
    for (char c : std::string_view("ended (exit ")) line[n++] = c;
    appendDecimal(line, n, exitCode, 1);
    line[n++] = ')';
    line[n++] = '\n';
    writeAllToStderr(line, n);
}

void writeOutOfMemoryFailure() {
    const RunReport& r = report();
    if (!r.active) return;
    char line[192];
    std::size_t n = startHeaplessLine(line, r);
    constexpr std::string_view text = "run-time error 203 (out of memory) at allocating host memory (exit 203)\n";
    for (char c : text) line[n++] = c;
    writeAllToStderr(line, n);
}

void reportRuntimeFailure(int code, std::string_view place, const host::FileError* failure) try {
    if (!report().active) return;
    std::string what = "run-time error " + std::to_string(code);
    if (std::string_view name = errorName(code); !name.empty()) what += " (" + std::string(name) + ")";
    what += " at ";
    what += place;
    std::string detail;
    if (failure != nullptr && failure->number == code && !failure->reason.empty()) {
        if (!failure->hostPath.empty()) detail = host::hostPathText(host::absoluteHostPath(failure->hostPath)) + ": ";
        detail += failure->reason;
    }
    reportFailure(code, what, detail);
} catch (const std::bad_alloc&) {
    writeBareFailure(code);
}

void reportSignalEnd(int signo) {
    const RunReport& r = report();
    if (!r.active) return;
    char line[160];
    std::size_t n = startHeaplessLine(line, r);
    const auto put = [&](std::string_view text) {
        for (char c : text) line[n++] = c;
    };
    put("ended by signal ");
    if (std::string_view name = signalName(signo); !name.empty()) {
        put(name);
    } else if (r.realTimeFirst > 0 && signo >= r.realTimeFirst) {
        put("RTMIN+");
        appendDecimal(line, n, signo - r.realTimeFirst, 1);
    } else {
        appendDecimal(line, n, signo, 1);
    }
    put(" (exit ");
    appendDecimal(line, n, 128 + signo, 1);
    put(")\n");
    writeAllToStderr(line, n);
}

void reportSummary(std::string_view text) {
    const RunReport& r = report();
    if (!r.active || !r.summary) return;
    writeHints();
    std::string line = linePrefix();
    line += text;
    line += "\n";
    writeLine(line);
}

void finishRunReport(int exitCode) try {
    RunReport& r = report();
    if (!r.active) return;
    if (exitCode == 0) {
        writeHints();
        if (!r.summaryText.empty()) reportSummary(r.summaryText);
        return;
    }
    if (r.failureSet && r.failureShown) {
        writeHints();
        writeLine(failureLine(exitCode, r.failureWhat, r.failureDetail));
    } else if (r.failureSet) {
        reportFailure(exitCode, r.failureWhat, r.failureDetail);
    } else {
        reportFailure(exitCode, "ended");
    }
    r.failureSet = false;
} catch (const std::bad_alloc&) {
    if (exitCode != 0) writeBareFailure(exitCode);
}

void setExitFailure(std::string_view what, std::string_view detail) {
    RunReport& r = report();
    r.failureSet = true;
    r.failureShown = false;
    r.failureWhat.assign(what);
    r.failureDetail.assign(detail);
}

void setExitFailureText(std::string_view text) {
    RunReport& r = report();
    r.failureSet = true;
    r.failureShown = true;
    r.failureWhat.assign(text);
    r.failureDetail.clear();
}

void captureRunReport(RunReportCapture* into) { report().capture = into; }

std::string takeExitFailure() {
    RunReport& r = report();
    if (!r.failureSet) return {};
    r.failureSet = false;
    return r.failureShown ? r.failureWhat : codec::cp437ToUtf8(r.failureWhat, true);
}

void setRunSummary(std::string_view text) {
    RunReport& r = report();
    r.summaryText.assign(text);
    if (r.capture != nullptr) r.capture->summary.assign(text);
}

void noteForRun(std::string_view text) {
    RunReport& r = report();
    if (r.capture != nullptr) {
        r.capture->notes.emplace_back(text);
        return;
    }
    std::string line = r.active ? linePrefix() : std::string();
    line += text;
    line += '\n';
    if (r.active) {
        r.hints.push_back(std::move(line));
    } else {
        writeLine(line);
    }
}

std::string localTimestamp() {
    struct timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const std::time_t seconds = now.tv_sec;
    std::tm local{};
    localtime_r(&seconds, &local);
    return timestampText(static_cast<long long>(seconds), local.tm_gmtoff);
}

std::string timestampText(long long seconds, long offsetSeconds) {
    char out[40];
    const std::size_t n = formatTimestamp(out, seconds, offsetSeconds);
    return std::string(out, n);
}

std::string_view errorName(int code) {
    switch (code) {
        case host::errFileNotFound: return "file not found";
        case host::errPathNotFound: return "path not found";
        case host::errTooManyOpenFiles: return "too many open files";
        case host::errAccessDenied: return "access denied";
        case host::errReadPastEnd: return "read error, a record file shorter than one record";
        case host::errWriteFailure: return "write failure";
        case host::errHeapExhausted: return "out of memory";
        case host::errInvalidHeapRelease: return "invalid heap release";
        default: return {};
    }
}

void warnRefusedOpen(std::string_view dosName, const host::FileError& error, std::string_view openedFor) {
    RunReport& r = report();
    if (r.capture != nullptr) {
        if (error) r.capture->refusedOpens.push_back({std::string(dosName), error});
        return;
    }
    if (!r.active || !error || error.number == host::errFileNotFound || error.number == host::errPathNotFound) return;
    if (error.reason.empty()) return;
    std::string hint(r.prefix.data(), r.prefixLength);
    hint += codec::cp437ToUtf8(dosName, true);
    if (!error.hostPath.empty()) hint += " (" + host::hostPathText(host::absoluteHostPath(error.hostPath)) + ")";
    hint += " exists but could not be opened for ";
    hint += openedFor;
    hint += ": " + error.reason + "; it is skipped\n";
    if (summaryLogging()) hint = localTimestamp() + " " + hint;
    r.hints.push_back(std::move(hint));
}

}  // namespace process
