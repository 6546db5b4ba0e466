/*
 * Checks InspectIccProfile and InspectIccBytes against profiles installed under
 * /usr/share/color/icc, damaged copies of sRGB.icc, files that must not be read, and profiles
 * built with LittleCMS, then the Spanish text lines and JSON made from the resulting facts. Each
 * status falls into one of three kinds: valid, known invalid (the bytes were read and refused), or
 * neither (the file could not be read or was not examined). Tests that write files do so in a
 * QTemporaryDir owned by the test, so every case works on its own copy. sRGB.icc is the base for
 * most damaged and oversized cases, so its absence makes them fail too.
 */
#include "core/IccProfile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <lcms2.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace orv {
namespace {

const std::string kIccDir = "/usr/share/color/icc/";

// Reads the whole file as bytes; a file that cannot be opened yields an empty string.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const std::string& path, const std::string& bytes) {
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // it is inspected.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Inspects bytes already in memory, with Spanish as the default user language.
IccProfileFacts Inspect(const std::string& bytes, const char* language = "es",
                        const char* country = "ES") {
    return InspectIccBytes(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                           language, country);
}

// --- real profiles ---------------------------------------------------------------------------
// The expected facts were read from each file's header and `desc` tag with a separate
// script once; Debian ships these files (icc-profiles-free, Ghostscript).
struct RealProfile {
    // Expected facts for one installed profile; these files are intact, so one size serves as both
    // the declared and the actual size.
    const char* file;
    const char* description;
    const char* deviceClass;
    const char* colourSpace;
    const char* connectionSpace;
    const char* version;
    std::uint32_t size;
};

void PrintTo(const RealProfile& p, std::ostream* os) {
    *os << p.file;
}

const RealProfile kRealProfiles[] = {
    // display RGB, version 2 `desc`
    {"sRGB.icc", "sRGB", "mntr", "RGB", "XYZ", "2.3", 6922},
    {"compatibleWithAdobeRGB1998.icc", "Compatible with Adobe RGB (1998)", "mntr", "RGB", "XYZ",
     "2.2", 580},
    {"Gray.icc", "Gray", "mntr", "GRAY", "XYZ", "2.3", 420},
    // upper-case extension, XYZ data
    {"LCMSXYZI.ICM", "little cms Relative XYZ identity profile", "mntr", "XYZ", "XYZ", "2.1",
     154324},
    // abstract and colour-space profiles
    {"CineLogCurve.icc", "CineLogCurve", "abst", "Lab", "Lab", "2.3", 2124},
    {"ITULab.icc", "ITULab", "spac", "Lab", "Lab", "2.3", 431756},
    {"ghostscript/lab.icc", "Lab2Lab", "spac", "Lab", "Lab", "2.1", 1972},
    // output CMYK: version 2, and version 4 with a multilingual `desc`
    {"ghostscript/default_cmyk.icc", "Artifex CMYK SWOP Profile", "prtr", "CMYK", "Lab", "2.1",
     187484},
    {"ghostscript/ps_cmyk.icc", "Artifex PS CMYK Profile", "prtr", "CMYK", "XYZ", "4.2", 5340},
    // blanks at the end of the stored text are dropped
    {"ghostscript/rommrgb.icc", "Artifex Software ROMMRGB ICC", "mntr", "RGB", "XYZ", "2.1", 564},
};

class RealProfileTest : public ::testing::TestWithParam<RealProfile> {};

TEST_P(RealProfileTest, FactsMatchTheProfile) {
    const RealProfile& p = GetParam();
    const IccProfileFacts facts = InspectIccProfile(kIccDir + p.file, "es", "ES");
    // When the status is not valid, the first fact line, which holds the reason, is printed with
    // the failure.
    ASSERT_EQ(facts.status, IccProfileFacts::kValid) << IccFactLines(facts).front();
    EXPECT_TRUE(facts.IsValid());
    EXPECT_FALSE(facts.IsKnownInvalid());
    EXPECT_EQ(facts.description, p.description);
    EXPECT_EQ(facts.deviceClass, p.deviceClass);
    EXPECT_EQ(facts.colourSpace, p.colourSpace);
    EXPECT_EQ(facts.connectionSpace, p.connectionSpace);
    EXPECT_EQ(facts.version, p.version);
    EXPECT_EQ(facts.declaredSize, p.size);
    EXPECT_EQ(facts.fileSize, p.size);
}

INSTANTIATE_TEST_SUITE_P(Debian, RealProfileTest, ::testing::ValuesIn(kRealProfiles),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, so
                             // "ghostscript/lab.icc" becomes "ghostscript_lab_icc"; the cast to
                             // unsigned char keeps `isalnum` defined for bytes above 127.
                             std::string name = info.param.file;
                             for (char& c : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             }
                             return name;
                         });

// --- damaged files ---------------------------------------------------------------------------

void PutBigEndian32(std::string& bytes, std::size_t at, std::uint32_t value) {
    // Most significant byte first, as ICC stores numbers: 0x7FFFFFFF becomes 7F FF FF FF at `at`.
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>(value >> (24 - 8 * i));
}

struct DamagedCase {
    const char* name;
    // The bytes are made when the test runs, not when the table is built.
    std::function<std::string()> make;
    IccProfileFacts::Status expected;
};

void PrintTo(const DamagedCase& c, std::ostream* os) {
    *os << c.name;
}

std::string SRgb() {
    return ReadAll(kIccDir + "sRGB.icc");
}

// Offset 0 holds the declared size, 36 the ICC signature and 128 the tag count. 100 bytes fall
// short of the 128-byte header, 3000 bytes or 6922+100 differ from the declared 6922, and a wrong
// signature, a PNG, plain text or a count of 0xFFFFFFFF tags are refused.
const DamagedCase kDamagedCases[] = {
    {"ZeroLength", [] { return std::string(); }, IccProfileFacts::kEmpty},
    {"ShorterThanHeader", [] { return SRgb().substr(0, 100); },
     IccProfileFacts::kShorterThanHeader},
    {"Truncated", [] { return SRgb().substr(0, 3000); }, IccProfileFacts::kSizeMismatch},
    {"PaddedAtTheEnd", [] { return SRgb() + std::string(100, '\0'); },
     IccProfileFacts::kSizeMismatch},
    {"HeaderDeclaresMore",
     [] {
         std::string b = SRgb();
         PutBigEndian32(b, 0, 0x7FFFFFFF);
         return b;
     },
     IccProfileFacts::kSizeMismatch},
    {"HeaderDeclaresLess",
     [] {
         std::string b = SRgb();
         PutBigEndian32(b, 0, 128);
         return b;
     },
     IccProfileFacts::kSizeMismatch},
    {"PngRenamed", [] { return ReadAll(ORVANTA_SOURCE_DIR "/resources/images/orvanta-64.png"); },
     IccProfileFacts::kRefused},
    {"PlainText", [] { return std::string(300, 'x'); }, IccProfileFacts::kRefused},
    {"WrongMagic",
     [] {
         std::string b = SRgb();
         b.replace(36, 4, "acsq");
         return b;
     },
     IccProfileFacts::kRefused},
    {"HostileTagCount",
     [] {
         std::string b = SRgb();
         PutBigEndian32(b, 128, 0xFFFFFFFF);
         return b;
     },
     IccProfileFacts::kRefused},
};

class DamagedProfileTest : public ::testing::TestWithParam<DamagedCase> {
protected:
    QTemporaryDir dir_;
};

// Read from a file, as the page reads it, under the name a user would give it.
TEST_P(DamagedProfileTest, IsNotAValidProfile) {
    // Written under an .icc name, so refusal rests on the contents and not on the extension.
    const std::string path = dir_.filePath("damaged.icc").toStdString();
    const std::string bytes = GetParam().make();
    WriteAll(path, bytes);
    const IccProfileFacts facts = InspectIccProfile(path, "es", "ES");
    EXPECT_EQ(facts.status, GetParam().expected);
    EXPECT_FALSE(facts.IsValid());
    EXPECT_TRUE(facts.IsKnownInvalid());
    // Even a refused file reports its real size, gives no description, and sums up as a single
    // line opening with the reason prefix.
    EXPECT_EQ(facts.fileSize, bytes.size());
    EXPECT_TRUE(facts.description.empty());
    const auto lines = IccSummaryLines(facts);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("No es un perfil ICC válido: ")) << lines[0];
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedProfileTest, ::testing::ValuesIn(kDamagedCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- what is never read ----------------------------------------------------------------------

class IccFileKindTest : public ::testing::Test {
protected:
    std::string Path(const char* name) { return dir_.filePath(name).toStdString(); }
    QTemporaryDir dir_;
};

TEST_F(IccFileKindTest, FifoIsRefusedWithoutWaitingForAWriter) {
    // Opening a FIFO for reading blocks until a writer appears, so a reader that opens it before
    // checking its kind would hang here.
    const std::string fifo = Path("pipe.icc");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Run on another thread so a hang shows as a timeout instead of a stuck test.
    auto inspected =
        std::async(std::launch::async, [&] { return InspectIccProfile(fifo, "es", "ES"); });
    if (inspected.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // Unblock the reader so the test can end, then fail.
        int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        ADD_FAILURE() << "the reader waited for a writer";
        inspected.wait();
        if (fd >= 0)
            ::close(fd);
        return;
    }
    const IccProfileFacts facts = inspected.get();
    EXPECT_EQ(facts.status, IccProfileFacts::kNotRegularFile);
    EXPECT_FALSE(facts.IsValid());
    EXPECT_FALSE(facts.IsKnownInvalid());
}

TEST_F(IccFileKindTest, DevicesFoldersAndMissingFilesAreNotRead) {
    // /dev/zero never ends and /dev/null is empty; both are refused by kind before any read, as is
    // a folder.
    EXPECT_EQ(InspectIccProfile("/dev/zero", "es", "ES").status, IccProfileFacts::kNotRegularFile);
    EXPECT_EQ(InspectIccProfile("/dev/null", "es", "ES").status, IccProfileFacts::kNotRegularFile);
    EXPECT_EQ(InspectIccProfile(dir_.path().toStdString(), "es", "ES").status,
              IccProfileFacts::kNotRegularFile);
    // A missing file is "cannot read" with errno ENOENT, not a known-invalid profile.
    const IccProfileFacts missing = InspectIccProfile(Path("missing.icc"), "es", "ES");
    EXPECT_EQ(missing.status, IccProfileFacts::kCannotRead);
    EXPECT_EQ(missing.error, ENOENT);
    EXPECT_FALSE(missing.IsKnownInvalid());
}

// A header of a profile of `size` bytes with no tags: LittleCMS opens such a profile.
std::string BareHeader(std::uint64_t size) {
    // Keeps the 128-byte header and the 4-byte tag count after it, then sets the count to 0.
    std::string header = SRgb().substr(0, 132);
    // A gigabyte is 0x40000000, so it fits in the 32-bit size field.
    PutBigEndian32(header, 0, static_cast<std::uint32_t>(size));
    PutBigEndian32(header, 128, 0);
    return header;
}

// Writes `head` at the start of a sparse file of `size` bytes (no disk space taken).
void WriteSparse(const std::string& path, const std::string& head, std::uint64_t size) {
    WriteAll(path, head);
    // Extending with truncate leaves a hole, so the file has its full size without being written.
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(size)), 0);
}

TEST_F(IccFileKindTest, FilesOverTheLimitAreJudgedByTheirHeaderAlone) {
    const std::uint64_t gigabyte = 1ull << 30;
    const std::string big = Path("big.icc");

    // Over the limit the file is not examined, but its header is still read: the device class
    // comes from the sRGB header, and the status is not known-invalid.
    WriteSparse(big, BareHeader(gigabyte), gigabyte);
    IccProfileFacts facts = InspectIccProfile(big, "es", "ES");
    EXPECT_EQ(facts.status, IccProfileFacts::kTooLarge);
    EXPECT_FALSE(facts.IsKnownInvalid());
    EXPECT_EQ(facts.fileSize, gigabyte);
    EXPECT_EQ(facts.deviceClass, "mntr");
    EXPECT_EQ(IccSummaryLines(facts).at(0),
              "Sin examinar: el archivo tiene más de 64 MB y no se ha examinado");

    // Even over the limit, a header whose declared size disagrees with the file is a mismatch, and
    // one of zeros is refused.
    WriteSparse(big, SRgb(), gigabyte);  // a header declaring 6922 bytes
    EXPECT_EQ(InspectIccProfile(big, "es", "ES").status, IccProfileFacts::kSizeMismatch);
    WriteSparse(big, std::string(), gigabyte);
    EXPECT_EQ(InspectIccProfile(big, "es", "ES").status, IccProfileFacts::kRefused);

    // At the limit the file is still read and opened.
    WriteSparse(big, BareHeader(kIccInspectionLimit), kIccInspectionLimit);
    EXPECT_EQ(InspectIccProfile(big, "es", "ES").status, IccProfileFacts::kValid);
    WriteSparse(big, BareHeader(kIccInspectionLimit + 1), kIccInspectionLimit + 1);
    EXPECT_EQ(InspectIccProfile(big, "es", "ES").status, IccProfileFacts::kTooLarge);
}

// --- description language --------------------------------------------------------------------

// An sRGB profile whose description holds `texts` as (language, country, text), in order.
std::string ProfileWithDescriptions(
    const std::vector<std::tuple<const char*, const char*, const wchar_t*>>& texts) {
    // An sRGB profile whose `desc` tag is replaced with a multilingual text holding the given
    // entries.
    cmsHPROFILE profile = cmsCreate_sRGBProfile();
    cmsMLU* mlu = cmsMLUalloc(nullptr, 4);
    for (const auto& [language, country, text] : texts)
        cmsMLUsetWide(mlu, language, country, text);
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, mlu);
    cmsMLUfree(mlu);
    cmsUInt32Number size = 0;
    // The first save with no buffer only reports the size; the second fills a buffer of that size.
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::string bytes(size, '\0');
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

TEST(IccDescriptionTest, UserLanguageElseEnglish) {
    const std::string profile = ProfileWithDescriptions(
        {{"de", "DE", L"Sonnenaufgang"}, {"en", "US", L"Sunrise"}, {"es", "ES", L"Amanecer"}});
    ASSERT_TRUE(Inspect(profile).IsValid());
    // es-MX and es with no country fall back to the Spanish entry and de-AT to the German one;
    // fr-FR and the "C" locale, which have no entry, get English.
    EXPECT_EQ(Inspect(profile, "es", "ES").description, "Amanecer");
    EXPECT_EQ(Inspect(profile, "es", "MX").description, "Amanecer");
    EXPECT_EQ(Inspect(profile, "es", "").description, "Amanecer");
    EXPECT_EQ(Inspect(profile, "de", "AT").description, "Sonnenaufgang");
    EXPECT_EQ(Inspect(profile, "fr", "FR").description, "Sunrise");
    EXPECT_EQ(Inspect(profile, "C", "").description, "Sunrise");
    // No English either: the profile's first text.
    EXPECT_EQ(
        Inspect(ProfileWithDescriptions({{"de", "DE", L"Sonnenaufgang"}}), "fr", "FR").description,
        "Sonnenaufgang");
}

TEST(IccDescriptionTest, ControlCharactersAndLengthAreTamed) {
    // A 14-character head: two blanks, A, ESC, "[2Jb", a newline, c, U+0085, "d ", ñ.
    std::wstring text = L"  A\x1b[2Jb\nc\u0085d \u00f1";
    text += std::wstring(500, L'z');
    const IccProfileFacts facts = Inspect(ProfileWithDescriptions({{"en", "US", text.c_str()}}));
    ASSERT_TRUE(facts.IsValid());
    // 200 characters are kept, the two leading blanks among them.
    EXPECT_EQ(facts.description, "A [2Jb c d \u00f1" + std::string(200 - 14, 'z'));
}

// A description that claims 16 million translations in a 700-byte file: LittleCMS would ask
// for 200 MB before noticing; the reader's allocation budget makes it give up, and the
// profile is reported without a description. (The fuzz run in CI caps single allocations.)
TEST(IccDescriptionTest, HostileTranslationCountIsNotAllocated) {
    std::string bytes = ProfileWithDescriptions({{"en", "US", L"Sunrise"}});
    const std::size_t mluc = bytes.find("mluc");
    ASSERT_NE(mluc, std::string::npos);
    // 8 bytes past the `mluc` type signature is its record count, set to 0x01000001, that is
    // 16,777,217.
    PutBigEndian32(bytes, mluc + 8, 0x01000001);
    const IccProfileFacts facts = Inspect(bytes);
    // The profile stays valid; only its description is lost, and it is shown as "(ninguna)".
    EXPECT_TRUE(facts.IsValid());
    EXPECT_EQ(facts.description, "");
    EXPECT_EQ(IccSummaryLines(facts).at(0), "Descripción: (ninguna)");
}

// --- text and JSON ---------------------------------------------------------------------------

TEST(IccTextTest, LinesAndJsonOfAValidProfile) {
    const IccProfileFacts facts = InspectIccProfile(kIccDir + "sRGB.icc", "es", "ES");
    // The summary has three lines; the full fact list adds the connection space, the version and
    // both sizes.
    EXPECT_EQ(IccSummaryLines(facts),
              (std::vector<std::string>{"Descripción: sRGB", "Clase: pantalla (mntr)",
                                        "Espacio de color: RGB"}));
    EXPECT_EQ(IccFactLines(facts),
              (std::vector<std::string>{"Descripción: sRGB", "Clase: pantalla (mntr)",
                                        "Espacio de color: RGB", "Espacio de conexión: XYZ",
                                        "Versión ICC: 2.3", "Tamaño declarado: 6922 bytes",
                                        "Tamaño del archivo: 6922 bytes"}));
    // The JSON uses the English class keyword ("display") beside the raw signature, in this fixed
    // field order.
    EXPECT_EQ(IccFactsJson(facts, "/p/sRGB.icc"),
              R"({"file":"/p/sRGB.icc","valid":true,"status":"valid","description":"sRGB",)"
              R"("class":"display","class_signature":"mntr","colour_space":"RGB",)"
              R"("connection_space":"XYZ","version":"2.3","declared_size":6922,"file_size":6922})");
}

TEST(IccTextTest, LinesAndJsonOfAnInvalidFile) {
    std::string truncated = SRgb().substr(0, 3000);
    const IccProfileFacts facts = Inspect(truncated);
    // The reason line replaces the description, and the header facts are still listed after it
    // with both sizes.
    EXPECT_EQ(
        IccFactLines(facts),
        (std::vector<std::string>{
            "No es un perfil ICC válido: la cabecera declara 6922 bytes y el archivo "
            "tiene 3000",
            "Clase: pantalla (mntr)", "Espacio de color: RGB", "Espacio de conexión: XYZ",
            "Versión ICC: 2.3", "Tamaño declarado: 6922 bytes", "Tamaño del archivo: 3000 bytes"}));
    EXPECT_EQ(IccFactsJson(Inspect(std::string(200, 'x')), "a\"b\\c\n.icc"),
              R"({"file":"a\"b\\c\u000a.icc","valid":false,"status":"refused",)"
              R"("reason":"LittleCMS no lo reconoce como perfil ICC","file_size":200})");
}

TEST(IccTextTest, DeviceClassNames) {
    // Any signature not in the table, such as "xxxx", is named "desconocida".
    const std::pair<const char*, const char*> names[] = {
        {"scnr", "entrada"},          {"mntr", "pantalla"},
        {"prtr", "salida"},           {"link", "enlace de dispositivos"},
        {"abst", "abstracto"},        {"spac", "espacio de color"},
        {"nmcl", "color con nombre"}, {"xxxx", "desconocida"}};
    for (const auto& [signature, name] : names)
        EXPECT_EQ(DeviceClassName(signature), name) << signature;
    // These English keywords are what the JSON class field uses.
    EXPECT_EQ(DeviceClassKeyword("link"), "device link");
    EXPECT_EQ(DeviceClassKeyword("nmcl"), "named colour");
}

}  // namespace
}  // namespace orv
