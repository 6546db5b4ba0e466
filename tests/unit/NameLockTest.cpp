// The lock of one stored name on one printer among this user's runs: who excludes whom, where
// its file lives, and that any key is a safe file name.
#include "platform/NameLock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <string>

#include "core/Location.h"
#include "core/ProfilePlan.h"

namespace orv {
namespace {

using std::chrono::milliseconds;
using Folders = std::vector<InstanceLock::Folder>;

class NameLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        mkdir(private_.c_str(), 0700);
    }
    NameLock::Result Take(NameLock& lock, const std::string& key, milliseconds wait = {},
                          const NameLock::Pause& pause = {}) {
        return lock.Take(key, wait, pause, {{private_, false}});
    }

    QTemporaryDir dir_;
    const std::string private_ = dir_.filePath("run").toStdString();
};

// Two locks in one process, each on a descriptor of its own, exclude each other as two runs
// do; another name, or the same name on another printer, is another lock.
TEST_F(NameLockTest, SameKeyExcludesOtherKeysDoNot) {
    const std::string key = StoredNameLockKey("Alpha_1000", Location::Disk, "sRGB.icc");
    NameLock first;
    ASSERT_EQ(Take(first, key), NameLock::kTaken);
    NameLock second;
    EXPECT_EQ(Take(second, key), NameLock::kBusy);
    EXPECT_FALSE(second.IsHeld());

    const std::string others[] = {
        StoredNameLockKey("Alpha_1000", Location::Disk, "Gray.icc"),
        StoredNameLockKey("A_Alpha_1000", Location::Disk, "sRGB.icc"),
        StoredNameLockKey("Alpha_1000", Location::Flash, "sRGB.icc"),
    };
    for (const std::string& other : others) {
        NameLock lock;
        EXPECT_EQ(Take(lock, other), NameLock::kTaken);
    }

    first.Release();
    EXPECT_EQ(Take(second, key), NameLock::kTaken);
}

// The printer's file is what counts: flash and memory store the same one, disk another; the
// parts of a key cannot run into each other.
TEST_F(NameLockTest, KeysNameThePrintersFile) {
    EXPECT_EQ(StoredNameLockKey("Q", Location::Flash, "a.icc"),
              StoredNameLockKey("Q", Location::Memory, "a.icc"));
    EXPECT_NE(StoredNameLockKey("Q", Location::Disk, "a.icc"),
              StoredNameLockKey("Q", Location::Flash, "a.icc"));
    EXPECT_NE(StoredNameLockKey("Q", Location::Disk, "a.icc"),
              StoredNameLockKey("Q", Location::Disk, "A.icc"));
    EXPECT_NE(StoredNameLockKey("Q_1", Location::Disk, "a.icc"),
              StoredNameLockKey("Q", Location::Disk, "_1a.icc"));
}

// Whatever bytes the queue and the name hold (a slash, "..", a NUL, a newline, bytes that are
// no UTF-8, a name longer than a file name may be), the lock file is a hash in the private
// folder's "orvanta-names".
TEST_F(NameLockTest, AnyKeyIsASafeFileName) {
    const std::string keys[] = {
        StoredNameLockKey("Alpha", Location::Disk, QByteArray("../../etc/passwd")),
        StoredNameLockKey("Alpha", Location::Disk, QByteArray("a\0b\n\xe9\xff.icc", 10)),
        StoredNameLockKey("Alpha", Location::Disk, QByteArray(5000, 'x')),
        std::string(),
    };
    for (const std::string& key : keys) {
        NameLock lock;
        ASSERT_EQ(Take(lock, key), NameLock::kTaken);
        const std::string name = NameLock::FileName(key);
        EXPECT_EQ(name.size(), 64u + 5u);
        EXPECT_EQ(name.find_first_not_of("0123456789abcdef"), 64u) << name;
        EXPECT_EQ(lock.Path(), private_ + "/orvanta-names/" + name);
        struct stat st;
        ASSERT_EQ(lstat(lock.Path().c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    struct stat st;
    ASSERT_EQ(stat((private_ + "/orvanta-names").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_NE(NameLock::FileName(keys[0]), NameLock::FileName(keys[1]));
}

// A run waits for the holder up to its bound: it gets the lock once the holder lets go, is
// busy when the holder keeps it, and stops at once when its pause says so.
TEST_F(NameLockTest, WaitEndsWhenTheHolderLetsGoOrTheBoundPasses) {
    const std::string key = StoredNameLockKey("Alpha", Location::Disk, "a.icc");
    auto holder = std::make_unique<NameLock>();
    ASSERT_EQ(Take(*holder, key), NameLock::kTaken);

    NameLock waiting;
    int pauses = 0;
    EXPECT_EQ(Take(waiting, key, milliseconds(60000),
                   [&](int milliseconds) {
                       EXPECT_GT(milliseconds, 0);
                       EXPECT_LE(milliseconds, 1000);
                       if (++pauses == 3)
                           holder.reset();  // the other run ends
                       return true;
                   }),
              NameLock::kTaken);
    EXPECT_EQ(pauses, 3);

    NameLock late;
    EXPECT_EQ(Take(late, key, milliseconds(100)), NameLock::kBusy);
    pauses = 0;
    EXPECT_EQ(Take(late, key, milliseconds(60000),
                   [&](int) {
                       ++pauses;
                       return false;  // interrupted
                   }),
              NameLock::kBusy);
    EXPECT_EQ(pauses, 1);
    EXPECT_FALSE(late.IsHeld());
}

// Another process (another run) holds it until it ends, however it ends.
TEST_F(NameLockTest, AnotherProcessHoldsItUntilItEnds) {
    const std::string key = StoredNameLockKey("Alpha", Location::Disk, "a.icc");
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    if (child == 0) {
        NameLock theirs;
        char c = static_cast<char>(Take(theirs, key));
        (void)!write(ready[1], &c, 1);
        pause();  // killed below, holding the lock
        _exit(0);
    }
    char got = -1;
    ASSERT_EQ(read(ready[0], &got, 1), 1);
    ASSERT_EQ(got, static_cast<char>(NameLock::kTaken));
    NameLock mine;
    EXPECT_EQ(Take(mine, key), NameLock::kBusy);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(Take(mine, key), NameLock::kTaken);
    close(ready[0]);
    close(ready[1]);
}

// The lock file lives only where the single-instance lock may: a folder others may write to
// is passed over, and so is an "orvanta-names" that is a link; with no such folder there is
// no lock at all.
TEST_F(NameLockTest, OnlyAPrivateFolderHoldsTheFile) {
    const std::string open = dir_.filePath("open").toStdString();
    mkdir(open.c_str(), 0700);
    chmod(open.c_str(), 0777);
    const std::string linked = dir_.filePath("linked").toStdString();
    const std::string elsewhere = dir_.filePath("elsewhere").toStdString();
    mkdir(linked.c_str(), 0700);
    mkdir(elsewhere.c_str(), 0700);
    ASSERT_EQ(symlink(elsewhere.c_str(), (linked + "/orvanta-names").c_str()), 0);

    NameLock lock;
    EXPECT_EQ(lock.Take("k", {}, {}, Folders{{open, false}, {linked, false}, {private_, false}}),
              NameLock::kTaken);
    EXPECT_EQ(lock.Path(), private_ + "/orvanta-names/" + NameLock::FileName("k"));
    lock.Release();
    EXPECT_EQ(
        lock.Take("k", {}, {}, Folders{{open, false}, {linked, false}, {"/proc/self", false}}),
        NameLock::kNoFolder);
    EXPECT_FALSE(lock.IsHeld());
}

}  // namespace
}  // namespace orv
