// The single-instance marker: where its lock file may live, and who can hold it.
#include "platform/InstanceLock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <fstream>
#include <functional>

namespace orv {
namespace {

const char kName[] = "{{6E2B9C47-3D18-4F0A-A5E3-91C7D4B08F62}}";
constexpr uid_t kOtherUser = 65534;

// The first folder may or may not hold the marker; the second is a good private folder.
struct FolderCase {
    const char* label;
    std::function<void(const std::string& first)> make;
    bool rootOnly;  // needs to hand files to another user
    bool firstHolds;
};

const FolderCase kFolders[] = {
    {"PrivateFolder", [](const std::string& f) { mkdir(f.c_str(), 0700); }, false, true},
    {"OtherUsersFolder",
     [](const std::string& f) {
         mkdir(f.c_str(), 0700);
         (void)!chown(f.c_str(), kOtherUser, kOtherUser);
     },
     true, false},
    {"FolderEveryoneMayWrite",
     [](const std::string& f) {
         mkdir(f.c_str(), 0700);
         chmod(f.c_str(), 0777);
     },
     false, false},
    {"FolderGroupMayWrite",
     [](const std::string& f) {
         mkdir(f.c_str(), 0700);
         chmod(f.c_str(), 0770);
     },
     false, false},
    {"MissingFolder", [](const std::string&) {}, false, false},
    {"LockFileIsALink",
     [](const std::string& f) {
         mkdir(f.c_str(), 0700);
         (void)!symlink("/tmp/elsewhere.lock", (f + "/" + kName + ".lock").c_str());
     },
     false, false},
    {"LockFileOfAnotherUser",
     [](const std::string& f) {
         mkdir(f.c_str(), 0700);
         const std::string lock = f + "/" + kName + ".lock";
         std::ofstream(lock) << "";
         chmod(lock.c_str(), 0666);
         (void)!chown(lock.c_str(), kOtherUser, kOtherUser);
     },
     true, false},
    {"LockNameIsAFolder",
     [](const std::string& f) {
         mkdir(f.c_str(), 0700);
         mkdir((f + "/" + kName + ".lock").c_str(), 0700);
     },
     false, false},
};

void PrintTo(const FolderCase& c, std::ostream* os) {
    *os << c.label;
}

class InstanceLockFolderTest : public ::testing::TestWithParam<FolderCase> {};

TEST_P(InstanceLockFolderTest, OnlyAFolderOfTheUsersOwnHoldsTheMarker) {
    if (GetParam().rootOnly && geteuid() != 0)
        GTEST_SKIP() << "handing a file to another user needs root";
    QTemporaryDir dir;
    const std::string first = dir.filePath("first").toStdString();
    const std::string second = dir.filePath("second").toStdString();
    GetParam().make(first);
    mkdir(second.c_str(), 0700);

    InstanceLock lock;
    ASSERT_EQ(lock.Create(kName, {{first, false}, {second, false}}), InstanceLock::kCreated);
    EXPECT_EQ(lock.Path(), (GetParam().firstHolds ? first : second) + "/" + kName + ".lock");
    // A second copy finds it, whichever folder holds it.
    InstanceLock again;
    EXPECT_EQ(again.Create(kName, {{first, false}, {second, false}}), InstanceLock::kAlreadyExists);
}

INSTANTIATE_TEST_SUITE_P(Folders, InstanceLockFolderTest, ::testing::ValuesIn(kFolders),
                         [](const auto& info) { return std::string(info.param.label); });

// No folder can hold the marker (none of the user's own, or a read-only one): the guard
// fails, it never lets the program run unguarded in silence.
TEST(InstanceLockTest, NoUsableFolderFails) {
    QTemporaryDir dir;
    const std::string open = dir.filePath("open").toStdString();
    mkdir(open.c_str(), 0700);
    chmod(open.c_str(), 0777);
    InstanceLock lock;
    // /proc/self belongs to the process and refuses new files like a read-only disk.
    EXPECT_EQ(lock.Create(kName, {{open, false}, {"/proc/self", false}, {"/nonexistent", false}}),
              InstanceLock::kFailed);
    EXPECT_FALSE(lock.IsHeld());
}

// A folder the program makes for itself is made private, and a link put in its place is not
// followed.
TEST(InstanceLockTest, MadeFolderIsPrivateAndALinkInItsPlaceIsRefused) {
    QTemporaryDir dir;
    const std::string made = dir.filePath("cache/orvanta").toStdString();
    {
        InstanceLock lock;
        ASSERT_EQ(lock.Create(kName, {{made, true}}), InstanceLock::kCreated);
        struct stat st;
        ASSERT_EQ(stat(made.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
    const std::string target = dir.filePath("target").toStdString();
    mkdir(target.c_str(), 0700);
    const std::string link = dir.filePath("link").toStdString();
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    InstanceLock lock;
    EXPECT_EQ(lock.Create(kName, {{link, true}}), InstanceLock::kFailed);
}

// Another user cannot hold the marker of this user: running as that user, a process cannot
// create or lock the file in this user's folder, and this user's copy still starts.
TEST(InstanceLockTest, AnotherUserCannotTakeTheMarker) {
    if (geteuid() != 0)
        GTEST_SKIP() << "acting as another user needs root";
    QTemporaryDir dir;
    const std::string mine = dir.filePath("mine").toStdString();
    mkdir(mine.c_str(), 0700);
    int ready[2];
    int release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t child = fork();
    if (child == 0) {
        if (setgid(kOtherUser) != 0 || setuid(kOtherUser) != 0)
            _exit(3);
        InstanceLock theirs;
        const auto result = theirs.Create(kName, {{mine, false}});
        char c = static_cast<char>(result);
        (void)!write(ready[1], &c, 1);
        (void)!read(release[0], &c, 1);  // holds whatever it got until told to end
        _exit(0);
    }
    char got = 0;
    ASSERT_EQ(read(ready[0], &got, 1), 1);
    EXPECT_EQ(got, static_cast<char>(InstanceLock::kFailed));
    InstanceLock lock;
    EXPECT_EQ(lock.Create(kName, {{mine, false}}), InstanceLock::kCreated);
    (void)!write(release[1], "x", 1);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (int fd : {ready[0], ready[1], release[0], release[1]})
        close(fd);
}

TEST(InstanceLockTest, DefaultFoldersAreTheUsersOwn) {
    const std::vector<InstanceLock::Folder> folders = InstanceLock::DefaultFolders();
    ASSERT_FALSE(folders.empty());
    EXPECT_EQ(folders.back().path, "/tmp/orvanta-" + std::to_string(geteuid()));
    EXPECT_TRUE(folders.back().create);
    for (const auto& folder : folders)
        EXPECT_NE(folder.path, "/tmp") << "never a folder every user may write to";
}

}  // namespace
}  // namespace orv
