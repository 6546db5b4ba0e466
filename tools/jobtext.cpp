// Writes the bytes of one of the program's jobs to standard output, for sending by hand
// (lp -o raw) to a printer or the printer emulator:
//   orvanta-jobtext transfer disk|flash|memory NAME FILE
//   orvanta-jobtext registration disk|flash|memory NAME
//   orvanta-jobtext delete disk|flash|memory NAME
// and, for the scripted tests, the words the program tells for an outcome (from its one table):
//   orvanta-jobtext text downloaded|delete-sent|offline|job-failed|spooler-failed|not-stored|
//                        differs|not-deleted [SUBJECT [SIZE]]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "core/JobText.h"
#include "core/Outcome.h"

using namespace orv;

namespace {

int Usage() {
    std::fputs(
        "usage: orvanta-jobtext transfer LOCATION NAME FILE\n"
        "       orvanta-jobtext registration LOCATION NAME\n"
        "       orvanta-jobtext delete LOCATION NAME\n"
        "       orvanta-jobtext text OUTCOME [SUBJECT]\n"
        "LOCATION: disk, flash or memory\n",
        stderr);
    return 2;
}

void Put(std::string_view bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}

// The Spanish words of an outcome, as the window shows them and the command line passes on.
int Text(const std::string& word, const char* subject, long long size) {
    static const struct {
        const char* word;
        Outcome outcome;
    } kWords[] = {{"downloaded", Outcome::Downloaded},
                  {"delete-sent", Outcome::DeleteSent},
                  {"offline", Outcome::Offline},
                  {"job-failed", Outcome::JobFailed},
                  {"spooler-failed", Outcome::SpoolerFailed},
                  {"not-stored", Outcome::NotStored},
                  {"differs", Outcome::Differs},
                  {"not-deleted", Outcome::NotDeleted}};
    for (const auto& w : kWords) {
        if (word == w.word) {
            Put(NewsText({w.outcome, QString::fromUtf8(subject), 0, size}).toStdString());
            return 0;
        }
    }
    return Usage();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "text") == 0) {
        return Text(argv[2], argc >= 4 ? argv[3] : "", argc >= 5 ? std::atoll(argv[4]) : -1);
    }
    if (argc < 4) {
        return Usage();
    }
    const std::string kind = argv[1];
    const std::string where = argv[2];
    const std::string name = argv[3];
    const std::optional<Location> found = LocationFromName(where);
    if (!found) {
        return Usage();
    }
    const Location location = *found;
    if (kind == "transfer" && argc == 5) {
        std::FILE* file = std::fopen(argv[4], "rb");
        if (!file) {
            std::perror(argv[4]);
            return 1;
        }
        Put(TransferHeader());
        Put(TransferCallLine(location, name));
        unsigned char chunk[1024];
        char hex[2 * sizeof chunk];
        for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) {
            EncodeHex(chunk, n, hex);
            Put(std::string_view(hex, 2 * n));
        }
        std::fclose(file);
        Put(TransferTrailer());
    } else if (kind == "registration" && argc == 4) {
        Put(RegistrationHeader());
        Put(RegistrationText(location, name));
    } else if (kind == "delete" && argc == 4) {
        Put(DeleteText(location, name));
    } else {
        return Usage();
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
