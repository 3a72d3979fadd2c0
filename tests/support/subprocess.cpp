#include "support/subprocess.h"

#include "support/launcher.h"

#include <cstdlib>

extern char** environ;

namespace testkit {

std::string tallyrowBinary() { return TALLYROW_BINARY; }

ProcessImage processImage(const std::string& program, const std::vector<std::string>& args,
                          const std::map<std::string, std::string>& env, bool clearEnvironment) {
    ProcessImage image;
    std::vector<std::string>& envStrings = image.envStrings;
    if (!clearEnvironment) {
        for (char** e = environ; *e != nullptr; ++e) envStrings.emplace_back(*e);
    } else if (const char* path = std::getenv("PATH")) {
        envStrings.emplace_back(std::string("PATH=") + path);
    }
    for (const auto& entry : env) {
        const std::string prefix = entry.first + "=";
        std::erase_if(envStrings, [&prefix](const std::string& s) { return s.rfind(prefix, 0) == 0; });
        if (entry.second != "\x01unset") envStrings.push_back(prefix + entry.second);
    }
    for (auto& s : envStrings) image.envp.push_back(s.data());
    image.envp.push_back(nullptr);
    image.argStrings.push_back(program);
    image.argStrings.insert(image.argStrings.end(), args.begin(), args.end());
    for (auto& s : image.argStrings) image.argv.push_back(s.data());
    image.argv.push_back(nullptr);
    return image;
}

RunResult run(const std::string& program, const std::vector<std::string>& args,
              const RunOptions& options) {
    Launch launch;
    launch.program = program;
    launch.args = args;
    launch.env = options.env;
    launch.inheritEnvironment = !options.clearEnvironment;
    launch.workingDirectory = options.workingDirectory;
    launch.input = options.input;
    launch.timeoutSeconds = options.timeoutSeconds;
    launch.unprivileged = options.unprivileged;
    const Outcome o = runToEnd(launch);
    RunResult result;
    result.exitCode = o.exitCode;
    result.signal = o.signal;
    result.out = o.out;
    result.err = o.err;
    return result;
}

}  // namespace testkit
