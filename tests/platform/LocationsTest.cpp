/*
 * Checks where the program looks for its resources, settings, cache and temporary files. The
 * fixture steers these folders through environment variables, which belong to the whole process,
 * so each test starts from BRISCA_HOME and has to unset it to see the XDG rules. The temporary
 * folder carries the process id in its name, and the tests for leftovers build on this: they
 * create folders named after ended, living and own processes and look at which ones survive.
 */
#include "platform/Locations.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Points BRISCA_HOME (or the XDG folders) at a scratch folder for one test.
class LocationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Comes before the variable changes, so that a temporary folder from an earlier test does
        // not carry over into this one's home.
        Locations::RemoveTempFolder();
        ::setenv("BRISCA_HOME", m_home.Path().c_str(), 1);
    }
    // Runs while the scratch folder still exists, since members are destroyed only after TearDown.
    // The folder is removed before the variables that lead to it.
    void TearDown() override {
        Locations::RemoveTempFolder();
        ::unsetenv("BRISCA_HOME");
        ::unsetenv("XDG_CONFIG_HOME");
        ::unsetenv("XDG_CACHE_HOME");
    }
    // The test framework builds a new fixture for each test, so no test sees another's files.
    ScratchDir m_home;
};

// The child is reaped before its id is returned; as a zombie it would still count as an existing
// process.
pid_t deadPid() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

TEST_F(LocationsTest, HomeVariablePointsEveryFolderAtOnePlace) {
    EXPECT_EQ(Locations::ResourceFolder(), m_home.Path());
    EXPECT_EQ(Locations::ConfigFolder(), m_home.Path());
    EXPECT_EQ(Locations::CacheFolder(), m_home.Path());
}

TEST_F(LocationsTest, UserFoldersFollowTheXdgVariables) {
    ::unsetenv("BRISCA_HOME");
    ::setenv("XDG_CONFIG_HOME", (m_home.Path() + "/conf").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (m_home.Path() + "/cache/").c_str(), 1);
    // Under an XDG folder the program adds its own "Brisca" level, while BRISCA_HOME is used as it
    // is.
    EXPECT_EQ(Locations::ConfigFolder(), m_home.Path() + "/conf/Brisca");
    // The variable ends in a slash here, which must not turn into a double one.
    EXPECT_EQ(Locations::CacheFolder(), m_home.Path() + "/cache/Brisca");
    const std::string temp = Locations::TempFolder();
    EXPECT_EQ(temp, m_home.Path() + "/cache/Brisca/brisca-" + std::to_string(::getpid()));
}

TEST_F(LocationsTest, TempFolderIsPrivateAndGoesWithItsFiles) {
    const std::string temp = Locations::TempFolder();
    ASSERT_FALSE(temp.empty());
    struct stat st;
    ASSERT_EQ(::stat(temp.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // A second call has to return the same folder and leave it alone, or files already handed out
    // would vanish.
    EXPECT_EQ(Locations::TempFolder(), temp);

    const std::string file = Locations::TempFilePath("UD_1_0_0.vqdtmp");
    EXPECT_EQ(file, temp + "/UD_1_0_0.vqdtmp");
    WriteFileBytes(file, {1, 2, 3});
    Locations::RemoveTempFolder();
    EXPECT_FALSE(FileExists(file));
    EXPECT_FALSE(FileExists(temp));
}

TEST_F(LocationsTest, LeftoverFolderOfOurOwnPidIsEmptiedFirst) {
    const std::string mine = m_home.File("brisca-" + std::to_string(::getpid()));
    // Stands for the folder of a crashed earlier process that happened to have the same id.
    ASSERT_EQ(::mkdir(mine.c_str(), 0755), 0);
    WriteFileBytes(mine + "/old.vqdtmp", {9});
    EXPECT_EQ(Locations::TempFolder(), mine);
    EXPECT_FALSE(FileExists(mine + "/old.vqdtmp"));
}

TEST_F(LocationsTest, StartUpRemovesOnlyFoldersOfDeadProcesses) {
    const std::string dead = m_home.File("brisca-" + std::to_string(deadPid()));
    const std::string living = m_home.File("brisca-" + std::to_string(::getppid()));
    const std::string other = m_home.File("brisca-notapid");
    const std::string settings = m_home.File("settings.ini");
    for (const std::string& folder : {dead, living, other}) ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    // A file inside makes sure that the removal empties the folder first, as rmdir refuses a full
    // one.
    WriteFileBytes(dead + "/UD_1_2_3.vqdtmp", {1});
    WriteFileBytes(settings, {1});
    // Created before the clean-up, so that the process's own folder is among the candidates and
    // must be spared.
    const std::string mine = Locations::TempFolder();

    // The result counts removed folders: of the four "brisca-" ones only the dead process's goes.
    EXPECT_EQ(Locations::RemoveStaleTempFolders(), 1);
    EXPECT_FALSE(FileExists(dead));
    EXPECT_TRUE(FileExists(living));
    EXPECT_TRUE(FileExists(other));
    EXPECT_TRUE(FileExists(settings));
    EXPECT_TRUE(FileExists(mine));
}

TEST_F(LocationsTest, SettingsFileIsFoundOrInstalledFromTheResources) {
    ::unsetenv("BRISCA_HOME");
    ::setenv("XDG_CONFIG_HOME", (m_home.Path() + "/conf").c_str(), 1);
    // Without BRISCA_HOME the resources are the build tree's; a name no resource has fails.
    EXPECT_FALSE(Locations::InstallFile("no-such-settings.ini", Locations::ResourceFolder(),
                                        Locations::ConfigFolder()));

    ::setenv("BRISCA_HOME", m_home.Path().c_str(), 1);
    WriteFileBytes(m_home.File("present.ini"), {7});
    // Source and destination are the same folder here, so the file is already in place and must
    // count as success.
    EXPECT_TRUE(Locations::InstallFile("present.ini", Locations::ResourceFolder(),
                                       Locations::ConfigFolder()));
    EXPECT_FALSE(Locations::InstallFile("missing.ini", Locations::ResourceFolder(),
                                        Locations::ConfigFolder()));

    // A first start copies the file into a new folder, made private.
    std::string error = "unset";
    // Neither "new" nor "new/conf" exists yet, so both levels have to be created.
    ASSERT_TRUE(Locations::InstallFile("present.ini", m_home.Path(), m_home.File("new/conf"),
                                       &error));
    EXPECT_EQ(ReadFileBytes(m_home.File("new/conf/present.ini")), std::vector<uint8_t>{7});
    struct stat st {};
    ASSERT_EQ(::stat(m_home.File("new/conf").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // The two entries are present.ini and the folder "new".
    EXPECT_EQ(m_home.Entries().size(), 2u) << "no temporary file left";
}

} // namespace
