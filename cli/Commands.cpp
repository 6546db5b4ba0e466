#include "cli/Commands.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "cli/ResultText.h"
#include "cli/TerminalJobUser.h"
#include "core/DownloadRequest.h"
#include "core/IccProfile.h"
#include "core/LocationRules.h"
#include "core/PrintJobChannel.h"
#include "core/PrinterCatalogue.h"
#include "core/PrinterQuery.h"
#include "core/ProfilePlan.h"
#include "core/StoreName.h"
#include "platform/CupsSpooler.h"
#include "platform/JsonText.h"
#include "platform/NameLock.h"
#include "platform/RegularFile.h"

namespace orv::cli {
namespace {

// The pause between two looks at a job when the spooler sends no news of it.
constexpr int kPollIntervalMs = 150;

void PrintLine(std::FILE* stream, const QString& line) {
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
    std::fflush(stream);
}

QString NameOf(Location location) {
    return QString::fromLatin1(LocationName(location));
}

QStringList LocationNames(const Locations& allowed) {
    QStringList names;
    for (Location location : kAllLocations) {
        if (allowed.Allows(location))
            names << NameOf(location);
    }
    return names;
}

// The server, user and encryption every connection of the run uses.
CupsClient ClientOf(const CliOptions& options) {
    return {QFile::encodeName(options.server).toStdString(),
            QFile::encodeName(options.user).toStdString(), options.requireEncryption};
}

// How long an interrupted run still waits for cupsd (to cancel what it must) before every
// wait ends.
constexpr double kInterruptedWaitSeconds = 3;

// --timeout bounds every wait on cupsd as well; an interruption ends them all soon.
CupsSpooler::Limits LimitsOf(const CliOptions& options, const Interruption* interruption) {
    CupsSpooler::Limits limits;
    limits.requestSeconds = std::min(limits.requestSeconds, options.timeoutSeconds);
    limits.cancelPatienceSeconds = options.timeoutSeconds;
    if (interruption) {
        limits.abort = [interruption] { return interruption->OlderThan(kInterruptedWaitSeconds); };
    }
    return limits;
}

bool LoadCatalogue(const CliOptions& options, PrinterCatalogue& catalogue, bool reportNone,
                   const Interruption* interruption = nullptr) {
    CupsSpooler spooler(ClientOf(options));
    spooler.SetLimits(LimitsOf(options, interruption));
    catalogue = LoadPrinterCatalogue(spooler);
    if (catalogue.result == PrinterCatalogue::kEnumerationFailed) {
        PrintLine(stderr,
                  QStringLiteral("orvanta-cli: the CUPS server %1 did not list its printers")
                      .arg(QString::fromStdString(spooler.Server())));
        return false;
    }
    if (catalogue.result == PrinterCatalogue::kNoneSupported && reportNone) {
        PrintLine(stderr, QString::fromUtf8(kNoDriverFound));
        return false;
    }
    return true;
}

// One printer to serve: a queue of the catalogue, or one named that it does not hold.
struct Target {
    QString queue;
    bool supported = false;
    Locations allowed;
};

// One file to download, or one stored name to delete, as checked before anything is sent.
// Names are the bytes given: a file name need not be UTF-8, and is stored as it is spelt.
struct Item {
    QByteArray file;       // the path as given (download); empty for a delete
    QByteArray storeName;  // the name on the printer
    QString refusal;       // not empty: nothing is sent, for this reason
};

struct ResultLine {
    QString queue;
    QByteArray file;
    QByteArray storeName;
    QString location;
    QString outcome;
    QString message;
    double seconds = 0;
    QString verified = QStringLiteral("none");  // size, bytes, none or unverifiable
    QString verifyReason;                       // unverifiable: why
};

// A name as JSON: bytes that are not UTF-8 become U+FFFD.
std::string JsonName(const QByteArray& bytes) {
    return JsonString(QFile::decodeName(bytes));
}

// Results and messages from every printer's thread, a line at a time.
class Reporter {
public:
    Reporter(bool json, bool quiet) : json_(json), quiet_(quiet) {}

    // `queue` and `name` are escaped as the result fields are, so that no name forges a line.
    void Message(const QString& queue, const QByteArray& name, const QString& text) {
        if (quiet_)
            return;
        std::lock_guard<std::mutex> lock(mutex_);
        QStringList parts;
        if (!queue.isEmpty())
            parts << EscapedField(queue);
        if (!name.isEmpty())
            parts << EscapedField(name);
        const QString prefix = parts.join(QStringLiteral(": "));
        // A message of several lines keeps the prefix on each.
        for (const QString& line : text.split(QLatin1Char('\n')))
            PrintLine(stderr, prefix + QStringLiteral(": ") + line);
    }

    // Lines of standard output kept together (one printer's list).
    void Lines(const QStringList& lines, bool failed = false) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const QString& line : lines)
            PrintLine(stdout, line);
        failed_ = failed_ || failed;
    }

    void Result(const ResultLine& o) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (o.outcome != QLatin1String("downloaded") && o.outcome != QLatin1String("sent"))
            failed_ = true;
        if (json_) {
            const std::string line =
                "{\"queue\":" + JsonString(o.queue) +
                ",\"file\":" + (o.file.isEmpty() ? std::string("null") : JsonName(o.file)) +
                ",\"stored_name\":" + JsonName(o.storeName) +
                ",\"location\":" + (o.location.isEmpty() ? "null" : JsonString(o.location)) +
                ",\"outcome\":" + JsonString(o.outcome) +
                ",\"seconds\":" + QString::number(o.seconds, 'f', 3).toStdString() +
                ",\"message\":" + JsonString(o.message) +
                ",\"verified\":" + JsonString(o.verified) +
                (o.verifyReason.isEmpty() ? std::string()
                                          : ",\"verify_reason\":" + JsonString(o.verifyReason)) +
                "}";
            PrintLine(stdout, QString::fromStdString(line));
        } else {
            const QStringList fields = {EscapedField(o.queue),
                                        EscapedField(o.file.isEmpty() ? o.storeName : o.file),
                                        EscapedField(o.storeName),
                                        o.location.isEmpty() ? QStringLiteral("-") : o.location,
                                        o.outcome,
                                        QString::number(o.seconds, 'f', 3)};
            PrintLine(stdout, fields.join(QLatin1Char('\t')));
        }
    }

    bool Failed() const { return failed_; }

private:
    std::mutex mutex_;
    bool json_;
    bool quiet_;
    bool failed_ = false;
};

std::vector<Target> ChooseTargets(const CliOptions& options, const PrinterCatalogue& catalogue) {
    std::vector<Target> targets;
    auto add = [&](const QString& queue) {
        for (const Target& t : targets) {
            if (t.queue == queue)
                return;
        }
        Target target{queue, false, {}};
        for (const CatalogueEntry& entry : catalogue.entries) {
            if (entry.printerName == queue) {
                target.supported = true;
                target.allowed = GetPrinterLocations({entry}, queue);
                break;
            }
        }
        targets.push_back(target);
    };
    if (options.all) {
        for (const CatalogueEntry& entry : catalogue.entries)
            add(entry.printerName);
    }
    for (const QString& queue : options.printers)
        add(queue);
    return targets;
}

// The location a printer is served at, or a reason to refuse it.
std::optional<Location> ChooseLocation(const CliOptions& options, const Target& target,
                                       QString& refusal) {
    if (!target.supported) {
        refusal = QStringLiteral(
            "not a supported printer: no queue of that name whose driver the "
            "settings file lists (see orvanta-cli printers)");
        return std::nullopt;
    }
    Location location = FallbackLocation(Location::Disk, target.allowed);
    if (!options.location.isEmpty()) {
        location = LocationFromName(options.location.toStdString()).value_or(Location::Memory);
    }
    if (!target.allowed.Allows(location)) {
        refusal = options.location.isEmpty()
                      ? QStringLiteral("the settings file allows no location on this printer")
                      : QStringLiteral("the settings file does not allow %1 on this printer")
                            .arg(options.location);
        return std::nullopt;
    }
    return location;
}

// The command line's word for what became of one job, from the value the channel told (what
// the printer then holds), else from why the job was given up.
QString OutcomeWord(const TerminalJobUser& user) {
    if (const std::optional<Outcome>& told = user.Final()) {
        switch (*told) {
            case Outcome::Downloaded:
                return QStringLiteral("downloaded");
            case Outcome::DeleteSent:
                return QStringLiteral("sent");
            case Outcome::SeenThrough:
                return QStringLiteral("stored-not-registered");
            case Outcome::LeftSending:
                return QStringLiteral("sending-not-registered");
            case Outcome::Unknown:
                return QStringLiteral("unknown");
            case Outcome::NotStored:
                return QStringLiteral("not-stored");
            case Outcome::Differs:
                return QStringLiteral("differs");
            case Outcome::NotDeleted:
                return QStringLiteral("not-deleted");
            case Outcome::Undone:
                return user.TimedOut() ? QStringLiteral("timed-out") : QStringLiteral("undone");
            default:
                return QStringLiteral("failed");
        }
    }
    if (user.TimedOut())
        return user.TimedOutWaiting() == JobWait::Held ? QStringLiteral("held")
                                                       : QStringLiteral("timed-out");
    if (user.Interrupted())
        return QStringLiteral("interrupted");
    return QStringLiteral("failed");
}

// What the command line adds to the window's words when it gave the job up itself.
QString GivenUpMessage(const TerminalJobUser& user, double timeoutSeconds) {
    const QString seconds = QString::number(timeoutSeconds);
    if (user.Final() == Outcome::Undone && user.TimedOut())
        return QStringLiteral(
                   "the printer took no more of the job for %1 s (hung): it was cut "
                   "and the delete job for the name sent")
            .arg(seconds);
    if (user.Final())
        return QString();
    if (user.TimedOut()) {
        switch (user.TimedOutWaiting()) {
            case JobWait::Held:
                return QStringLiteral(
                           "the job was held in the queue (%1) for %2 s; it was "
                           "cancelled")
                    .arg(user.HeldReasons(), seconds);
            case JobWait::Queued:
                return QStringLiteral("the job waited in the queue for %1 s; it was cancelled")
                    .arg(seconds);
            case JobWait::Error:
                return QStringLiteral(
                           "the printer reported an error for %1 s; its job was "
                           "cancelled")
                    .arg(seconds);
            default:
                return QStringLiteral(
                           "the printer stayed off line or paused for %1 s; its job "
                           "was cancelled")
                    .arg(seconds);
        }
    }
    if (user.Interrupted())
        return QStringLiteral(
            "interrupted; the job was cancelled before the printer took any "
            "of it");
    return QString();
}

// One printer's part of a run: every item in turn on its own spooler connection.
class PrinterRun {
public:
    PrinterRun(const CliOptions& options, const Target& target, bool download,
               Interruption& interruption, Reporter& reporter)
        : options_(options),
          target_(target),
          download_(download),
          interruption_(interruption),
          reporter_(reporter),
          spooler_(ClientOf(options)) {
        location_ = ChooseLocation(options, target, refusal_);
        spooler_.SetJobNotifications(true);
        spooler_.SetLimits(LimitsOf(options, &interruption));
    }

    void Serve(const Item& item) {
        const QByteArray shownName = download_ ? item.storeName : QByteArray();
        ResultLine o{target_.queue,
                     item.file,
                     item.storeName,
                     location_ ? NameOf(*location_) : QString(),
                     QString(),
                     QString(),
                     0,
                     QStringLiteral("none"),
                     QString()};
        if (!refusal_.isEmpty() || !item.refusal.isEmpty()) {
            o.outcome = QStringLiteral("refused");
            o.message = refusal_.isEmpty() ? item.refusal : refusal_;
            if (!refusal_.isEmpty())
                reporter_.Message(target_.queue, shownName, refusal_);
            reporter_.Result(o);
            return;
        }
        if (interruption_.Triggered()) {
            o.outcome = QStringLiteral("interrupted");
            o.message = QStringLiteral("interrupted before it was sent");
            reporter_.Message(target_.queue, shownName, o.message);
            reporter_.Result(o);
            return;
        }
        NameLock lock;
        if (LockName(lock, item, shownName, o))
            Send(item, shownName, o);
        reporter_.Result(o);
    }

private:
    // One download or delete of a name on a printer at a time among this user's runs: another
    // run that stores or deletes the same name on this printer is waited for up to --timeout,
    // then this one is `busy` and sends nothing. False then (or when interrupted meanwhile).
    bool LockName(NameLock& lock, const Item& item, const QByteArray& shownName, ResultLine& o) {
        const auto start = std::chrono::steady_clock::now();
        const auto wait = std::chrono::milliseconds(
            static_cast<long long>(options_.timeoutSeconds * 1000.0 + 0.5));
        const NameLock::Result taken =
            lock.Take(StoredNameLockKey(target_.queue, *location_, item.storeName), wait,
                      [this](int milliseconds) {
                          interruption_.Wait(milliseconds);
                          return !interruption_.Triggered();
                      });
        // Without a private folder to hold it there is no lock: the job goes unguarded.
        if (taken != NameLock::kBusy)
            return true;
        o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (interruption_.Triggered()) {
            o.outcome = QStringLiteral("interrupted");
            o.message = QStringLiteral("interrupted before it was sent");
        } else {
            o.outcome = QStringLiteral("busy");
            o.message = QStringLiteral(
                            "another run of this user was storing or deleting %1 on this "
                            "printer for all of %2 s; nothing was sent")
                            .arg(EscapedField(item.storeName))
                            .arg(options_.timeoutSeconds);
        }
        reporter_.Message(target_.queue, shownName, o.message);
        return false;
    }

    void Send(const Item& item, const QByteArray& shownName, ResultLine& o) {
        TerminalJobUser user(
            [&](const QString& text) { reporter_.Message(target_.queue, shownName, text); },
            options_.timeoutSeconds, interruption_);
        PrintJobChannel channel(user, &spooler_);
        channel.SetPollInterval(kPollIntervalMs);
        const auto start = std::chrono::steady_clock::now();
        if (download_) {
            JobRequest request =
                MakeDownloadRequest(target_.queue, *location_, item.storeName.toStdString(),
                                    QFile::decodeName(item.file));
            request.bodyPath = item.file;  // the bytes, which the text may not spell
            request.verify = options_.verify;
            channel.SendDownloadJob(request);
        } else {
            JobRequest request =
                MakeDeleteRequest(target_.queue, *location_, QFile::decodeName(item.storeName));
            request.verify = options_.verify;
            channel.SendDeleteJob(request);
        }
        if (!user.VerifiedAs().isEmpty()) {
            o.verified = user.VerifiedAs();
            o.verifyReason = user.VerifyReason();
        }
        o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        o.message = user.LastMessage();
        o.outcome = OutcomeWord(user);
        // One truth per printer: standard error, the result line and JSON say the same.
        if (const QString given = GivenUpMessage(user, options_.timeoutSeconds); !given.isEmpty()) {
            o.message = given;
            reporter_.Message(target_.queue, shownName, given);
        }
    }

    const CliOptions& options_;
    const Target& target_;
    bool download_;
    Interruption& interruption_;
    Reporter& reporter_;
    QString refusal_;
    std::optional<Location> location_;
    // The printer's own connection to the server, made on the thread that uses it.
    CupsSpooler spooler_;
};

// Runs serve(target) for every target, up to options.jobs at once.
template <typename Serve>
void ForEachPrinter(const CliOptions& options, const std::vector<Target>& targets, Serve serve) {
    std::atomic<std::size_t> next{0};
    auto worker = [&] {
        for (std::size_t i; (i = next++) < targets.size();)
            serve(targets[i]);
    };
    const std::size_t threads =
        std::min<std::size_t>(targets.size(), static_cast<std::size_t>(options.jobs));
    std::vector<std::thread> pool;
    for (std::size_t i = 1; i < threads; ++i)
        pool.emplace_back(worker);
    worker();
    for (std::thread& t : pool)
        t.join();
}

// Serves every printer, up to options.jobs at once; the files for one printer go one after
// the other.
void ServePrinters(const CliOptions& options, const std::vector<Target>& targets,
                   const std::vector<Item>& items, bool download, Interruption& interruption,
                   Reporter& reporter) {
    ForEachPrinter(options, targets, [&](const Target& target) {
        PrinterRun run(options, target, download, interruption, reporter);
        for (const Item& item : items)
            run.Serve(item);
    });
}

// The path from the root as the file system spells it, without "." or "..": the bytes go
// through the cleaning as Latin-1, one character each.
QByteArray AbsolutePath(const QByteArray& path) {
    const QByteArray absolute =
        path.startsWith('/') ? path : QFile::encodeName(QDir::currentPath()) + '/' + path;
    return QDir::cleanPath(QString::fromLatin1(absolute)).toLatin1();
}

std::pair<std::string, std::string> UserLanguage() {
    const QStringList locale = QLocale::system().name().split(QLatin1Char('_'));
    return {locale.value(0).toStdString(), locale.value(1).toStdString()};
}

// The name a file is stored under, or why it cannot be sent: the checks of the window, with
// --as in place of the store-as prompt and --force in place of the Sí/No box. The rules look
// at bytes, and the stored name keeps the file's bytes.
Item CheckDownloadFile(const CliOptions& options, const QByteArray& path) {
    const QByteArray fileName = path.mid(path.lastIndexOf('/') + 1);
    Item item{path, fileName, QString()};
    QByteArray checked = AbsolutePath(path);
    checked = checked.mid(checked.lastIndexOf('/') + 1);
    if (options.hasStoreAs) {
        QString ext;
        StoreNameExtension(QString::fromLatin1(fileName), ext);
        item.storeName =
            AmendStoreName(QString::fromLatin1(QFile::encodeName(options.storeAs)), ext).toLatin1();
        checked = item.storeName;
    }
    const NameProblem problem = CheckStoreNameBytes(checked);
    if (problem != NameProblem::None) {
        item.refusal = NameProblemText(problem, QFile::decodeName(item.storeName)) +
                       QStringLiteral("\n(--as NAME stores the file under another name)");
    } else if (!options.force && ChooseProfileBytes(path, QLocale::system()).NeedsConfirmation()) {
        item.refusal = NotAProfileText(QFile::decodeName(item.storeName)) +
                       QStringLiteral("\n(--force sends it all the same)");
    }
    return item;
}

Item CheckDeleteName(const QByteArray& name) {
    return Item{QByteArray(), name, DeleteNameRefusal(QString::fromLatin1(name))};
}

int RunJobs(const CliOptions& options, Interruption& interruption, bool download) {
    PrinterCatalogue catalogue;
    if (!LoadCatalogue(options, catalogue, options.printers.isEmpty(), &interruption))
        return kExitFailed;
    const std::vector<Target> targets = ChooseTargets(options, catalogue);
    Reporter reporter(options.json, options.quiet);
    std::vector<Item> items;
    for (const QByteArray& operand : options.operands) {
        Item item = download ? CheckDownloadFile(options, operand) : CheckDeleteName(operand);
        if (!item.refusal.isEmpty())
            reporter.Message(QString(), operand, item.refusal);
        items.push_back(item);
    }
    ServePrinters(options, targets, items, download, interruption, reporter);
    return reporter.Failed() || interruption.Triggered() ? kExitFailed : kExitOk;
}

// The printer's query link for a target, or why it has none (a refused target, a queue not
// on socket://). The spooler is made on the calling thread, for this one question.
std::optional<PrinterQuery> QueryOf(const CliOptions& options, const Target& target,
                                    std::optional<Location>& location, QString& why) {
    location = ChooseLocation(options, target, why);
    if (!location)
        return std::nullopt;
    CupsSpooler spooler(ClientOf(options));
    spooler.SetLimits(LimitsOf(options, nullptr));
    std::string whyNot;
    const std::optional<QueryEndpoint> endpoint =
        EndpointOfQueue(spooler, target.queue.toStdString(), &whyNot);
    if (!endpoint) {
        why = QString::fromLatin1(QueryOutcomeKeyword(QueryOutcome::kNotQueryable)) +
              QStringLiteral(": ") + QString::fromStdString(whyNot);
        return std::nullopt;
    }
    return PrinterQuery(*endpoint);
}

void ListPrinter(const CliOptions& options, const Target& target, Reporter& reporter) {
    std::optional<Location> location;
    QString why;
    const std::optional<PrinterQuery> query = QueryOf(options, target, location, why);
    if (query) {
        const QueryResult result = query->List(*location);
        if (!result.Answered()) {
            why = QString::fromLatin1(QueryOutcomeKeyword(result.outcome)) + QStringLiteral(": ") +
                  QString::fromStdString(result.reason);
        } else {
            const QString where = NameOf(*location);
            QStringList lines;
            for (const StoredFile& file : result.answer.files) {
                const QByteArray name = QByteArray::fromStdString(file.name);
                if (options.json) {
                    lines << QString::fromStdString("{\"queue\":" + JsonString(target.queue) +
                                                    ",\"location\":" + JsonString(where) +
                                                    ",\"name\":" + JsonName(name) +
                                                    ",\"size\":" + std::to_string(file.size) + "}");
                } else {
                    lines << EscapedField(target.queue) + QLatin1Char('\t') + where +
                                 QLatin1Char('\t') + EscapedField(name) + QLatin1Char('\t') +
                                 QString::number(file.size);
                }
            }
            reporter.Lines(lines);
            return;
        }
    }
    reporter.Message(target.queue, QByteArray(),
                     QStringLiteral("cannot list what the printer holds (%1)").arg(why));
    reporter.Lines({}, true);
}

// A local file that check compares with what the printers hold.
struct LocalFile {
    QByteArray path;
    QByteArray storeName;  // the name it is stored under: the file's own name
    std::int64_t size = 0;
    std::string bytes;  // read only when the printer can be asked for every byte
};

void CheckPrinter(const CliOptions& options, const Target& target,
                  const std::vector<LocalFile>& files, Reporter& reporter) {
    std::optional<Location> location;
    QString why;
    const std::optional<PrinterQuery> query = QueryOf(options, target, location, why);
    QStringList lines;
    bool failed = false;
    // A printer that could not be asked about one file is not asked about the next: each
    // question would wait out the same limits.
    std::string unreachable = query ? std::string() : why.toStdString();
    for (const LocalFile& file : files) {
        Verification v;
        if (!unreachable.empty()) {
            v.reason = unreachable;
        } else {
            const std::string name = file.storeName.toStdString();
            const std::int64_t size = file.size;
            const QueryResult result = size <= PrintJobChannel::kMaxReadBack
                                           ? query->Bytes(*location, name, size)
                                           : query->Size(*location, name);
            v = size <= PrintJobChannel::kMaxReadBack ? VerifyBytes(result, file.bytes)
                                                      : VerifySize(result, size);
            if (!result.Answered())
                unreachable = v.reason;
            if (size > PrintJobChannel::kMaxReadBack && v.verdict == StoredVerdict::kIdentical)
                v = Verification{StoredVerdict::kUnverifiable,
                                 "too-large: the file is over the read-back limit", v.printerSize};
        }
        failed = failed || v.verdict != StoredVerdict::kIdentical;
        const QString verdict = QString::fromLatin1(StoredVerdictKeyword(v.verdict));
        const QString where = location ? NameOf(*location) : QString();
        if (options.json) {
            lines << QString::fromStdString(
                "{\"queue\":" + JsonString(target.queue) + ",\"file\":" + JsonName(file.path) +
                ",\"stored_name\":" + JsonName(file.storeName) +
                ",\"location\":" + (where.isEmpty() ? "null" : JsonString(where)) +
                ",\"outcome\":" + JsonString(verdict) + ",\"printer_size\":" +
                (v.printerSize < 0 ? std::string("null") : std::to_string(v.printerSize)) +
                (v.reason.empty() ? std::string()
                                  : ",\"reason\":" + JsonString(QString::fromStdString(v.reason))) +
                "}");
        } else {
            lines << QStringList{EscapedField(target.queue), EscapedField(file.path),
                                 EscapedField(file.storeName),
                                 where.isEmpty() ? QStringLiteral("-") : where, verdict}
                         .join(QLatin1Char('\t'));
        }
        if (v.verdict == StoredVerdict::kUnverifiable)
            reporter.Message(
                target.queue, file.storeName,
                QStringLiteral("cannot be checked (%1)").arg(QString::fromStdString(v.reason)));
    }
    reporter.Lines(lines, failed);
}

}  // namespace

std::string JsonString(const QString& text) {
    return JsonQuoted(text.toUtf8().toStdString());
}

int RunPrinters(const CliOptions& options) {
    PrinterCatalogue catalogue;
    if (!LoadCatalogue(options, catalogue, true))
        return kExitFailed;
    for (const CatalogueEntry& entry : catalogue.entries) {
        const QStringList names = LocationNames(GetPrinterLocations({entry}, entry.printerName));
        if (options.json) {
            std::string list;
            for (const QString& name : names) {
                if (!list.empty())
                    list += ',';
                list += JsonString(name);
            }
            PrintLine(stdout, QString::fromStdString("{\"queue\":" + JsonString(entry.printerName) +
                                                     ",\"locations\":[" + list + "]}"));
        } else {
            PrintLine(stdout, EscapedField(entry.printerName) + QLatin1Char('\t') +
                                  names.join(QLatin1Char(',')));
        }
    }
    return kExitOk;
}

int RunInfo(const CliOptions& options) {
    const auto [language, country] = UserLanguage();
    bool allValid = true;
    for (const QByteArray& file : options.operands) {
        const IccProfileFacts facts = InspectIccProfile(file.toStdString(), language, country);
        allValid = allValid && facts.IsValid();
        std::vector<std::string> lines = IccFactLines(facts);
        // Why a file is no valid profile goes to standard error; its facts stay results.
        if (!facts.IsValid() && !lines.empty()) {
            if (!options.quiet) {
                PrintLine(stderr, EscapedField(file) + QStringLiteral(": ") +
                                      QString::fromStdString(lines.front()));
            }
            lines.erase(lines.begin());
        }
        if (options.json) {
            PrintLine(stdout, QString::fromStdString(
                                  IccFactsJson(facts, QFile::decodeName(file).toStdString())));
        } else {
            PrintLine(stdout, EscapedField(file) + QLatin1Char(':'));
            for (const std::string& line : lines)
                PrintLine(stdout, QStringLiteral("  ") + QString::fromStdString(line));
        }
    }
    return allValid ? kExitOk : kExitFailed;
}

int RunDownload(const CliOptions& options, Interruption& interruption) {
    return RunJobs(options, interruption, true);
}

int RunDelete(const CliOptions& options, Interruption& interruption) {
    return RunJobs(options, interruption, false);
}

int RunList(const CliOptions& options) {
    PrinterCatalogue catalogue;
    if (!LoadCatalogue(options, catalogue, options.printers.isEmpty()))
        return kExitFailed;
    const std::vector<Target> targets = ChooseTargets(options, catalogue);
    Reporter reporter(options.json, options.quiet);
    ForEachPrinter(options, targets,
                   [&](const Target& target) { ListPrinter(options, target, reporter); });
    return reporter.Failed() ? kExitFailed : kExitOk;
}

int RunCheck(const CliOptions& options) {
    std::vector<LocalFile> files;
    for (const QByteArray& path : options.operands) {
        RegularFile file;
        LocalFile local{path, path.mid(path.lastIndexOf('/') + 1), 0, {}};
        if (!file.Open(path.toStdString())) {
            PrintLine(stderr, EscapedField(path) + QStringLiteral(": ") +
                                  FileErrorText(file.error(), QFile::decodeName(path)));
            return kExitFailed;
        }
        // A file over the read-back limit is compared by its size alone.
        local.size = static_cast<std::int64_t>(file.size());
        if (local.size <= PrintJobChannel::kMaxReadBack)
            local.bytes.resize(static_cast<std::size_t>(local.size));
        std::size_t done = 0;
        while (done < local.bytes.size()) {
            const ssize_t n = file.Read(local.bytes.data() + done, local.bytes.size() - done);
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        if (done != local.bytes.size()) {
            PrintLine(stderr, EscapedField(path) + QStringLiteral(": ") +
                                  FileErrorText(file.error() ? file.error() : EIO,
                                                QFile::decodeName(path)));
            return kExitFailed;
        }
        files.push_back(std::move(local));
    }
    PrinterCatalogue catalogue;
    if (!LoadCatalogue(options, catalogue, options.printers.isEmpty()))
        return kExitFailed;
    const std::vector<Target> targets = ChooseTargets(options, catalogue);
    Reporter reporter(options.json, options.quiet);
    ForEachPrinter(options, targets,
                   [&](const Target& target) { CheckPrinter(options, target, files, reporter); });
    return reporter.Failed() ? kExitFailed : kExitOk;
}

}  // namespace orv::cli
