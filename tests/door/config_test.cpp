#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/test_host.h"
#include "door/bbs_config_loader.h"
#include "door/kit.h"
#include "files/files.h"
#include "process/runtime.h"
#include "support/bbs_config_builder.h"
#include "support/emulated_machine.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

class LoadBbsConfig : public ::testing::Test {
protected:
    void SetUp() override {
        home = dir.path() / "TOLVEN";
        fs::create_directories(home);
        host_.resetCalls();
        kit.home = home.string();
        kit.setNode(3);
    }
    void TearDown() override {
        host_.resetCalls();
    }

    // Marks the in-memory record so that a load that should leave it alone
    // can be told from one that cleared it.
    void markConfig() {
        kit.bbsConfig.dataPath.assign("KEPT");
        kit.bbsConfig.comBaudRate = 2400;
    }
    void expectMarkKept() const {
        EXPECT_EQ(kit.bbsConfig.dataPath.view(), "KEPT");
        EXPECT_EQ(kit.bbsConfig.comBaudRate, 2400);
    }

    testkit::TempDir dir;
    fs::path home;
    testkit::FreshMachine machine_;
    testkit::TestHost host_;
    door::DoorKit kit{machine_.pc(), host_};
};

TEST_F(LoadBbsConfig, ExactAndLongerFilesLoadTheFirstRecord) {
    for (std::size_t size : {std::size_t{10000}, std::size_t{10001}, std::size_t{25000}}) {
        SCOPED_TRACE(size);
        kit.bbsConfig = records::BbsConfig{};
        testkit::BbsConfigBuilder().dataPath("C:\\BBS").comBaudRate(19200).use25Lines(1).fileSize(size).writeTo(
            home / "CONFIG.3");
        EXPECT_FALSE(door::loadBbsConfig(kit));
        EXPECT_EQ(kit.bbsConfig.dataPath.view(), "C:\\BBS");
        EXPECT_EQ(kit.bbsConfig.comBaudRate, 19200);
        EXPECT_TRUE(kit.bbsConfig.use25Lines);
    }
}

TEST_F(LoadBbsConfig, NameEndsInTheNodeNumberWithoutLeadingZeros) {
    testkit::BbsConfigBuilder().dataPath("THREE").writeTo(home / "CONFIG.3");
    testkit::BbsConfigBuilder().dataPath("ZERO-THREE").writeTo(home / "CONFIG.03");
    testkit::BbsConfigBuilder().dataPath("ONE-TWO-FIVE").writeTo(home / "CONFIG.125");
    EXPECT_FALSE(door::loadBbsConfig(kit));
    EXPECT_EQ(kit.bbsConfig.dataPath.view(), "THREE");
    kit.setNode(125);
    EXPECT_FALSE(door::loadBbsConfig(kit));
    EXPECT_EQ(kit.bbsConfig.dataPath.view(), "ONE-TWO-FIVE");
}

TEST_F(LoadBbsConfig, OpenErrorIsReturnedAndTheRecordLeftAlone) {
    // Missing file; missing home directory; a directory of the file's name;
    // an open refused by the host.
    markConfig();
    EXPECT_EQ(door::loadBbsConfig(kit).number, host::errFileNotFound);
    expectMarkKept();

    kit.home = (dir.path() / "NOHOME").string();
    EXPECT_EQ(door::loadBbsConfig(kit).number, host::errPathNotFound);
    expectMarkKept();

    kit.home = home.string();
    fs::create_directories(home / "CONFIG.3");
    EXPECT_EQ(door::loadBbsConfig(kit).number, host::errAccessDenied);
    expectMarkKept();

    fs::remove(home / "CONFIG.3");
    testkit::BbsConfigBuilder().dataPath("C:\\BBS").writeTo(home / "CONFIG.3");
    host_.failCall(1, host::errAccessDenied);
    EXPECT_EQ(door::loadBbsConfig(kit).number, host::errAccessDenied);
    expectMarkKept();
}

TEST_F(LoadBbsConfig, OpensInTheKitsRecordOpenMode) {
    // The open mode is only kept with the file; either must load, and the
    // file must be opened in the one the kit has in force.
    testkit::BbsConfigBuilder().comDriver(1).writeTo(home / "CONFIG.3");
    for (std::uint8_t mode : {files::openModeDenyNone, files::openModeCompatibility}) {
        SCOPED_TRACE(int(mode));
        host_.resetCalls();
        kit.bbsConfig = {};
        kit.recordOpenMode = mode;
        EXPECT_FALSE(door::loadBbsConfig(kit));
        EXPECT_EQ(kit.bbsConfig.comDriver, 1);
        EXPECT_EQ(host_.lastRecordOpenMode(), mode);
    }
}

using LoadBbsConfigDeathTest = LoadBbsConfig;

TEST_F(LoadBbsConfigDeathTest, ShortFileStopsWithRuntimeError100) {
    for (std::size_t size : {std::size_t{9999}, std::size_t{1}, std::size_t{0}}) {
        SCOPED_TRACE(size);
        testkit::BbsConfigBuilder().fileSize(size).writeTo(home / "CONFIG.3");
        EXPECT_EXIT(door::loadBbsConfig(kit), ::testing::ExitedWithCode(100), "^Runtime error 100 at ");
    }
}

}  // namespace
