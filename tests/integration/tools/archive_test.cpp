// Taking tools out of archives made by real tools: zip, zstd, tar and Python's zipfile.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <optional>

#include "release_host.h"
#include "support/job_error.h"
#include "tools/archive.h"
#include "tools/locations.h"
#include "tools/release_fetch.h"
#include "tools/tool.h"

namespace korvane {
namespace {

using test::read_file;
using test::run_in;
using test::write_file;

// The constants below are built from one another and are initialized in order of definition, so
// these names must stay above kPairMissing, and kPython above kMakers.
const std::string kDeno = tool_file_name(Tool::Deno);
const std::string kFfmpeg = tool_file_name(Tool::Ffmpeg);
const std::string kFfprobe = tool_file_name(Tool::Ffprobe);
// The text names both tools whichever of the two is missing.
const std::string kPairMissing =
    "Could not extract " + kFfmpeg + " or " + kFfprobe + " from archive";

// Incompressible bytes, so every method has real work to do.
std::string random_bytes(std::size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    for (char& b : bytes) {
        // A linear congruential step: unsigned overflow wraps by definition, so a seed gives the
        // same bytes on each run. The byte is taken from bits 16 to 23 because the lowest bits of
        // such a generator repeat after a short period.
        seed = seed * 1103515245u + 12345u;
        b = static_cast<char>(seed >> 16);
    }
    return bytes;
}

// Sorted because directory_iterator promises no order. Hidden names are included, so comparing the
// whole list with the expected one also shows a temporary file left behind. The folder must exist,
// else the iterator throws.
std::vector<std::string> listing(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::ranges::sort(names);
    return names;
}

// googletest makes a new fixture for each test, so both folders start empty there. Within one test
// they keep their content, and a test that loops over cases has to clear what the previous round
// left.
struct ArchiveTest : testing::Test {
    test::TempDir work;   // where archives are made: "in" holds the members
    test::TempDir tools;  // where tools go

    // Puts each (stored name, bytes) under work/in, then runs make in work/in; returns the archive.
    std::string make(const std::vector<std::pair<std::string, std::string>>& members,
                     const std::string& make, const std::string& archive) {
        // Files from an earlier call stay in work/in. That matters for commands that take in a
        // whole folder, less for those that list their names.
        for (const auto& [name, bytes] : members) {
            std::filesystem::create_directories((work / "in" / name).parent_path());
            write_file(work / "in" / name, bytes);
        }
        // EXPECT and not ASSERT, since a fatal assertion returns without a value and can't stand
        // in a function that returns a string. The command runs inside work/in and writes to
        // "../", which is why the archive is read from work.
        EXPECT_TRUE(run_in(work / "in", make)) << make;
        return read_file(work / archive);
    }
};

// One way of making an archive from the members under the current folder.
struct Maker {
    // Becomes part of the test's name, so it is limited to letters, digits and underscores;
    // make_with also compares it to pick the helper's argument form.
    std::string name;
    std::string command;  // {names} stands for the stored names
    std::string archive;
};

// A failing case is named by its name, not by its bytes.
void PrintTo(const Maker& c, std::ostream* os) {
    *os << c.name;
}

// Puts the names, each in single quotes, where the marker stands: "zip ../a.zip {names}" with a
// and b ends in 'a' 'b'. The 7 is the length of "{names}". A command without the marker makes
// replace throw, and a name with a single quote would break the shell's quoting.
std::string with_names(std::string command,
                       const std::vector<std::pair<std::string, std::string>>& members) {
    std::string names;
    for (const auto& m : members)
        names += " '" + m.first + "'";
    return command.replace(command.find("{names}"), 7, names);
}

const std::string kPython = KORVANE_PYTHON;
// The same tests run over deflated, bzip2, stored and zstd Zip members and over a tar.xz. Commands
// run in work/in, hence the "../" before each archive name.
const Maker kMakers[] = {
    {"ZipDeflate", "zip -q -X ../a.zip {names}", "a.zip"},
    {"ZipBzip2", "zip -q -X -Z bzip2 ../a.zip {names}", "a.zip"},
    {"PythonZipfile",
     "'" + kPython +
         "' -c 'import sys, zipfile\nwith zipfile.ZipFile(\"../a.zip\", \"w\", "
         "zipfile.ZIP_DEFLATED) as z:\n"
         "    [z.write(n) for n in sys.argv[1:]]' {names}",
     "a.zip"},
    {"PythonZipfileStored",
     "'" + kPython +
         "' -c 'import sys, zipfile\nwith zipfile.ZipFile(\"../a.zip\", \"w\") as z:\n"
         "    [z.write(n) for n in sys.argv[1:]]' {names}",
     "a.zip"},
    {"ZstandardMember", "'" + kPython + "' '" KORVANE_ZSTD_ZIP "' ../a.zip {names}", "a.zip"},
    {"TarXz", "tar -cJf ../a.tar.xz {names}", "a.tar.xz"},
};

class EveryFormat : public ArchiveTest, public testing::WithParamInterface<Maker> {
  protected:
    // Each member is written to disk under its stored name, so for the helper both sides of the
    // pair are equal, as in 'README.md=README.md'.
    std::string make_with(const std::vector<std::pair<std::string, std::string>>& members) {
        std::string command = with_names(GetParam().command, members);
        if (GetParam().name == "ZstandardMember") {  // its helper takes NAME=FILE pairs
            command = "'" + kPython + "' '" KORVANE_ZSTD_ZIP "' ../a.zip";
            for (const auto& m : members)
                command += " '" + m.first + "=" + m.first + "'";
        }
        return make(members, command, GetParam().archive);
    }
};

// The nested copy has other bytes than the one at the root, so comparing the content tells which
// of the two was taken.
TEST_P(EveryFormat, FindsDenoAtTheRootOnly) {
    const std::string deno = random_bytes(300'000, 1);
    const std::string archive =
        make_with({{"README.md", "readme"}, {kDeno, deno}, {"bin/" + kDeno, "nested"}});
    const auto target = tools / kDeno;
    auto done = extract_member(archive, kDeno, target);
    ASSERT_TRUE(done) << done.error();
    EXPECT_EQ(read_file(target), deno);
    // The exact listing shows that neither README.md nor a temporary file was left beside the
    // tool.
    EXPECT_EQ(listing(tools.path()), std::vector<std::string>{kDeno});
}

// The two tools lie in different folders at different depths, with ffplay as a near miss and
// members both before and after them. Their bytes differ, so a swapped pair would show up.
TEST_P(EveryFormat, FindsTheFfmpegPairDeepAmongOtherMembers) {
    const std::string ffmpeg = random_bytes(500'000, 2), ffprobe = random_bytes(200'000, 3);
    std::vector<std::pair<std::string, std::string>> members;
    for (int i = 0; i < 20; ++i)
        members.emplace_back("build/doc/page" + std::to_string(i) + ".html", "page");
    members.emplace_back("build/bin/ffplay", "player");
    members.emplace_back("build/bin/" + kFfmpeg, ffmpeg);
    members.emplace_back("build/lib/x/" + kFfprobe, ffprobe);
    members.emplace_back("build/LICENSE", "license");
    const std::string archive = make_with(members);
    auto pair = extract_ffmpeg_pair(archive, tools.path());
    ASSERT_TRUE(pair) << pair.error();
    EXPECT_EQ(pair->first, tools / kFfmpeg);
    EXPECT_EQ(pair->second, tools / kFfprobe);
    EXPECT_EQ(read_file(tools / kFfmpeg), ffmpeg);
    EXPECT_EQ(read_file(tools / kFfprobe), ffprobe);
    EXPECT_EQ(listing(tools.path()), (std::vector<std::string>{kFfmpeg, kFfprobe}));
}

// The last argument names each instance after its maker, so a failure reads
// Archives/EveryFormat.FindsDenoAtTheRootOnly/TarXz rather than ending in an index.
INSTANTIATE_TEST_SUITE_P(Archives, EveryFormat, testing::ValuesIn(kMakers),
                         [](const auto& info) { return info.param.name; });

// The counterpart of FindsDenoAtTheRootOnly: with no copy at the root, the nested one is no
// substitute, and the deno installed before must survive the failure.
TEST_F(ArchiveTest, DenoOnlyInAFolderIsNotFound) {
    write_file(tools / kDeno, "old deno");
    const std::string archive =
        make({{"bin/" + kDeno, "nested"}}, "zip -q -r ../a.zip bin", "a.zip");
    auto done = extract_member(archive, kDeno, tools / kDeno);
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error(), "deno not found in archive");
    EXPECT_EQ(listing(tools.path()), std::vector<std::string>{kDeno});
    EXPECT_EQ(read_file(tools / kDeno), "old deno");
}

// Archives that lack one of the pair: nothing is replaced, not even the one that was there.
TEST_F(ArchiveTest, AnIncompletePairReplacesNothing) {
    // Differs from the wanted name in case alone, so the first case shows that names are matched
    // exactly, even though a good ffprobe is in the same archive.
    const std::string upper = kFfmpeg == "ffmpeg" ? "FFmpeg" : "FFmpeg.exe";
    const std::vector<std::vector<std::pair<std::string, std::string>>> cases = {
        {{"bin/" + upper, "wrong case"}, {"bin/" + kFfprobe, "new ffprobe"}},
        {{"bin/" + kFfmpeg, "new ffmpeg"}, {"bin/other", "x"}},
        {{"bin/" + kFfprobe, "new ffprobe"}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        // Written again in each round, so the checks of one case don't depend on how the one
        // before it ended.
        write_file(tools / kFfmpeg, "old ffmpeg");
        write_file(tools / kFfprobe, "old ffprobe");
        // Without this the third case would still find bin/ffmpeg from the second and succeed. The
        // archive has to go as well, because zip adds to an existing file instead of starting a
        // new one.
        std::filesystem::remove_all(work / "in");
        std::filesystem::remove(work / "a.zip");
        const std::string archive = make(cases[i], "zip -q -r ../a.zip bin", "a.zip");
        auto pair = extract_ffmpeg_pair(archive, tools.path());
        ASSERT_FALSE(pair);
        EXPECT_EQ(pair.error(), kPairMissing);
        EXPECT_EQ(read_file(tools / kFfmpeg), "old ffmpeg");
        EXPECT_EQ(read_file(tools / kFfprobe), "old ffprobe");
        EXPECT_EQ(listing(tools.path()), (std::vector<std::string>{kFfmpeg, kFfprobe}));
    }
}

TEST_F(ArchiveTest, BackslashSeparatedNamesCount) {
    const std::string archive =
        make({{"a", "new ffmpeg"}, {"b", "new ffprobe"}},
             "'" + kPython +
                 "' -c 'import zipfile\nwith zipfile.ZipFile(\"../a.zip\", \"w\") "
                 "as z:\n    z.write(\"a\", \"win\\\\bin\\\\" +
                 kFfmpeg +
                 "\")\n"
                 "    z.write(\"b\", \"win\\\\bin\\\\" +
                 kFfprobe + "\")'",
             "a.zip");
    auto pair = extract_ffmpeg_pair(archive, tools.path());
    ASSERT_TRUE(pair) << pair.error();
    EXPECT_EQ(read_file(tools / kFfmpeg), "new ffmpeg");
    EXPECT_EQ(read_file(tools / kFfprobe), "new ffprobe");
}

TEST_F(ArchiveTest, ABodyThatIsNoArchiveGivesTheZipText) {
    // A web page in place of the archive, and an empty body. Neither has a recognizable format,
    // and both are reported as a bad Zip.
    for (const std::string& body : {std::string("<html>not found</html>"), std::string()}) {
        auto deno = extract_member(body, kDeno, tools / kDeno);
        ASSERT_FALSE(deno);
        EXPECT_TRUE(error_text(deno.error()).starts_with("invalid Zip archive: ")) << deno.error();
        // This folder doesn't exist beforehand, so the check below can tell whether the extraction
        // made it before it had looked at the archive.
        auto pair = extract_ffmpeg_pair(body, tools / "missing");
        ASSERT_FALSE(pair);
        EXPECT_TRUE(error_text(pair.error()).starts_with("invalid Zip archive: ")) << pair.error();
        EXPECT_FALSE(tool_exists(tools / "missing")) << "the folder waits for a readable archive";
    }
}

TEST_F(ArchiveTest, MissingTargetFolderIsCreated) {
    const std::string archive = make({{"x/" + kFfmpeg, "f"}, {"x/" + kFfprobe, "p"}, {kDeno, "d"}},
                                     "zip -q -r ../a.zip x " + kDeno, "a.zip");
    // Two levels are missing, so creating just the last one would fail. The pair is given its
    // folder, while extract_member is given the file itself and has to create the parent "c".
    const auto dir = tools / "a" / "b";
    ASSERT_TRUE(extract_ffmpeg_pair(archive, dir));
    EXPECT_EQ(listing(dir), (std::vector<std::string>{kFfmpeg, kFfprobe}));
    ASSERT_TRUE(extract_member(archive, kDeno, tools / "c" / kDeno));
    EXPECT_EQ(read_file(tools / "c" / kDeno), "d");
}

// Entries that carry a tool's name but are no regular file, made by zip -y and GNU tar:
// each fails with a text naming the entry, and the tools already there stay as they were.
struct NotAFileCase {
    // Also used as the test's name, so letters and digits only.
    const char* name;
    std::string command;  // run in an empty folder; makes ../a.zip or ../a.tar
    const char* archive;
    bool pair;  // extract_ffmpeg_pair, else extract_member of deno
    // The whole text, compared for equality and not as a prefix.
    std::string error;
};

// A failing case is named by its name, not by its bytes.
void PrintTo(const NotAFileCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<NotAFileCase> not_a_file_cases() {
    const std::string f = kFfmpeg, p = kFfprobe, d = kDeno;
    // Both tools as regular files, plus a data file for links to point at. A case then spoils one
    // of the tools, so the entry it replaced is what the error has to name. The trailing && lets
    // the case's own commands follow.
    const std::string files = "mkdir -p bin && printf ffmpeg > bin/" + f +
                              " && printf ffprobe > bin/" + p + " && printf data > data && ";
    // For "bin/ffmpeg" and "a symbolic link" this gives: Archive entry "bin/ffmpeg" is a symbolic
    // link, not a regular file. Folders are passed with a trailing slash, the way both archive
    // formats store them.
    const auto entry = [](const std::string& name, const char* kind) {
        return "Archive entry \"" + name + "\" is " + kind + ", not a regular file";
    };
    // zip needs -y, or it would follow the link and store the target's bytes as a regular file.
    // For hard links the order matters: tar stores the first name it meets as the file and later
    // ones as links, so data is listed before the tool. In the folder cases no regular file of
    // that name exists, which is what makes them errors.
    return {
        {"ZipSymlinkDeno",
         "printf data > data && ln -s data " + d + " && zip -q -y ../a.zip data " + d, "a.zip",
         false, entry(d, "a symbolic link")},
        {"ZipSymlinkFfmpeg",
         files + "ln -sf ../data bin/" + f + " && zip -q -y ../a.zip data bin/" + f + " bin/" + p,
         "a.zip", true, entry("bin/" + f, "a symbolic link")},
        {"ZipSymlinkToAFolder",
         "mkdir -p real/x && printf x > real/x/y && ln -s real " + d + " && zip -q -y ../a.zip " +
             d,
         "a.zip", false, entry(d, "a symbolic link")},
        {"ZipFolderNamedDeno",
         "mkdir -p " + d + "/x && printf x > " + d + "/x/y && zip -q -r ../a.zip " + d, "a.zip",
         false, entry(d + "/", "a directory")},
        {"ZipOnlyAFolderNamedFfmpeg",
         files + "rm bin/" + f + " && mkdir -p share/" + f + " && printf x > share/" + f +
             "/i.html && zip -q -r ../a.zip share bin",
         "a.zip", true, entry("share/" + f + "/", "a directory")},
        {"TarHardLinkDeno", "printf data > data && ln data " + d + " && tar -cf ../a.tar data " + d,
         "a.tar", false, entry(d, "a hard link")},
        {"TarHardLinkFfprobe",
         files + "rm bin/" + p + " && ln data bin/" + p + " && tar -cf ../a.tar data bin", "a.tar",
         true, entry("bin/" + p, "a hard link")},
        {"TarOnlyAFolderNamedFfprobe",
         "mkdir -p x/" + p + "/y && " + files + "rm bin/" + p + " && tar -cf ../a.tar x bin",
         "a.tar", true, entry("x/" + p + "/", "a directory")},
        {"TarSymlinkFfmpeg", files + "ln -sf /bin/sh bin/" + f + " && tar -cf ../a.tar bin",
         "a.tar", true, entry("bin/" + f, "a symbolic link")},
        {"TarFifoNamedDeno", "mkfifo " + d + " && tar -cf ../a.tar " + d, "a.tar", false,
         entry(d, "a special file")},
    };
}

class NotAFile : public ArchiveTest, public testing::WithParamInterface<NotAFileCase> {};

TEST_P(NotAFile, IsRefusedByName) {
    const NotAFileCase& c = GetParam();
    // All three are put in place, whichever the case is about, so that a change to an unrelated
    // tool is noticed too.
    for (const auto& name : {kDeno, kFfmpeg, kFfprobe})
        write_file(tools / name, "old " + name);
    // These commands build their own files and don't go through make, so the folder they run in
    // has to be made here.
    std::filesystem::create_directories(work / "in");
    ASSERT_TRUE(run_in(work / "in", c.command)) << c.command;
    const std::string archive = read_file(work / c.archive);
    // Brings the two result types down to one text. Success becomes "", which equals no expected
    // error, so an entry that was wrongly extracted fails the comparison below.
    const auto error = [&]() -> std::string {
        if (c.pair) {
            auto pair = extract_ffmpeg_pair(archive, tools.path());
            return pair ? "" : error_text(pair.error());
        }
        auto done = extract_member(archive, kDeno, tools / kDeno);
        return done ? "" : error_text(done.error());
    }();
    EXPECT_EQ(error, c.error);
    for (const auto& name : {kDeno, kFfmpeg, kFfprobe})
        EXPECT_EQ(read_file(tools / name), "old " + name);
    EXPECT_EQ(listing(tools.path()), (std::vector<std::string>{kDeno, kFfmpeg, kFfprobe}))
        << "nothing new, no temporary file left";
}

INSTANTIATE_TEST_SUITE_P(Archives, NotAFile, testing::ValuesIn(not_a_file_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A directory carrying a tool's name, as "share/ffmpeg/" in an FFmpeg build, is passed over
// wherever it stands when a file of that name is there too.
TEST_F(ArchiveTest, DirectoriesOfAToolsNameArePassedOver) {
    const std::string f = kFfmpeg, p = kFfprobe, d = kDeno;
    const std::string files =
        "mkdir -p bin && printf ffmpeg > bin/" + f + " && printf ffprobe > bin/" + p + " && ";
    // The folder holds a file of another name, so the tool's name appears in the archive as a
    // folder and in the middle of a path, but not as a file there.
    const std::string share = "mkdir -p share/" + f + " && printf x > share/" + f + "/i.html && ";
    // Python's zipfile with the directory entries written out, as some archivers do.
    const std::string python_dirs =
        "'" + kPython +
        "' -c 'import sys, zipfile\nwith zipfile.ZipFile(\"../a.zip\", \"w\") as z:\n"
        "    for n in sys.argv[1:]:\n"
        "        if n.endswith(\"/\"):\n"
        "            i = zipfile.ZipInfo(n); i.external_attr = (0o40755 << 16) | 0x10\n"
        "            z.writestr(i, b\"\")\n"
        "        else:\n"
        "            z.writestr(n, n.split(\"/\")[-1].encode())' ";
    // The order of folder and file varies on purpose: an extractor that stops at the first match
    // of the name would fail when the folder comes first. With python_dirs, an argument ending in
    // a slash becomes a folder entry, and another one becomes a file holding the last part of its
    // own name.
    const struct {
        const char* name;
        std::string command;  // run in an empty folder; makes ../a.zip or ../a.tar.xz
        const char* archive;
        bool pair;  // extract_ffmpeg_pair, else extract_member of deno
    } cases[] = {
        {"ZipShareBeforeBin", files + share + "zip -q -r ../a.zip share bin", "a.zip", true},
        {"ZipShareAfterBin", files + share + "zip -q -r ../a.zip bin share", "a.zip", true},
        {"ZipEmptyShareFolder", files + "mkdir -p share/" + f + " && zip -q -r ../a.zip share bin",
         "a.zip", true},
        {"BsdtarZip", files + share + "bsdtar --format zip -cf ../a.zip share bin", "a.zip", true},
        {"TarXzShare", files + share + "tar -cJf ../a.tar.xz share bin", "a.tar.xz", true},
        {"TarXzFolderNamedFfprobe",
         files + "mkdir -p x/" + p + "/y && tar -cf - x bin | xz -0 > ../a.tar.xz", "a.tar.xz",
         true},
        {"PythonZipfileFolderEntries",
         python_dirs + "pkg/share/" + f + "/ pkg/bin/" + f + " pkg/bin/" + p + " pkg/doc/" + p +
             "/",
         "a.zip", true},
        {"PythonZipfileDenoFolderFirst", python_dirs + d + "/ " + d, "a.zip", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(work / "in");
        std::filesystem::remove(work / c.archive);
        // Removes the folder itself, so each case starts without old tools and the listing below
        // holds just what this extraction wrote. The extraction creates the folder again.
        std::filesystem::remove_all(tools.path());
        std::filesystem::create_directories(work / "in");
        ASSERT_TRUE(run_in(work / "in", c.command)) << c.command;
        const std::string archive = read_file(work / c.archive);
        if (c.pair) {
            auto pair = extract_ffmpeg_pair(archive, tools.path());
            ASSERT_TRUE(pair) << pair.error();
            EXPECT_EQ(read_file(tools / f), "ffmpeg");
            EXPECT_EQ(read_file(tools / p), "ffprobe");
            EXPECT_EQ(listing(tools.path()), (std::vector<std::string>{f, p}));
        } else {
            auto done = extract_member(archive, d, tools / d);
            ASSERT_TRUE(done) << done.error();
            // The Python command stores each file with its own name as content, so deno's bytes
            // are its file name.
            EXPECT_EQ(read_file(tools / d), d);
            EXPECT_EQ(listing(tools.path()), (std::vector<std::string>{d}));
        }
    }
}

// A damaged archive is named by its kind, the tar.xz of the Linux FFmpeg build included, and
// nothing is replaced.
TEST_F(ArchiveTest, ADamagedArchiveIsNamedByItsKind) {
    std::filesystem::create_directories(work / "in" / "ff" / "bin");
    // Random bytes hardly compress, so the archives stay nearly as large as their members, and a
    // cut at the half or a flip at a third lands in member data.
    write_file(work / "in" / "ff" / "bin" / kFfmpeg, random_bytes(400'000, 4));
    write_file(work / "in" / "ff" / "bin" / kFfprobe, random_bytes(200'000, 5));
    write_file(work / "in" / kDeno, random_bytes(400'000, 6));
    ASSERT_TRUE(
        run_in(work / "in",
               "tar -cJf ../a.tar.xz ff && zip -q -r ../a.zip ff && zip -q ../d.zip " + kDeno));
    const std::string tar_xz = read_file(work / "a.tar.xz"), zip = read_file(work / "a.zip"),
                      deno_zip = read_file(work / "d.zip");
    // Takes the bytes by value, so the archive the other cases use stays whole. XOR with a value
    // other than zero is sure to change the byte.
    const auto flipped = [](std::string bytes, std::size_t at) {
        bytes[at] = static_cast<char>(bytes[at] ^ 0x55);
        return bytes;
    };
    // The 64 bytes still hold the 12-byte xz stream header, so the format can be told though
    // hardly anything follows. With the last byte gone the members' data is complete and just the
    // stream's end is damaged, so the stream has to be checked to its end before a tool is
    // replaced. A Zip cut in half loses its central directory, which stands at the end.
    const struct {
        const char* name;
        std::string archive;
        bool pair;
        std::string starts;  // how the error begins
    } cases[] = {
        {"TarXzCutInHalf", tar_xz.substr(0, tar_xz.size() / 2), true, "invalid tar.xz archive: "},
        {"TarXzCutAfterItsHeader", tar_xz.substr(0, 64), true, "invalid tar.xz archive: "},
        {"TarXzLastByteGone", tar_xz.substr(0, tar_xz.size() - 1), true,
         "invalid tar.xz archive: "},
        {"TarXzByteFlipped", flipped(tar_xz, tar_xz.size() / 3), true, "invalid tar.xz archive: "},
        {"ZipCutInHalf", zip.substr(0, zip.size() / 2), true, "invalid Zip archive: "},
        {"DenoZipCutInHalf", deno_zip.substr(0, deno_zip.size() / 2), false,
         "invalid Zip archive: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& name : {kDeno, kFfmpeg, kFfprobe})
            write_file(tools / name, "old " + name);
        // An extraction that succeeds is turned into a text that starts with none of the expected
        // beginnings, so it fails the check below and shows up in the message.
        const JobError error = [&]() -> JobError {
            if (c.pair) {
                auto pair = extract_ffmpeg_pair(c.archive, tools.path());
                return pair ? JobError(std::string("<extracted>")) : pair.error();
            }
            auto done = extract_member(c.archive, kDeno, tools / kDeno);
            return done ? JobError(std::string("<extracted>")) : done.error();
        }();
        EXPECT_TRUE(error_text(error).starts_with(c.starts)) << error;
        for (const auto& name : {kDeno, kFfmpeg, kFfprobe})
            EXPECT_EQ(read_file(tools / name), "old " + name);
        EXPECT_EQ(listing(tools.path()), (std::vector<std::string>{kDeno, kFfmpeg, kFfprobe}));
    }
}

// Cancel while a large member is taken apart, or while one ahead of the tools is passed over:
// the extraction ends cancelled and nothing is replaced. Each member is made at test time.
TEST_F(ArchiveTest, CancelDuringExtractionReplacesNothing) {
    const std::string f = "bin/" + kFfmpeg, p = "bin/" + kFfprobe;
    // truncate makes large files that take almost no space, and zeros pack small, so the archives
    // are quick to read yet long to unpack. That leaves time for a cancel in mid-member. The
    // sparse case uses tar -S, where the holes are kept as a map and are not stored as zeros.
    const struct {
        const char* name;
        std::string command;  // run in an empty folder; makes ../a.zip or ../a.tar.xz
        const char* archive;
        bool pair;           // extract_ffmpeg_pair, else extract_member of deno
        int cancel_at_poll;  // 0: as soon as a tool's temporary file appears
    } cases[] = {
        {"ZipZeroFilledFfmpeg",
         "mkdir bin && truncate -s 128M " + f + " && printf p > " + p +
             " && zip -q -r ../a.zip bin",
         "a.zip", true, 0},
        {"TarXzZeroFilledFfmpeg",
         "mkdir bin && truncate -s 128M " + f + " && printf p > " + p +
             " && tar -cf - bin | xz -0 > ../a.tar.xz",
         "a.tar.xz", true, 0},
        {"TarXzSparseFfmpeg",
         "mkdir bin && truncate -s 600M " + f + " && printf head | dd of=" + f +
             " conv=notrunc status=none && printf middle | dd of=" + f +
             " bs=1M seek=300 conv=notrunc status=none && printf p > " + p +
             " && tar -S -cJf ../a.tar.xz bin",
         "a.tar.xz", true, 0},
        {"TarXzLargeMemberAhead",
         "mkdir doc bin && truncate -s 128M doc/manual.pdf && printf f > " + f + " && printf p > " +
             p + " && tar -cf - doc bin | xz -0 > ../a.tar.xz",
         "a.tar.xz", true, 4},
        {"ZipZeroFilledDeno", "truncate -s 128M " + kDeno + " && zip -q ../a.zip " + kDeno, "a.zip",
         false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(work / "in");
        std::filesystem::remove(work / c.archive);
        std::filesystem::create_directories(work / "in");
        ASSERT_TRUE(run_in(work / "in", c.command)) << c.command;
        const std::string archive = read_file(work / c.archive);
        // These must exist before the extraction starts: the cancel check takes the first name of
        // the listing, and an empty folder would have none.
        for (const auto& name : {kDeno, kFfmpeg, kFfprobe})
            write_file(tools / name, "old " + name);
        int polls = 0;
        std::optional<bool> begun;  // whether a tool's file was begun when the cancel came
        // The extraction calls this as it goes. Once begun is set the answer stays true, so a
        // later poll can't take the cancel back.
        const std::function<bool()> cancelled = [&] {
            // A temporary file's name begins with a dot, which sorts before the letters of the
            // tools' names, so looking at the first entry is enough.
            const bool started = listing(tools.path()).front().starts_with(".");
            // With cancel_at_poll 4, polls 1 to 3 answer no and the fourth cancels, whatever the
            // folder holds. With 0 the count is not used and the cancel waits for the dot file.
            if (!begun && (c.cancel_at_poll ? ++polls >= c.cancel_at_poll : started))
                begun = started;
            return begun.has_value();
        };
        const JobError error = [&]() -> JobError {
            if (c.pair) {
                auto pair = extract_ffmpeg_pair(archive, tools.path(), kMaxToolBytes, cancelled);
                return pair ? JobError(std::string("<extracted>")) : pair.error();
            }
            auto done = extract_member(archive, kDeno, tools / kDeno, kMaxToolBytes, cancelled);
            return done ? JobError(std::string("<extracted>")) : done.error();
        }();
        EXPECT_EQ(error, JobError(Cancelled{}));
        // Must come before begun is read, since reading an empty optional is undefined. It also
        // shows that the cancel was raised during the extraction.
        ASSERT_TRUE(begun.has_value());
        // True is expected where the cancel waited for the temporary file, false where a large
        // member ahead was being skipped. If false turned to true there, the fourth poll came too
        // late to test the skipping.
        EXPECT_EQ(*begun, c.cancel_at_poll == 0) << "the member ahead was still being passed over";
        for (const auto& name : {kDeno, kFfmpeg, kFfprobe})
            EXPECT_EQ(read_file(tools / name), "old " + name);
        EXPECT_EQ(listing(tools.path()), (std::vector<std::string>{kDeno, kFfmpeg, kFfprobe}))
            << "no temporary file left";
    }
}

// Reads length bytes of file at offset.
std::string read_at(const std::filesystem::path& file, std::uint64_t offset, std::size_t length) {
    std::ifstream in(file, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(offset));
    std::string bytes(length, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(length));
    // Near the end of the file fewer bytes arrive, and the result is cut to what was read. The
    // caller can thus see where the file ends.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

// GNU tar's sparse members in its own format and in the pax one: the data lands at its offsets,
// the holes stay holes, and a member that ends in a hole keeps its length.
TEST_F(ArchiveTest, SparseMembersKeepTheirHoles) {
    constexpr std::uint64_t kMiB = 1 << 20;
    constexpr std::uint64_t kSize = 600 * kMiB;
    // The archive needs no removal between rounds, as tar -c writes it anew. The second round
    // replaces the tools that the first one extracted.
    for (const char* format : {"gnu", "posix"}) {
        SCOPED_TRACE(format);
        std::filesystem::remove_all(work / "in");
        std::filesystem::create_directories(work / "in" / "bin");
        const std::string f = "bin/" + kFfmpeg;
        // Leaves "head" at 0, "middle" at 300 MiB and a hole from there to 600 MiB. conv=notrunc
        // is essential: without it the first dd would cut the file to 4 bytes, and the second
        // would drop the hole at the end.
        ASSERT_TRUE(run_in(work / "in", "truncate -s 600M " + f + " && printf head | dd of=" + f +
                                            " conv=notrunc status=none"
                                            " && printf middle | dd of=" +
                                            f +
                                            " bs=1M seek=300 conv=notrunc status=none"
                                            " && printf probe > bin/" +
                                            kFfprobe + " && tar -S --format=" + format +
                                            " -cJf ../a.tar.xz bin"));
        const std::string archive = read_file(work / "a.tar.xz");
        // Guards the test's own setup: the archive is small because tar recorded the holes and did
        // not store 600 MiB of zeros.
        EXPECT_LT(archive.size(), 64'000u);
        auto pair = extract_ffmpeg_pair(archive, tools.path());
        ASSERT_TRUE(pair) << pair.error();
        EXPECT_EQ(std::filesystem::file_size(pair->first), kSize);
        // The length is given because the literal holds zero bytes, at which the string would
        // otherwise end.
        EXPECT_EQ(read_at(pair->first, 0, 6), std::string("head\0\0", 6));
        // Starts 2 bytes before the data, so a shift by even one byte, either way, shows.
        EXPECT_EQ(read_at(pair->first, 300 * kMiB - 2, 8), std::string("\0\0middle", 8));
        // Asks for 8 bytes from 4 before the end and expects 4 zeros, so the file must end exactly
        // at kSize.
        EXPECT_EQ(read_at(pair->first, kSize - 4, 8), std::string(4, '\0'));
        struct stat st {};
        ASSERT_EQ(::stat(pair->first.c_str(), &st), 0);
        // st_blocks counts units of 512 bytes. Written out in full the file would take 1,228,800
        // of them; the bound of 4 MiB is 8,192, which leaves room for the blocks around the two
        // pieces of data.
        EXPECT_LT(static_cast<std::uint64_t>(st.st_blocks) * 512, 4 * kMiB) << "holes were written";
        EXPECT_EQ(read_file(pair->second), "probe");
    }
}

// A member over the limit is never written: the error names it, and no tool is replaced.
TEST_F(ArchiveTest, MembersOverTheLimitAreRefused) {
    struct Case {
        const char* name;
        std::string command;  // run in an empty folder; makes ../a.zip or ../a.tar.xz
        const char* archive;
        std::uint64_t limit;
        std::string error;  // empty: extracted
    };
    const std::string f = "bin/" + kFfmpeg, p = "bin/" + kFfprobe;
    // The limit is given as the error prints it: 1 << 20 appears as "1 MiB", while 4096 appears as
    // "4096 bytes".
    const auto over = [](const std::string& name, const char* limit) {
        return "Archive entry \"" + name + "\" is larger than " + limit +
               ", more than any tool holds";
    };
    // The limit is inclusive: 1,048,576 bytes pass a limit of 1 << 20, and 1,048,577 are refused.
    // In the second-of-the-pair case ffmpeg has 1 byte and is fine, yet it must not be installed
    // when ffprobe's 5000 exceed 4096. For sparse members the full length counts, not the little
    // data stored.
    const Case cases[] = {
        // 4 GiB from a few hundred bytes: the default limit holds without writing a byte.
        {"SparseFourGiB",
         "truncate -s 4G " + f + " && printf p > " + p + " && tar -S -cJf ../a.tar.xz bin",
         "a.tar.xz", kMaxToolBytes, over(f, "1 GiB")},
        {"ZipOverALowerLimit",
         "head -c 1048577 /dev/zero > " + f + " && printf p > " + p + " && zip -q -r ../a.zip bin",
         "a.zip", 1 << 20, over(f, "1 MiB")},
        {"ZipSecondOfThePairOver",
         "printf f > " + f + " && head -c 5000 /dev/zero > " + p + " && zip -q ../a.zip " + f +
             " " + p,
         "a.zip", 4096, over(p, "4096 bytes")},
        {"ZipAtTheLimit",
         "head -c 1048576 /dev/zero > " + f + " && printf p > " + p + " && zip -q -r ../a.zip bin",
         "a.zip", 1 << 20, ""},
        {"SparseTarOverALowerLimit",
         "truncate -s 2M " + f + " && printf p > " + p + " && tar -S -cJf ../a.tar.xz bin",
         "a.tar.xz", 1 << 20, over(f, "1 MiB")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(work / "in");
        std::filesystem::remove(work / c.archive);
        // The commands redirect into bin, and the shell doesn't create folders for that.
        std::filesystem::create_directories(work / "in" / "bin");
        write_file(tools / kFfmpeg, "old ffmpeg");
        write_file(tools / kFfprobe, "old ffprobe");
        ASSERT_TRUE(run_in(work / "in", c.command)) << c.command;
        auto pair = extract_ffmpeg_pair(read_file(work / c.archive), tools.path(), c.limit);
        // Holds for both outcomes, so it stands before the branch: the two tools are there and no
        // temporary file is.
        EXPECT_EQ(listing(tools.path()), (std::vector<std::string>{kFfmpeg, kFfprobe}));
        if (c.error.empty()) {
            ASSERT_TRUE(pair) << pair.error();
            // Works because the case that is extracted has an ffmpeg of exactly the limit's size;
            // a further passing case would have to keep to that.
            EXPECT_EQ(std::filesystem::file_size(tools / kFfmpeg), c.limit);
            continue;
        }
        ASSERT_FALSE(pair);
        EXPECT_EQ(pair.error(), c.error);
        EXPECT_EQ(read_file(tools / kFfmpeg), "old ffmpeg");
        EXPECT_EQ(read_file(tools / kFfprobe), "old ffprobe");
    }

    // The same limit for Deno.
    std::filesystem::remove_all(work / "in");
    std::filesystem::create_directories(work / "in");
    ASSERT_TRUE(
        run_in(work / "in", "head -c 5000 /dev/zero > " + kDeno + " && zip -q ../d.zip " + kDeno));
    write_file(tools / kDeno, "old deno");
    // 5000 bytes against a limit of 4096.
    auto deno = extract_member(read_file(work / "d.zip"), kDeno, tools / kDeno, 4096);
    ASSERT_FALSE(deno);
    EXPECT_EQ(deno.error(), over(kDeno, "4096 bytes"));
    EXPECT_EQ(read_file(tools / kDeno), "old deno");
}

// The whole road through the host: download, verify, extract.
TEST_F(ArchiveTest, FetchesDenoAndFfmpegFromTheHost) {
    test::ReleaseHost host;
    // Both make calls share work/in, but the second command packs just the ff folder, so the deno
    // file from the first doesn't get into the FFmpeg archive.
    const std::string deno_zip =
        make({{kDeno, "deno bytes"}}, "zip -q ../deno.zip " + kDeno, "deno.zip");
    const std::string ffmpeg_tar =
        make({{"ff/bin/" + kFfmpeg, "ffmpeg bytes"}, {"ff/bin/" + kFfprobe, "ffprobe bytes"}},
             "tar -cJf ../ffmpeg.tar.xz ff", "ffmpeg.tar.xz");
    ToolContext context = host.context(tools.path());
    // Both sources are pointed at the test's own host before anything is fetched. The two fetches
    // below share this context.
    context.sources.deno = host.publish("deno.zip", deno_zip, "/redirect/2/");
    context.sources.ffmpeg = host.publish("ffmpeg.tar.xz", ffmpeg_tar);

    // Takes the path of the file to write, whereas fetch_ffmpeg takes the folder. Both give back
    // the paths of what they installed, and those paths are what gets read here.
    auto deno = fetch_deno(tools / kDeno, context);
    ASSERT_TRUE(deno) << deno.error();
    EXPECT_EQ(read_file(*deno), "deno bytes");
    auto pair = fetch_ffmpeg(tools.path(), context);
    ASSERT_TRUE(pair) << pair.error();
    EXPECT_EQ(read_file(pair->first), "ffmpeg bytes");
    EXPECT_EQ(read_file(pair->second), "ffprobe bytes");
}

}  // namespace
}  // namespace korvane
