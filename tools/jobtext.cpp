// Writes the bytes of one of the program's jobs to standard output, for sending by hand
// (lp -o raw) to a printer or the printer emulator:
//   orvanta-jobtext transfer disk|flash|memory NAME FILE
//   orvanta-jobtext registration disk|flash|memory NAME
//   orvanta-jobtext delete disk|flash|memory NAME
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "core/JobText.h"

using namespace orv;

namespace {

int Usage() {
    std::fputs(
        "usage: orvanta-jobtext transfer LOCATION NAME FILE\n"
        "       orvanta-jobtext registration LOCATION NAME\n"
        "       orvanta-jobtext delete LOCATION NAME\n"
        "LOCATION: disk, flash or memory\n",
        stderr);
    return 2;
}

void Put(std::string_view bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}

}  // namespace

int main(int argc, char** argv) {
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
