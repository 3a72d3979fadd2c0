#include "support/node_tree.h"

#include "support/node_stats_builder.h"
#include "support/user_record_builder.h"

namespace fs = std::filesystem;

namespace testkit {

NodeTree::NodeTree() {
    config.dataPath("C:\\TOLVEN\\DATA").stringTablePath("C:\\TOLVEN\\STRS").capturePath("C:\\TOLVEN\\CAP");
    config.use25Lines(1);
    caller.userName("NIGHT OWL").stringTableNumber(1).secondsLeft(1800);
    dir.write("TOLVEN/STRS/STRS1.1", std::string(200 * 256, 'S'));
    fs::create_directories(home() / "CAP");
    dir.write("TOLVEN/DATA/USERS.DAT", usersFile({
        UserRecordBuilder().name("SYSOP").location("HOME").upBytes(1234567).upFiles(12).calls(7),
        UserRecordBuilder().name("TOM").upBytes(100),
    }));
    NodeStatsBuilder().weekUpBytes(1234567).weekCalls(345).writeTo(data() / "bbs1.dat");
    NodeStatsBuilder().weekDnBytes(98765432).writeTo(data() / "bbs2.dat");
    dir.write("TALROW.INI", "@X1F\r\n@X1E\r\n@X19\r\n@X1B\r\n@X17\r\n@X1E\r\n@X1C\r\n@X1B\r\n@X19\r\n");
    dir.write("TOLVEN/DATA/talrow.pcb", previousChart);
}

void NodeTree::writeRecords() const {
    if (!fs::exists(fs::symlink_status(home() / "CONFIG.1"))) config.writeTo(home() / "CONFIG.1");
    if (!fs::exists(fs::symlink_status(data() / "TOLDOOR.1"))) caller.write(data() / "TOLDOOR.1");
}

RunOptions NodeTree::options(std::map<std::string, std::string> env) const {
    RunOptions o;
    o.clearEnvironment = true;
    o.workingDirectory = dir.str();
    o.env = std::move(env);
    o.env["TALLYROW_DRIVE_C"] = dir.str();
    o.env["TOLVEN"] = "C:\\TOLVEN";
    return o;
}

RunResult NodeTree::run(const std::vector<std::string>& args, std::map<std::string, std::string> env,
                        const std::vector<std::string>& wrapper) const {
    writeRecords();
    if (wrapper.empty()) return testkit::run(tallyrowBinary(), args, options(std::move(env)));
    std::vector<std::string> all(wrapper.begin() + 1, wrapper.end());
    all.push_back(tallyrowBinary());
    all.insert(all.end(), args.begin(), args.end());
    return testkit::run(wrapper.front(), all, options(std::move(env)));
}

}  // namespace testkit
