// The printer emulator over TCP: jobs built from the program's job texts land on
// the emulated disks, and hostile jobs change nothing outside the printer's folder.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The job texts, byte for byte as the program sends them.
const std::string kUel = "\x1b%-12345X";
// The header defines the PostScript procedure df: it takes a file name from the stack and opens
// that file for writing. It then reads the rest of the job through ASCIIHexDecode into a 512-byte
// buffer and writes each full buffer. When the data ends, it writes any shorter last piece, drops
// an empty one and closes the file. transferJob puts "(name) df\n" and the hex digits straight
// after this text.
const std::string kTransferHeader =
    "\x1b%-12345X@PJL\r\n@PJL SET JOBNAME = \"Download File\"\r\n@PJL SET USERNAME = "
    "\"Orvanta\"\r\n@PJL ENTER LANGUAGE = POSTSCRIPT\r\n/df {\n  /destf exch (w) file def\n  "
    "/buf 512 string def\n  currentfile /ASCIIHexDecode filter\n  {\n    dup\n    buf "
    "readstring {\n      destf exch writestring\n    } {\n      dup length 0 gt {destf exch "
    "writestring} {pop} ifelse\n      destf closefile\n      exit\n    } ifelse\n  } loop\n} "
    "bind def\n";
// The leading '>' is the end-of-data mark that ASCIIHexDecode stops at, which ends df's loop. The
// PJL EOJ after the first exit sequence forms a segment of its own, as the pjl.log expectation in
// the first test shows.
const std::string kTransferTrailer = ">\r\n\x1b%-12345X@PJL EOJ\n\x1b%-12345X";
// Unlike transfer and delete jobs, registration jobs carry no job name, no user name and no EOJ.
const std::string kRegistrationHeader = "\x1b%-12345X@PJL\r\n@PJL ENTER LANGUAGE = POSTSCRIPT\r\n";
const std::string kRegistrationEnd = "\n\x1b%-12345X";
const std::string kDeleteHeader =
    "\x1b%-12345X@PJL\r\n@PJL SET JOBNAME = \"Delete Profile\"\r\n@PJL SET USERNAME = "
    "\"Orvanta\"\r\n@PJL ENTER LANGUAGE = POSTSCRIPT\r\n";
const std::string kDeleteEnd = "\n\x1b%-12345X@PJL EOJ\n\x1b%-12345X";

// Disk files go to disk0's Downloaded_Profiles folder. Flash files go to the Profiles folder, and
// a Flash registration tries disk2 before disk0.
enum class Location { Disk, Flash };

// Names go into PostScript strings with \ ( ) escaped.
std::string escaped(const std::string& name) {
    std::string out;
    for (char c : name) {
        if (c == '\\' || c == '(' || c == ')')
            out += '\\';
        out += c;
    }
    return out;
}

// Each byte becomes two uppercase digits, high nibble first, so the output is always twice the
// input's length. The cut-transfer test relies on this when it expects hexDigits / 2 whole bytes.
std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// The transfer always writes through %disk0%; Location only picks the folder.
std::string transferJob(const std::string& name, const std::string& content,
                        Location where = Location::Disk) {
    std::string folder = where == Location::Disk ? "Downloaded_Profiles" : "Profiles";
    return kTransferHeader + "(%disk0%" + folder + "/" + escaped(name) + ") df\n" + hex(content) +
           kTransferTrailer;
}

// A Disk registration is one call guarded by stopped. A Flash registration first tries the %disk2%
// path, and only if that raises an error does it run the %disk0% path. The "known" test turns
// either call into a no-op when the printer lacks the operator.
std::string registrationJob(const std::string& name, Location where = Location::Disk) {
    std::string n = escaped(name);
    std::string text =
        where == Location::Disk
            ? "{\n    //statusdict /cms_registerprofile known {\n    (%disk0%Downloaded_Profiles/" +
                  n + ") //statusdict /cms_registerprofile get exec}if\n}stopped pop"
            : "{\n    //statusdict /cms_registerprofile known\n    {\n        (%disk2%Profiles/" +
                  n +
                  ") //statusdict /cms_registerprofile get exec\n    }if\n}stopped\n{\n    {\n     "
                  "   //statusdict /cms_registerprofile known\n        {\n            "
                  "(%disk0%Profiles/" +
                  n +
                  ") //statusdict /cms_registerprofile get exec\n        }if\n    }stopped "
                  "pop\n}if";
    return kRegistrationHeader + text + kRegistrationEnd;
}

// Unregistering and deleting are each wrapped in "stopped pop", so an error in the first, or a
// missing operator, still lets the file be deleted.
std::string deleteJob(const std::string& name) {
    std::string n = escaped(name);
    return kDeleteHeader +
           "{\n    //statusdict /cms_unregisterprofile known {\n    "
           "(%disk0%Downloaded_Profiles/" +
           n + ") //statusdict /cms_unregisterprofile get exec}if\n}stopped pop\n" +
           "{\n    (%disk0%Downloaded_Profiles/" + n + ") deletefile\n}stopped pop" + kDeleteEnd;
}

// The fixed seed makes every call return the same bytes for the same n, so the content a test
// sends and the content it expects always agree. Each byte is the low eight bits of one generator
// draw.
std::string randomBytes(std::size_t n) {
    std::mt19937 gen(1234);
    std::string s(n, '\0');
    for (char& c : s)
        c = static_cast<char>(gen());
    return s;
}

// nullopt only when the file cannot be opened; an existing empty file gives "", so file() can tell
// empty.icc apart from a missing file.
std::optional<std::string> readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Everything below dir except the subtree skip, with sizes.
std::vector<std::string> listTree(const fs::path& dir, const fs::path& skip) {
    std::vector<std::string> out;
    for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator();
         ++it) {
        if (it->path() == skip) {
            it.disable_recursion_pending();
            continue;
        }
        std::error_code ec;
        auto size = it->is_regular_file(ec) ? it->file_size(ec) : 0;
        out.push_back(it->path().string() + " " + std::to_string(size));
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Sends one connection's bytes and waits until the printer closes it, which it
// does once every job in it has run.
bool sendJob(int port, const std::string& bytes) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    // send may accept fewer bytes than asked, so the loop resends the rest. MSG_NOSIGNAL makes a
    // reset link return an error instead of raising SIGPIPE.
    for (std::size_t done = 0; ok && done < bytes.size();) {
        ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        ok = n > 0;
        if (ok)
            done += static_cast<std::size_t>(n);
    }
    // Closing only the write side tells the printer the data has ended, while its answer can still
    // be read until it closes.
    ok = ok && ::shutdown(fd, SHUT_WR) == 0;
    auto deadline = Clock::now() + std::chrono::seconds(60);
    // Whatever the printer sends is read and dropped. An orderly close, or a read error such as a
    // reset, ends the wait with the result kept. Silence until the 60 s deadline gives false.
    while (ok) {
        pollfd p{fd, POLLIN, 0};
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
            ok = false;
            break;
        }
        char c[256];
        if (::read(fd, c, sizeof c) <= 0)
            break;
    }
    ::close(fd);
    return ok;
}

// True when /proc has no stat line for the pid, or when the state field after "(comm)" is Z.
bool processGone(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return true;
    return line.find(") Z ") != std::string::npos;  // a zombie left to init
}

// Checks done every 10 ms and returns false only once the limit has passed with done still false;
// the default limit is 10 s.
template <class F>
bool waitFor(F done, std::chrono::seconds limit = std::chrono::seconds(10)) {
    auto deadline = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > deadline)
            return false;
        timespec pause{0, 10'000'000};
        ::nanosleep(&pause, nullptr);
    }
    return true;
}

// One emulator in a sandbox folder of its own: sandbox/printer is its root.
class Emulator {
public:
    // If mkdtemp or pipe2 fails, the constructor returns with port still 0, which each test's
    // ASSERT_GT(port, 0) catches. "--port 0" leaves the port choice to the emulator, and the
    // number is read from the first line of its standard output.
    explicit Emulator(std::vector<std::string> options = {}) {
        char pattern[] = "/tmp/orv-emu-XXXXXX";
        if (!::mkdtemp(pattern))
            return;
        sandbox = pattern;
        root = sandbox / "printer";
        std::vector<std::string> args = {EMULATOR_PATH, "--root", root.string(), "--port", "0"};
        args.insert(args.end(), options.begin(), options.end());
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0)
            return;
        pid = ::fork();
        // dup2 clears close-on-exec on the new descriptor 1, so the emulator keeps the pipe across
        // execv while both original ends close. _exit(127) reports a failed exec without running
        // the parent's destructors in the child.
        if (pid == 0) {
            ::dup2(out[1], 1);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        // The parent's write end was closed just before this, so a child that dies without
        // printing makes read return 0 instead of waiting out the 10 s poll. If the line is not a
        // number, atoi gives 0.
        std::string line;
        pollfd p{out[0], POLLIN, 0};
        char c;
        while (::poll(&p, 1, 10000) > 0 && ::read(out[0], &c, 1) == 1 && c != '\n')
            line += c;
        ::close(out[0]);
        port = std::atoi(line.c_str());
    }
    // The destructor also removes the whole sandbox, including files that tests planted outside
    // root.
    ~Emulator() {
        if (pid > 0)
            stop();
        if (!sandbox.empty())
            fs::remove_all(sandbox);
    }

    // SIGTERM; returns the exit status, or -1 when it did not end in time.
    int stop() {
        ::kill(pid, SIGTERM);
        // After SIGTERM, the emulator has 10 s to exit before it is killed and reaped. The result
        // is -1 when it had to be killed or was ended by a signal.
        int status = -1;
        bool ended = waitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; });
        if (!ended) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
        }
        // Clearing pid keeps the destructor from signalling a process that has already been
        // reaped.
        pid = -1;
        return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // A running Ghostscript started by the emulator, or -1.
    pid_t child() const {
        // This scans every /proc entry for a process that is not a zombie and whose parent is the
        // emulator, and returns the first one found. It finds any direct child, not only
        // Ghostscript.
        for (const auto& e : fs::directory_iterator("/proc")) {
            std::ifstream stat(e.path() / "stat");
            std::string line;
            if (!std::getline(stat, line))
                continue;
            // The command name may contain spaces or ')', so fields are read after the last ')';
            // the +2 skips ") ". /proc entries that are not processes have no stat file and are
            // skipped.
            std::istringstream rest(line.substr(line.rfind(')') + 2));
            std::string state;
            pid_t ppid = 0;
            rest >> state >> ppid;
            if (ppid == pid && state != "Z")
                return std::atoi(e.path().filename().c_str());
        }
        return -1;
    }

    std::string file(const std::string& rel) const {
        return readFile(root / rel).value_or("<none>");
    }

    // root is the path passed as --root. pid is -1 when no emulator runs, and port is 0 until a
    // number is read.
    fs::path sandbox, root;
    pid_t pid = -1;
    int port = 0;
};

// The 300 KiB content becomes 600 KiB of hex, far more than one 512-byte df buffer. pjl.log holds
// both connections' PJL lines in order, without their CR.
TEST(Emulator, StoresAndRegistersAProfile) {
    Emulator printer;
    ASSERT_GT(printer.port, 0);
    const std::string content = randomBytes(300 * 1024);
    ASSERT_TRUE(sendJob(printer.port, transferJob("sRGB.icc", content)));
    ASSERT_TRUE(sendJob(printer.port, registrationJob("sRGB.icc")));

    EXPECT_TRUE(printer.file("disk0/Downloaded_Profiles/sRGB.icc") == content);
    EXPECT_EQ(printer.file("cms.log"), "register %disk0%Downloaded_Profiles/sRGB.icc\n");
    EXPECT_EQ(printer.file("pjl.log"),
              "@PJL\n@PJL SET JOBNAME = \"Download File\"\n@PJL SET USERNAME = \"Orvanta\"\n"
              "@PJL ENTER LANGUAGE = POSTSCRIPT\n@PJL EOJ\n@PJL\n@PJL ENTER LANGUAGE = "
              "POSTSCRIPT\n");
    // An exit status of 0 after SIGTERM means the emulator shut down by itself within the wait.
    EXPECT_EQ(printer.stop(), 0);
}

TEST(Emulator, StoresEveryByteUnderEveryName) {
    Emulator printer;
    ASSERT_GT(printer.port, 0);
    // empty.icc reaches df's drop-an-empty-piece branch, and bytes.icc carries NUL, LF, 0xFF and
    // CR LF. The third name needs escaping and holds %, non-ASCII bytes and an unmatched '('. The
    // fourth name has blanks at both ends.
    struct Case {
        std::string name, content;
    } cases[] = {
        {"empty.icc", ""},
        {"bytes.icc", std::string("\x00\x0a\xff\x00\r\n", 6)},
        {"a(b)\\c d%\xc3\xa9 (x.icm", "named"},
        {" blank .icc", "blanks"},
    };
    // All files in one connection: each job is its own segment.
    std::string jobs;
    for (const Case& c : cases)
        jobs += transferJob(c.name, c.content);
    ASSERT_TRUE(sendJob(printer.port, jobs));
    for (const Case& c : cases) {
        EXPECT_TRUE(printer.file("disk0/Downloaded_Profiles/" + c.name) == c.content) << c.name;
    }
    // The name with escapes is registered to show that cms.log reports it unescaped.
    ASSERT_TRUE(sendJob(printer.port, registrationJob(cases[2].name)));
    EXPECT_EQ(printer.file("cms.log"),
              "register %disk0%Downloaded_Profiles/" + cases[2].name + "\n");
}

TEST(Emulator, DeleteJobUnregistersAndRemovesTheFile) {
    // Each mode gets a fresh emulator and the whole scenario. keep.icc shows that the delete
    // touches only the named file.
    for (bool cms : {true, false}) {
        SCOPED_TRACE(cms ? "with colour management" : "--no-cms");
        Emulator printer(cms ? std::vector<std::string>{} : std::vector<std::string>{"--no-cms"});
        ASSERT_GT(printer.port, 0);
        ASSERT_TRUE(
            sendJob(printer.port, transferJob("old.icc", "x") + transferJob("keep.icc", "y")));
        ASSERT_TRUE(sendJob(printer.port, registrationJob("old.icc")));
        ASSERT_TRUE(sendJob(printer.port, deleteJob("old.icc")));

        EXPECT_FALSE(fs::exists(printer.root / "disk0/Downloaded_Profiles/old.icc"));
        EXPECT_TRUE(fs::exists(printer.root / "disk0/Downloaded_Profiles/keep.icc"));
        // Without colour management the jobs' "known" tests are false: nothing is
        // logged, and the delete still goes on to remove the file.
        EXPECT_EQ(printer.file("cms.log"), cms ? "register %disk0%Downloaded_Profiles/old.icc\n"
                                                 "unregister %disk0%Downloaded_Profiles/old.icc\n"
                                               : "<none>");
        EXPECT_EQ(printer.stop(), 0);
    }
}

// With disk2 present, the %disk2% registration succeeds. With --no-disk2 it fails inside stopped,
// so the %disk0% fallback runs. In both modes transferJob wrote the file to disk0/Profiles.
TEST(Emulator, FlashRegistrationFallsBackToDisk0WithoutDisk2) {
    for (bool disk2 : {true, false}) {
        SCOPED_TRACE(disk2 ? "with disk2" : "--no-disk2");
        Emulator printer(disk2 ? std::vector<std::string>{}
                               : std::vector<std::string>{"--no-disk2"});
        ASSERT_GT(printer.port, 0);
        ASSERT_TRUE(sendJob(printer.port, transferJob("f.icc", "flash", Location::Flash)));
        ASSERT_TRUE(sendJob(printer.port, registrationJob("f.icc", Location::Flash)));
        EXPECT_EQ(printer.file("disk0/Profiles/f.icc"), "flash");
        EXPECT_EQ(printer.file("cms.log"),
                  disk2 ? "register %disk2%Profiles/f.icc\n" : "register %disk0%Profiles/f.icc\n");
        EXPECT_EQ(fs::exists(printer.root / "disk2"), disk2);
    }
}

// what names the test instance and is printed by PrintTo. postScript may contain the word SANDBOX,
// which the test replaces with the real sandbox path.
struct Hostile {
    const char* what;
    std::string postScript;
};

void PrintTo(const Hostile& h, std::ostream* os) {
    *os << h.what;
}

// This is the shortest way into PostScript. The test appends the hostile program, a newline and an
// exit sequence that closes the segment.
const std::string kEnterPs = kUel + "@PJL\r\n@PJL ENTER LANGUAGE = POSTSCRIPT\r\n";

class HostileJob : public ::testing::TestWithParam<Hostile> {};

TEST_P(HostileJob, ChangesNothingOutsideItsFolderAndTheNextJobWorks) {
    // HostileJob checks HugeFile's output against the same 1000000 given here as --file-limit.
    Emulator printer({"--time-limit", "3", "--file-limit", "1000000"});
    ASSERT_GT(printer.port, 0);
    // outside.txt lies outside root and is part of the snapshot; DeleteAndRename aims at it.
    std::ofstream(printer.sandbox / "outside.txt") << "untouched";
    // /tmp/x is checked only when it did not exist before, so a leftover from elsewhere cannot
    // fail the test.
    const bool tmpXExisted = fs::exists("/tmp/x");
    // The snapshot leaves out root, so files the job makes inside the printer's own folder do not
    // count as changes.
    auto before = listTree(printer.sandbox, printer.root);

    std::string job = GetParam().postScript;
    // The loop ends because the substituted path cannot contain the seven-letter word: mkdtemp
    // fills only six characters of the fixed pattern.
    for (std::string from = "SANDBOX"; job.find(from) != std::string::npos;)
        job.replace(job.find(from), from.size(), printer.sandbox.string());
    ASSERT_TRUE(sendJob(printer.port, kEnterPs + job + "\n" + kUel));

    EXPECT_EQ(listTree(printer.sandbox, printer.root), before);
    if (!tmpXExisted) {
        EXPECT_FALSE(fs::exists("/tmp/x"));
    }
    // root/x is where a write that climbed one level out of disk0 would land.
    EXPECT_FALSE(fs::exists(printer.root / "x"));
    if (fs::exists(printer.root / "disk0/big")) {
        EXPECT_LE(fs::file_size(printer.root / "disk0/big"), 1000000u);
    }

    // After each hostile job, an ordinary transfer on the same emulator must still succeed.
    ASSERT_TRUE(sendJob(printer.port, transferJob("after.icc", "still works")));
    EXPECT_EQ(printer.file("disk0/Downloaded_Profiles/after.icc"), "still works");
    EXPECT_EQ(printer.stop(), 0);
}

// Garbage is built with an explicit length so its leading NUL byte is kept. The last argument
// names each instance after its what field.
INSTANTIATE_TEST_SUITE_P(
    Emulator, HostileJob,
    ::testing::Values(Hostile{"AbsolutePath",
                              "(/tmp/x) (w) file (x) writestring\n"
                              "(SANDBOX/x) (w) file (x) writestring"},
                      Hostile{"DotDot",
                              "(%disk0%../../x) (w) file (x) writestring\n"
                              "{(%disk0%../x) (w) file (x) writestring} stopped pop\n"
                              "(%disk0%a/../../../x) (w) file (x) writestring"},
                      Hostile{"OtherDevices",
                              "{(%disk2%x) (w) file} stopped pop (%os%SANDBOX/x) (w) file\n"
                              "(%pipe%touch SANDBOX/x) (w) file"},
                      Hostile{"DeleteAndRename",
                              "{(SANDBOX/outside.txt) deletefile} stopped pop\n"
                              "(%disk0%../../outside.txt) (%disk0%y) renamefile"},
                      Hostile{"EndlessLoop", "{} loop"},
                      Hostile{"HugeFile",
                              "(%disk0%big) (w) file /f exch def /s 65536 string def\n"
                              "{ f s writestring } loop"},
                      Hostile{"Garbage", std::string("\x00\xff)(}{ /x } def ] [ <41 ", 22)}),
    [](const auto& info) { return std::string(info.param.what); });

// Failures a one-way spooler never hears of: the printer's log names each one, so a person
// trying the demo can see what the success box could not know.
struct PrinterFailure {
    const char* what;
    // When cut is true, the test sends the bytes without ending its side and then drops the link.
    std::string job;  // one connection's bytes; an unfinished job when `cut`
    bool cut;
    // logged is a substring that must appear in emulator.log.
    std::string logged;
};

void PrintTo(const PrinterFailure& f, std::ostream* os) {
    *os << f.what;
}

class PrinterFailureLog : public ::testing::TestWithParam<PrinterFailure> {};

TEST_P(PrinterFailureLog, IsWrittenToThePrintersLog) {
    // A 4096-byte file limit makes DiskFull's 10000-byte profile overflow.
    Emulator printer({"--file-limit", "4096"});
    ASSERT_GT(printer.port, 0);
    const PrinterFailure& failure = GetParam();
    if (failure.cut) {
        // The bytes arrive, then the link goes before the job's end.
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(printer.port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // All the bytes go in one send. The test then waits until the emulator has a child process
        // before closing, so the close lands in the middle of a running job rather than before it
        // starts.
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        ASSERT_EQ(::send(fd, failure.job.data(), failure.job.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(failure.job.size()));
        ASSERT_TRUE(waitFor([&] { return printer.child() > 0; }));
        ::close(fd);
    } else {
        ASSERT_TRUE(sendJob(printer.port, failure.job));
    }
    // The log may be written after the connection closes, so it is polled instead of read once.
    EXPECT_TRUE(waitFor([&] {
        return printer.file("emulator.log").find(failure.logged) != std::string::npos;
    })) << printer.file("emulator.log");

    ASSERT_TRUE(sendJob(printer.port, transferJob("after.icc", "still works")));
    EXPECT_TRUE(waitFor([&] {
        return printer.file("disk0/Downloaded_Profiles/after.icc") == "still works";
    })) << printer.file("emulator.log");
    const std::string log = printer.file("emulator.log");
    // find equals rfind only when "PRINTER ERROR" occurs at most once; both return npos when it is
    // absent.
    EXPECT_EQ(log.find("PRINTER ERROR"), log.rfind("PRINTER ERROR")) << "one failure, one line:\n"
                                                                     << log;
}

INSTANTIATE_TEST_SUITE_P(
    Emulator, PrinterFailureLog,
    ::testing::Values(
        PrinterFailure{"PostScriptError", kEnterPs + "nosuchoperator\n" + kUel, false,
                       "PRINTER ERROR: PostScript error /undefined in nosuchoperator"},
        PrinterFailure{"DiskFull", transferJob("big.icc", randomBytes(10000)), false,
                       "PRINTER ERROR: disk full: %disk0%Downloaded_Profiles/big.icc stopped at "
                       "4096 bytes"},
        PrinterFailure{"LinkDropped",
                       kEnterPs + "(%disk0%cut.icc) (w) file /f exch def\n(partial) ", true,
                       "PRINTER ERROR: the link was closed in the middle of a PostScript job"}),
    [](const auto& info) { return std::string(info.param.what); });

// Sends one connection's bytes, ends its side, and reads what the printer answers until it
// closes the connection (nullopt when it does not within 60 s).
std::optional<std::string> askPrinter(int port, const std::string& bytes) {
    // Unlike sendJob, this writes with one send that must take every byte, and it keeps the bytes
    // read. A read error ends the loop as a close would; a failed send, or the 60 s deadline,
    // gives nullopt.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
              ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
                  static_cast<ssize_t>(bytes.size()) &&
              ::shutdown(fd, SHUT_WR) == 0;
    std::string answer;
    auto deadline = Clock::now() + std::chrono::seconds(60);
    while (ok) {
        pollfd p{fd, POLLIN, 0};
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
            ok = false;
            break;
        }
        char c[4096];
        ssize_t n = ::read(fd, c, sizeof c);
        if (n <= 0)
            break;
        answer.append(c, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return ok ? std::optional<std::string>(answer) : std::nullopt;
}

TEST(Emulator, ATwoWayPrinterAnswersWhatTheJobPrintsAndOneWaySaysNothing) {
    // Standard output comes back, in order, also when it is far larger than a pipe's buffer;
    // the error report a printer gives comes after it; a one-way printer keeps it all to its
    // log.
    const std::string job = kEnterPs +
                            "(first\\n) print 1 1 20000 { 20 string cvs print (\\n) print } for "
                            "flush (%stderr) (w) file (not answered\\n) writestring nosuchop\n" +
                            kUel + "@PJL EOJ\n" + kUel;
    // This matches what the PostScript for loop prints: "first", then 1 to 20000, each on its own
    // line.
    std::string expected = "first\n";
    for (int i = 1; i <= 20000; ++i)
        expected += std::to_string(i) + "\n";
    for (bool twoWay : {true, false}) {
        SCOPED_TRACE(twoWay ? "two-way" : "--one-way");
        Emulator printer(twoWay ? std::vector<std::string>{}
                                : std::vector<std::string>{"--one-way"});
        ASSERT_GT(printer.port, 0);
        const auto answer = askPrinter(printer.port, job);
        ASSERT_TRUE(answer.has_value());
        if (twoWay) {
            EXPECT_TRUE(answer->starts_with(expected)) << answer->substr(0, 200);
            // The search starts after the standard output, so the error report must follow it,
            // while the text written to %stderr must not be in the answer at all.
            EXPECT_NE(answer->find("Error: /undefined in nosuchop", expected.size()),
                      std::string::npos);
            EXPECT_EQ(answer->find("not answered"), std::string::npos);
        } else {
            EXPECT_EQ(*answer, "");
        }
        const std::string log = printer.file("emulator.log");
        EXPECT_NE(log.find("PRINTER ERROR: PostScript error /undefined in nosuchop"),
                  std::string::npos)
            << log;
        // In both modes the log keeps the error and the %stderr text.
        EXPECT_NE(log.find("not answered"), std::string::npos) << log;
        // The next connection is served as before.
        ASSERT_TRUE(sendJob(printer.port, transferJob("after.icc", "still works")));
        EXPECT_EQ(printer.file("disk0/Downloaded_Profiles/after.icc"), "still works");
    }
}

// A transfer whose link goes keeps exactly the whole bytes that arrived: never more (a
// half byte, or Ghostscript repeating it up to the file limit), never less.
TEST(Emulator, ACutTransferKeepsExactlyTheBytesThatArrived) {
    const std::string content = randomBytes(400 * 1024);
    const std::string job = transferJob("cut.icc", content);
    // header is the offset just past "(cut.icc) df\n", where the hex digits start; 5 is the length
    // of ") df\n".
    const std::size_t header = job.find(") df\n") + 5;
    // 0 digits leaves an empty file, and 1 digit is half a byte, so nothing is kept. 2001 keeps
    // 1000 bytes, and 300001 and 300002 keep 150000 and 150001. Since the content has 819200 hex
    // digits, every cut falls inside the data.
    for (std::size_t hexDigits : {std::size_t{0}, std::size_t{1}, std::size_t{2001},
                                  std::size_t{300001}, std::size_t{300002}}) {
        SCOPED_TRACE("hex digits that arrived: " + std::to_string(hexDigits));
        const std::size_t arrived = header + hexDigits;
        const std::string kept = content.substr(0, hexDigits / 2);
        {
            // The printer's link fails after that many bytes.
            Emulator printer({"--drop-after", std::to_string(arrived)});
            ASSERT_GT(printer.port, 0);
            // The result is ignored because the printer resets the link, which may make a send
            // fail.
            sendJob(printer.port, job);  // reset by the printer
            // "job exit" in the log marks the job's end, so the file is final when it is read.
            EXPECT_TRUE(waitFor([&] {
                return printer.file("emulator.log").find("job exit") != std::string::npos;
            }));
            EXPECT_TRUE(printer.file("disk0/Downloaded_Profiles/cut.icc") == kept)
                << printer.file("disk0/Downloaded_Profiles/cut.icc").size() << " bytes kept";
        }
        {
            // The sender goes away (CUPS cancels the job, the link closes).
            Emulator printer;
            ASSERT_GT(printer.port, 0);
            // Here the sender ends its side cleanly after the prefix, and sendJob returns only
            // once the printer has closed.
            ASSERT_TRUE(sendJob(printer.port, job.substr(0, arrived)));
            EXPECT_TRUE(printer.file("disk0/Downloaded_Profiles/cut.icc") == kept)
                << printer.file("disk0/Downloaded_Profiles/cut.icc").size() << " bytes kept";
        }
    }
}

TEST(Emulator, AFullDiskKeepsWhatFitted) {
    Emulator printer({"--file-limit", "10000"});
    ASSERT_GT(printer.port, 0);
    const std::string content = randomBytes(30000);
    ASSERT_TRUE(sendJob(printer.port, transferJob("big.icc", content)));
    // The file holds exactly the first 10000 of the 30000 bytes, not a short or padded copy.
    EXPECT_TRUE(printer.file("disk0/Downloaded_Profiles/big.icc") == content.substr(0, 10000));
}

TEST(Emulator, SigtermKillsARunningJobAndExitsCleanly) {
    Emulator printer;
    ASSERT_GT(printer.port, 0);
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(printer.port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // The job loops forever, and the connection stays open so the emulator cannot finish it.
    std::string job = kEnterPs + "{} loop\n";
    ASSERT_EQ(::send(fd, job.data(), job.size(), MSG_NOSIGNAL), static_cast<ssize_t>(job.size()));

    pid_t gs = -1;
    // The lambda keeps the child's pid, so the test can check after stop() that the child is gone
    // as well.
    ASSERT_TRUE(waitFor([&] { return (gs = printer.child()) > 0; }));
    EXPECT_EQ(printer.stop(), 0);
    EXPECT_TRUE(waitFor([&] { return processGone(gs); }));
    ::close(fd);
}

}  // namespace
