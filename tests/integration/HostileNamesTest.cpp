// Stored names made of the bytes that PostScript, PJL and the printer's file system treat
// specially, sent through cupsd to the printer emulator: every download stores exactly one
// file under exactly its name, every delete removes exactly that file, and nothing else on
// the printer changes.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QWidget>
#include <memory>
#include <random>
#include <set>

#include "core/PrintJobChannel.h"
#include "gui/WindowJobUser.h"
#include "integration/FaultSupport.h"
#include "platform/CupsSpooler.h"
#include "support/CupsHarness.h"
#include "support/QtPrinters.h"
#include "ui/Controls.h"
#include "ui/ModalHost.h"

namespace orv {
namespace {

using test::CupsHarness;
using test::Emulator;
using test::PollUntil;

const char kQueue[] = "alpha";
constexpr std::size_t kMaxName = 40;  // the printer's file system takes 40 bytes

// Pieces a name is built from: PostScript string and comment syntax, operators, device
// prefixes, the PJL job separator, line ends, and single bytes of every kind.
const std::vector<std::string> kTokens = {
    "(",
    ")",
    "((",
    ")(",
    "\\",
    "\\\\",
    "\\(",
    "\\n",
    "\\053",
    "\\\n",
    "%",
    "%%",
    "%disk0%",
    "%disk2%",
    "%!PS",
    " showpage ",
    " quit ",
    ") deletefile (",
    "} stopped {",
    "{",
    "}",
    "[",
    "]",
    "<",
    ">",
    "<~",
    "~>",
    "@PJL ",
    "\x1b%-12345X",
    "\x1b",
    "\r\n",
    "\n",
    "\r",
    "\t",
    " ",
    "..",
    ".",
    ".icc",
    "\xc3\xb1",
    "\xe2\x82\xac",
    "\xff\xfe",
    "\x80",
    "\x7f",
    "(%disk0%x) (w) file",
};

// The nine characters the store-as prompt refuses, less the backslash: the page never lets a
// backslash through, but the job texts must keep it inside the string all the same.
bool Refused(char c) {
    return std::string_view("/:*?\"<>|").find(c) != std::string_view::npos || c == '\0';
}

std::string RandomName(std::mt19937& random, bool allowBackslash) {
    std::string name;
    const std::size_t target = 1 + random() % kMaxName;
    while (name.size() < target) {
        if (random() % 3 == 0) {
            name += kTokens[random() % kTokens.size()];
        } else {
            name += static_cast<char>(1 + random() % 255);
        }
    }
    name.resize(std::min(name.size(), target));
    std::string kept;
    for (char c : name) {
        if (!Refused(c) && (allowBackslash || c != '\\'))
            kept += c;
    }
    return kept;
}

// A name that a file on Linux can have (and so one that Browse can yield).
bool UsableName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.size() <= kMaxName;
}

// A name close to `name`, as a slip of the hand or a wrong escape would make it.
std::string NearMiss(std::mt19937& random, const std::string& name) {
    switch (random() % 5) {
        case 0:
            return name + " ";
        case 1:
            return name.substr(0, name.size() - 1);
        case 2:
            return "%" + name.substr(0, kMaxName - 1);
        case 3: {
            std::string escaped = EscapePostScriptName(name);
            return escaped.substr(0, kMaxName);
        }
        default: {
            std::string swapped = name;
            swapped[random() % swapped.size()] ^= 0x01;
            return swapped;
        }
    }
}

struct Stored {
    std::string name;
    Location location;
    std::string bytes;

    std::string File() const {
        return (location == Location::Disk ? "disk0/Downloaded_Profiles/" : "disk0/Profiles/") +
               name;
    }
    // The path the printer's colour management records for it.
    std::string CmsPath() const {
        return (location == Location::Disk ? "%disk0%Downloaded_Profiles/" : "%disk2%Profiles/") +
               name;
    }
};

// The part of a job text in front of its first job separator after `from`.
std::string_view UpToSeparator(std::string_view text, std::size_t from = 0) {
    return text.substr(0, text.find('\x1b', from));
}

// One PostScript segment that transfers several files: the transfer job's header once, then
// each file's call line, hex text and end mark, and the transfer job's end after the last.
std::string TransferSegment(const std::vector<Stored>& files) {
    const std::string_view trailer = TransferTrailer();
    std::string segment(TransferHeader());
    for (std::size_t i = 0; i < files.size(); ++i) {
        segment += TransferCallLine(files[i].location, files[i].name);
        segment += EncodeHex(files[i].bytes);
        segment += i + 1 < files.size() ? UpToSeparator(trailer) : trailer;
    }
    return segment;
}

// One segment that registers several files: the registration job's header once, then each
// registration text, the last one with its closing line.
std::string RegistrationSegment(const std::vector<Stored>& files) {
    std::string segment(RegistrationHeader());
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string text = RegistrationText(files[i].location, files[i].name);
        segment += i + 1 < files.size() ? std::string(UpToSeparator(text)) + "\n" : text;
    }
    return segment;
}

// One segment that deletes several names: the delete job's header once, each name's
// unregistration and deletion, then the delete job's end.
std::string DeleteSegment(const std::vector<Stored>& names) {
    const std::size_t header = DeleteHeader().size();
    std::string segment(DeleteHeader());
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string text = DeleteText(names[i].location, names[i].name);
        EXPECT_TRUE(std::string_view(text).starts_with(DeleteHeader()));
        segment += i + 1 < names.size()
                       ? std::string(UpToSeparator(text, header).substr(header)) + "\n"
                       : text.substr(header);
    }
    return segment;
}

class HostileNamesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(harness_.Ready()) << harness_.Error();
        emulator_ = std::make_unique<Emulator>(harness_.Dir() + "/printer");
        ASSERT_NE(emulator_->Port(), 0);
        ASSERT_TRUE(harness_.AddQueue(kQueue, "Alpha 1000 PS", emulator_->Port()));
        spooler_ = std::make_unique<CupsSpooler>();
    }

    // One raw job through cupsd, watched until it has left the queue.
    void SendJob(const std::string& bytes) {
        PrinterHandle handle = 0;
        ASSERT_TRUE(spooler_->OpenPrinter(kQueue, handle));
        std::uint32_t job = spooler_->StartDocPrinter(handle, {"Color Profile", "RAW"});
        ASSERT_NE(job, 0u);
        ASSERT_TRUE(spooler_->WritePrinter(handle, bytes.data(), bytes.size()));
        ASSERT_TRUE(spooler_->EndDocPrinter(handle));
        EXPECT_TRUE(PollUntil([&] {
            JobRecord record;
            return !spooler_->GetJob(handle, job, record);
        }));
        EXPECT_EQ(spooler_->GetLastError(), kErrorInvalidParameter) << "job " << job;
        spooler_->ClosePrinter(handle);
    }

    // Ends a job with a registration of a marker name and waits until the printer has logged
    // it: every segment in front of it has then run.
    std::string WithBarrier(std::string job) {
        const std::string name = "barrier-" + std::to_string(++barriers_);
        job += RegistrationHeader();
        job += RegistrationText(Location::Disk, name);
        barrierLine_ = "register %disk0%Downloaded_Profiles/" + name + "\n";
        barrierLines_.push_back(barrierLine_);
        return job;
    }
    void WaitForBarrier() {
        ASSERT_TRUE(PollUntil([&] { return emulator_->CmsLog().ends_with(barrierLine_); },
                              std::chrono::seconds(60)))
            << "the printer did not get through the job";
    }

    // The emulator's log without the barrier lines.
    std::string CmsLog() const {
        std::string log = emulator_->CmsLog();
        for (const std::string& line : barrierLines_) {
            if (std::size_t at = log.find(line); at != std::string::npos)
                log.erase(at, line.size());
        }
        return log;
    }

    CupsHarness harness_;
    std::unique_ptr<Emulator> emulator_;
    std::unique_ptr<CupsSpooler> spooler_;
    int barriers_ = 0;
    std::string barrierLine_;
    std::vector<std::string> barrierLines_;
};

// 300 names, batched 25 to a PostScript segment so that the whole run takes a few gs starts.
TEST_F(HostileNamesTest, EveryNameStoresAndDeletesExactlyItsOwnFile) {
    std::mt19937 random(20261212);
    std::vector<Stored> stored;
    std::set<std::string> taken;
    while (stored.size() < 300) {
        std::string name = RandomName(random, stored.size() % 4 == 3);
        if (!UsableName(name) || !taken.insert(name).second)
            continue;
        std::string bytes(random() % 300, '\0');
        for (char& c : bytes)
            c = static_cast<char>(random());
        const Location location = stored.size() % 2 ? Location::Flash : Location::Disk;
        stored.push_back({name, location, bytes});
    }
    std::vector<Stored> nearMisses = {{".", Location::Disk, ""}, {"..", Location::Flash, ""}};
    for (const Stored& s : stored) {
        std::string miss = NearMiss(random, s.name);
        if (UsableName(miss) && std::none_of(miss.begin(), miss.end(), Refused) &&
            taken.insert(miss).second)
            nearMisses.push_back({miss, s.location, ""});
    }
    constexpr std::size_t kBatch = 25;
    auto batches = [&](const std::vector<Stored>& all) {
        std::vector<std::vector<Stored>> out;
        for (std::size_t i = 0; i < all.size(); i += kBatch)
            out.emplace_back(all.begin() + i, all.begin() + std::min(all.size(), i + kBatch));
        return out;
    };

    // Downloads.
    std::string job;
    std::string expectedCms;
    std::map<std::string, std::string> expectedFiles;
    for (const auto& batch : batches(stored)) {
        job += TransferSegment(batch);
        job += RegistrationSegment(batch);
    }
    for (const Stored& s : stored) {
        expectedFiles[s.File()] = s.bytes;
        expectedCms += "register " + s.CmsPath() + "\n";
    }
    SendJob(WithBarrier(job));
    WaitForBarrier();
    auto files = emulator_->Files();
    for (const Stored& s : stored) {
        auto it = files.find(s.File());
        EXPECT_TRUE(it != files.end() && it->second == s.bytes)
            << "stored wrongly: " << ::testing::PrintToString(s.name);
    }
    EXPECT_EQ(files.size(), expectedFiles.size()) << test::Summary(files);
    EXPECT_EQ(CmsLog(), expectedCms);

    // Deletes of names that are not there change no file. The printer's file devices refuse
    // ".." itself, so nothing is unregistered for it.
    job.clear();
    for (const auto& batch : batches(nearMisses))
        job += DeleteSegment(batch);
    for (const Stored& s : nearMisses) {
        if (s.name != "..")
            expectedCms += "unregister " + s.CmsPath() + "\n";
    }
    SendJob(WithBarrier(job));
    WaitForBarrier();
    files = emulator_->Files();
    EXPECT_TRUE(files == expectedFiles) << test::Summary(files);
    EXPECT_EQ(CmsLog(), expectedCms);

    // Deletes of the stored names remove them all, one by one.
    job.clear();
    for (const auto& batch : batches(stored))
        job += DeleteSegment(batch);
    for (const Stored& s : stored)
        expectedCms += "unregister " + s.CmsPath() + "\n";
    SendJob(WithBarrier(job));
    WaitForBarrier();
    files = emulator_->Files();
    EXPECT_TRUE(files.empty()) << test::Summary(files);
    EXPECT_EQ(CmsLog(), expectedCms);
}

// A few names through the whole road the page takes: the channel, two jobs per download and
// one per delete, each watched in the queue.
TEST_F(HostileNamesTest, ChannelDownloadsAndDeletesUnderHostileNames) {
    ModalHost::Reset();
    ModalHost::SetScripted(true);
    QWidget sheet;
    sheet.show();
    auto* page = new QWidget(&sheet);
    SetMainWindow(&sheet);
    QTemporaryDir dir;
    const std::vector<std::string> names = {
        "a)b(c.icc",
        "((((.icc",
        "x\\) quit (y.icc",
        "100% %disk2%z.icm",
        "\x1b%-12345X@PJL INFO.icc",
        "line\r\nend.icc",
        "se\xc3\xb1or \xe2\x82\xac.icc",
        ") deletefile (",
        "tab\there.icc",
        "} stopped { quit",
    };
    std::string expectedCms;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const Stored s{names[i], i % 2 ? Location::Flash : Location::Disk,
                       "profile " + std::to_string(i)};
        const QString path = dir.filePath(QString::number(i));
        test::WriteAll(path.toStdString(), s.bytes);

        ModalHost::ClearShown();
        WindowJobUser user(page);
        PrintJobChannel channel(user, spooler_.get());
        channel.SetPollInterval(10);
        const JobRequest request = test::DownloadRequest(kQueue, s.name, path, s.location);
        user.Run([&] { channel.SendDownloadJob(request); });
        ASSERT_EQ(ModalHost::Shown().size(), 1u);
        EXPECT_EQ(ModalHost::Shown()[0].text, OutcomeText(Outcome::Downloaded));
        expectedCms += "register " + s.CmsPath() + "\n";
        EXPECT_TRUE(PollUntil([&] { return emulator_->CmsLog() == expectedCms; }))
            << ::testing::PrintToString(s.name);
        auto files = emulator_->Files();
        EXPECT_TRUE(files == (std::map<std::string, std::string>{{s.File(), s.bytes}}))
            << ::testing::PrintToString(s.name) << " " << test::Summary(files);

        JobRequest remove;
        remove.printerName = kQueue;
        remove.deleteText = DeleteText(s.location, s.name);
        remove.shownName = QString::fromStdString(s.name);
        channel.SendDeleteJob(remove);
        expectedCms += "unregister " + s.CmsPath() + "\n";
        EXPECT_TRUE(PollUntil([&] { return emulator_->Files().empty(); }))
            << ::testing::PrintToString(s.name);
        EXPECT_TRUE(PollUntil([&] { return emulator_->CmsLog() == expectedCms; }));
    }
    SetMainWindow(nullptr);
    ModalHost::Reset();
}

}  // namespace
}  // namespace orv
