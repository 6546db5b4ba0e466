// bench_settings: the time to read the printer descriptions of a long settings file, as the
// profile page does each time it is shown (PrinterNum, then PrinterN and the LOCATION of each).
//   bench_settings [--descriptions N] [--runs R]
// Goal: 10,000 descriptions in well under a second (0.25 s). Exit status 3 when missed.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/PrinterCatalogue.h"
#include "platform/ModulePath.h"

int main(int argc, char** argv) {
    int count = 10000;
    int runs = 5;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--descriptions") == 0) {
            count = std::atoi(argv[i + 1]);
        } else if (std::strcmp(argv[i], "--runs") == 0) {
            runs = std::atoi(argv[i + 1]);
        }
    }
    char folder[] = "/tmp/orv-bench-settings-XXXXXX";
    if (!mkdtemp(folder)) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string dir = folder;
    {
        std::ofstream ini(dir + "/orvanta.ini");
        ini << "[Printer]\nPrinterNum=" << count << "\n";
        for (int i = 1; i <= count; ++i) {
            ini << "Printer" << i << "=Alpha " << i << ",PS,(n/a)Fax\n";
        }
        ini << "[LOCATION]\n";
        for (int i = 1; i <= count; ++i) {
            ini << "Printer" << i << "=D,F\n";
        }
    }
    orv::SetModulePathForTesting(dir + "/orvanta");

    std::vector<double> seconds;
    std::size_t read = 0;
    for (int r = 0; r < runs; ++r) {
        std::vector<orv::PrinterDescription> descriptions;
        const auto start = std::chrono::steady_clock::now();
        orv::ReadPrinterDescriptions(descriptions);
        seconds.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        read = descriptions.size();
    }
    std::sort(seconds.begin(), seconds.end());
    const double median = seconds[seconds.size() / 2];
    std::printf("%zu descriptions with their locations: median %.4f s over %d runs (best %.4f s)\n",
                read, median, runs, seconds.front());
    unlink((dir + "/orvanta.ini").c_str());
    rmdir(dir.c_str());
    const bool met = read == static_cast<std::size_t>(count) && (count < 10000 || median < 0.25);
    std::printf("goal (10,000 in under 0.25 s): %s\n", met ? "met" : "MISSED");
    return met ? 0 : 3;
}
