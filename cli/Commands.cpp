#include "cli/Commands.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "cli/TerminalJobUser.h"
#include "core/DownloadRequest.h"
#include "core/IccProfile.h"
#include "core/LocationRules.h"
#include "core/PrintJobChannel.h"
#include "core/PrinterCatalogue.h"
#include "core/StoreName.h"
#include "platform/CupsSpooler.h"
#include "platform/JsonText.h"

namespace orv::cli {
namespace {

const char kNoDriverFound[] = "No se ha podido encontrar el driver de la impresora.";
const char kTypeName[] = "Sírvase especificar un nombre de archivo a eliminar.";
const char kNotAProfile[] = "El archivo %1 no es un perfil ICC válido.";

// The pause between two looks at a job when the spooler sends no news of it.
constexpr int kPollIntervalMs = 150;

void PrintLine(std::FILE* stream, const QString& line) {
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
    std::fflush(stream);
}

QString LocationName(int location) {
    switch (location) {
        case kChoiceDisk:
            return QStringLiteral("disk");
        case kChoiceFlash:
            return QStringLiteral("flash");
        default:
            return QStringLiteral("memory");
    }
}

bool Allows(const Locations& allowed, int location) {
    return location == kChoiceDisk     ? allowed.disk
           : location == kChoiceFlash  ? allowed.flash
           : location == kChoiceMemory ? allowed.memory
                                       : false;
}

QStringList LocationNames(const Locations& allowed) {
    QStringList names;
    for (int location : {kChoiceDisk, kChoiceFlash, kChoiceMemory}) {
        if (Allows(allowed, location))
            names << LocationName(location);
    }
    return names;
}

bool LoadCatalogue(PrinterCatalogue& catalogue, bool reportNone) {
    CupsSpooler spooler;
    catalogue = LoadPrinterCatalogue(spooler);
    if (catalogue.result == PrinterCatalogue::kEnumerationFailed) {
        PrintLine(stderr, EnumerationFailedText(catalogue.bytesNeeded));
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
struct Item {
    QString file;       // the path as given (download); empty for a delete
    QString storeName;  // the name on the printer
    QString refusal;    // not empty: nothing is sent, for this reason
};

struct Outcome {
    QString queue;
    QString file;
    QString storeName;
    QString location;
    QString outcome;
    QString message;
    double seconds = 0;
};

// Results and messages from every printer's thread, a line at a time.
class Reporter {
public:
    explicit Reporter(bool json) : json_(json) {}

    void Message(const QString& queue, const QString& name, const QString& text) {
        std::lock_guard<std::mutex> lock(mutex_);
        // A message of several lines keeps the prefix on each.
        for (const QString& line : text.split(QLatin1Char('\n'))) {
            PrintLine(stderr, name.isEmpty() ? QStringLiteral("%1: %2").arg(queue, line)
                                             : QStringLiteral("%1: %2: %3").arg(queue, name, line));
        }
    }

    void Result(const Outcome& o) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (o.outcome != QLatin1String("downloaded") && o.outcome != QLatin1String("sent"))
            failed_ = true;
        if (json_) {
            const std::string line =
                "{\"queue\":" + JsonString(o.queue) +
                ",\"file\":" + (o.file.isEmpty() ? std::string("null") : JsonString(o.file)) +
                ",\"stored_name\":" + JsonString(o.storeName) +
                ",\"location\":" + (o.location.isEmpty() ? "null" : JsonString(o.location)) +
                ",\"outcome\":" + JsonString(o.outcome) +
                ",\"seconds\":" + QString::number(o.seconds, 'f', 3).toStdString() +
                ",\"message\":" + JsonString(o.message) + "}";
            PrintLine(stdout, QString::fromStdString(line));
        } else {
            PrintLine(stdout, QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6")
                                  .arg(o.queue, o.file.isEmpty() ? o.storeName : o.file,
                                       o.storeName, o.location.isEmpty() ? "-" : o.location,
                                       o.outcome, QString::number(o.seconds, 'f', 3)));
        }
    }

    bool Failed() const { return failed_; }

private:
    std::mutex mutex_;
    bool json_;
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
int ChooseLocation(const CliOptions& options, const Target& target, QString& refusal) {
    if (!target.supported) {
        refusal = QStringLiteral(
            "not a supported printer: no queue of that name whose driver the "
            "settings file lists (see orvanta-cli printers)");
        return 0;
    }
    int location = FallbackLocation(kChoiceDisk, target.allowed);
    if (!options.location.isEmpty()) {
        location = options.location == QLatin1String("disk")    ? kChoiceDisk
                   : options.location == QLatin1String("flash") ? kChoiceFlash
                                                                : kChoiceMemory;
    }
    if (!Allows(target.allowed, location)) {
        refusal = options.location.isEmpty()
                      ? QStringLiteral("the settings file allows no location on this printer")
                      : QStringLiteral("the settings file does not allow %1 on this printer")
                            .arg(options.location);
        return 0;
    }
    return location;
}

// Serves every printer, up to options.jobs at once; `send` runs one item on one printer.
using SendFn = std::function<void(PrintJobChannel&, const Target&, int location, const Item&)>;

void ServePrinters(const CliOptions& options, const std::vector<Target>& targets,
                   const std::vector<Item>& items, bool download, Interruption& interruption,
                   Reporter& reporter) {
    std::atomic<std::size_t> next{0};
    auto serve = [&](const Target& target) {
        QString refusal;
        const int location = ChooseLocation(options, target, refusal);
        // The printer's own connection to the server, made on the thread that uses it.
        CupsSpooler spooler;
        spooler.SetJobNotifications(true);
        for (const Item& item : items) {
            const QString shownName = download ? item.storeName : QString();
            Outcome o{target.queue,
                      item.file,
                      item.storeName,
                      location ? LocationName(location) : QString(),
                      QString(),
                      QString(),
                      0};
            if (!refusal.isEmpty() || !item.refusal.isEmpty()) {
                o.outcome = QStringLiteral("refused");
                o.message = refusal.isEmpty() ? item.refusal : refusal;
                if (!refusal.isEmpty())
                    reporter.Message(target.queue, shownName, refusal);
                reporter.Result(o);
                continue;
            }
            if (interruption.Triggered()) {
                o.outcome = QStringLiteral("interrupted");
                o.message = QStringLiteral("interrupted before it was sent");
                reporter.Message(target.queue, shownName, o.message);
                reporter.Result(o);
                continue;
            }
            TerminalJobUser user([&](const QString& text,
                                     unsigned) { reporter.Message(target.queue, shownName, text); },
                                 options.timeoutSeconds, interruption);
            PrintJobChannel channel(user, &spooler);
            channel.SetPollInterval(kPollIntervalMs);
            const auto start = std::chrono::steady_clock::now();
            if (download) {
                channel.SendDownloadJob(MakeDownloadRequest(
                    target.queue, location, item.storeName.toStdString(), item.file));
            } else {
                channel.SendDeleteJob(MakeDeleteRequest(target.queue, location, item.storeName));
            }
            o.seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            o.message = user.LastMessage();
            if (user.Succeeded()) {
                o.outcome = download ? QStringLiteral("downloaded") : QStringLiteral("sent");
            } else if (user.TimedOut()) {
                o.outcome = QStringLiteral("timed-out");
                o.message = QStringLiteral(
                                "the printer stayed off line or paused for %1 s; its "
                                "job was cancelled")
                                .arg(options.timeoutSeconds);
                reporter.Message(target.queue, shownName, o.message);
            } else if (user.Interrupted()) {
                o.outcome = QStringLiteral("interrupted");
                o.message = QStringLiteral("interrupted; the job was cancelled");
                reporter.Message(target.queue, shownName, o.message);
            } else {
                o.outcome = QStringLiteral("failed");
            }
            reporter.Result(o);
        }
    };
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

std::pair<std::string, std::string> UserLanguage() {
    const QStringList locale = QLocale::system().name().split(QLatin1Char('_'));
    return {locale.value(0).toStdString(), locale.value(1).toStdString()};
}

// The name a file is stored under, or why it cannot be sent; the rules of the profile page
// and its store-as prompt.
Item CheckDownloadFile(const CliOptions& options, const QString& path) {
    Item item{path, QFileInfo(path).fileName(), QString()};
    if (options.hasStoreAs) {
        QString ext;
        StoreNameExtension(item.storeName, ext);
        item.storeName = AmendStoreName(options.storeAs, ext);
        if (HasForbiddenNameCharacter(item.storeName)) {
            item.refusal = QString::fromUtf8(kForbiddenCharactersMessage);
        } else if (!PassesStoreNameRule(item.storeName) || item.storeName.isEmpty()) {
            item.refusal = StoreNameFormatMessage(item.storeName);
        }
    } else if (HasForbiddenNameCharacter(item.storeName)) {
        item.refusal = QString::fromUtf8(kForbiddenCharactersMessage);
    } else if (!PassesStoreNameRule(QFileInfo(path).absoluteFilePath())) {
        item.refusal = StoreNameFormatMessage(item.storeName);
    }
    if (!item.refusal.isEmpty()) {
        item.refusal += QStringLiteral("\n(--as NAME stores the file under another name)");
        return item;
    }
    if (!options.force) {
        const auto [language, country] = UserLanguage();
        const IccProfileFacts facts =
            InspectIccProfile(QFile::encodeName(path).toStdString(), language, country);
        if (facts.IsKnownInvalid()) {
            item.refusal = QString::fromUtf8(kNotAProfile).arg(item.storeName) +
                           QStringLiteral("\n(--force sends it all the same)");
        }
    }
    return item;
}

Item CheckDeleteName(const QString& name) {
    Item item{QString(), name, QString()};
    if (name.isEmpty()) {
        item.refusal = QString::fromUtf8(kTypeName);
    } else if (HasForbiddenNameCharacter(name)) {
        item.refusal = QString::fromUtf8(kForbiddenCharactersMessage);
    }
    return item;
}

int RunJobs(const CliOptions& options, Interruption& interruption, bool download) {
    PrinterCatalogue catalogue;
    if (!LoadCatalogue(catalogue, options.printers.isEmpty()))
        return kExitFailed;
    const std::vector<Target> targets = ChooseTargets(options, catalogue);
    Reporter reporter(options.json);
    std::vector<Item> items;
    for (const QString& operand : options.operands) {
        Item item = download ? CheckDownloadFile(options, operand) : CheckDeleteName(operand);
        if (!item.refusal.isEmpty())
            reporter.Message(operand, QString(), item.refusal);
        items.push_back(item);
    }
    ServePrinters(options, targets, items, download, interruption, reporter);
    return reporter.Failed() || interruption.Triggered() ? kExitFailed : kExitOk;
}

}  // namespace

std::string JsonString(const QString& text) {
    return JsonQuoted(text.toUtf8().toStdString());
}

int RunPrinters(const CliOptions& options) {
    PrinterCatalogue catalogue;
    if (!LoadCatalogue(catalogue, true))
        return kExitFailed;
    for (const CatalogueEntry& entry : catalogue.entries) {
        const QStringList names = LocationNames(GetPrinterLocations({entry}, entry.printerName));
        if (options.json) {
            std::string list;
            for (const QString& name : names)
                list += (list.empty() ? "" : ",") + JsonString(name);
            PrintLine(stdout, QString::fromStdString("{\"queue\":" + JsonString(entry.printerName) +
                                                     ",\"locations\":[" + list + "]}"));
        } else {
            PrintLine(stdout, entry.printerName + QLatin1Char('\t') + names.join(QLatin1Char(',')));
        }
    }
    return kExitOk;
}

int RunInfo(const CliOptions& options) {
    const auto [language, country] = UserLanguage();
    bool allValid = true;
    for (const QString& file : options.operands) {
        const IccProfileFacts facts =
            InspectIccProfile(QFile::encodeName(file).toStdString(), language, country);
        allValid = allValid && facts.IsValid();
        if (options.json) {
            PrintLine(stdout, QString::fromStdString(IccFactsJson(facts, file.toStdString())));
        } else {
            PrintLine(stdout, file + QLatin1Char(':'));
            for (const std::string& line : IccFactLines(facts))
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

}  // namespace orv::cli
