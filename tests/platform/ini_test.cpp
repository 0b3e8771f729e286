#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/ini.h"

namespace {

class IniFiles : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = ::testing::TempDir() + "ini_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl + "/";
    }
    void TearDown() override {
        if (DIR* d = opendir(dir.c_str())) {
            while (dirent* e = readdir(d)) {
                std::string n = e->d_name;
                if (n != "." && n != "..") std::remove((dir + n).c_str());
            }
            closedir(d);
        }
        rmdir(dir.c_str());
    }
    std::string Put(const std::string& name, const std::string& bytes) {
        std::string p = dir + name;
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
    static std::string Slurp(const std::string& p) {
        std::ifstream f(p, std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }
    int EntriesInDir() const {
        int n = 0;
        if (DIR* d = opendir(dir.c_str())) {
            while (dirent* e = readdir(d))
                n += e->d_name[0] != '.' || (e->d_name[1] && e->d_name[1] != '.');
            closedir(d);
        }
        return n;
    }
    std::string dir;
};

// CP932 bytes: "線幅" and the katakana ア (83 41) / ャ (83 61) / ゾ (83 5D), whose trail
// bytes are the ASCII letters 'A', 'a' and the bracket ']'.
const std::string kSenHaba = "\x90\xFC\x95\x9D";
const std::string kA = "\x83\x41", kSmallYa = "\x83\x61", kZo = "\x83\x5D";

const std::string kMixed =
    "; settings written by hand\r\n"
    "orphan=before any section\r\n"
    "[VarnelquistSettings]\r\n"
    "Unit=2\n"
    "  DPI = 300000  \r\n"
    "Unit=4\r\n"
    "garbage line without equals\n"
    "=no key\r\n"
    "Font=" +
    kSenHaba +
    "\r\n"
    "Empty=\r\n"
    "[Broken\r\n"
    "Long=" +
    std::string(100000, 'x') +
    "\r\n"
    "[settings]\n"
    "WindowPos=1,2\n"
    "[" +
    kZo + "]\r\n" + kA + "=upper\r\n" + kSmallYa +
    "=lower\r\n"
    "[VARNELQUISTSETTINGS]\r\n"
    "Plot=0\r\n"
    "Unit=9\r\n"
    "Last=no newline at end";

TEST_F(IniFiles, ReadsMixedFileAndFallsBackWhereKeysAreMalformed) {
    std::string path = Put("mixed.ini", kMixed);
    struct Case {
        const char* section;
        std::string key;
        std::string expected;
    } cases[] = {
        {"VarnelquistSettings", "Unit", "2"},       // first of duplicates wins
        {"varnelquistsettings", "dpi", "300000"},   // case-insensitive, blanks trimmed
        {"VarnelquistSettings", "Font", kSenHaba},  // CP932 bytes as stored
        {"VarnelquistSettings", "Empty", ""},       // present and empty
        {"VarnelquistSettings", "garbage line without equals", "dflt"},
        {"VarnelquistSettings", "Plot", "0"},  // second occurrence of the section
        {"VarnelquistSettings", "Last", "no newline at end"},
        {"VarnelquistSettings", "Missing", "dflt"},
        {"Settings", "WindowPos", "1,2"},  // LF-only lines
        {"Settings", "orphan", "dflt"},    // lines before any section
        {kZo.c_str(), kA, "upper"},        // trail bytes are not case-folded
        {kZo.c_str(), kSmallYa, "lower"},
        {"Nowhere", "Unit", "dflt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        char buf[256];
        DWORD n = GetPrivateProfileString(c.section, c.key.c_str(), "dflt", buf, sizeof buf,
                                          path.c_str());
        EXPECT_EQ(std::string(buf), c.expected);
        EXPECT_EQ(n, c.expected.size());
    }

    // The overlong value is cut to the buffer; the full value is there for a big buffer.
    char small[256];
    EXPECT_EQ(GetPrivateProfileString("VarnelquistSettings", "Long", "", small, sizeof small,
                                      path.c_str()),
              255u);
    EXPECT_EQ(std::string(small), std::string(255, 'x'));
    EXPECT_EQ(vq::ProfileGetString(path.c_str(), "VarnelquistSettings", "Long").GetLength(),
              100000);

    EXPECT_EQ(vq::ProfileSectionNames(path.c_str()),
              (std::vector<CString>{"VarnelquistSettings", "settings", CString(kZo)}));
    EXPECT_EQ(vq::ProfileKeyNames(path.c_str(), "VarnelquistSettings"),
              (std::vector<CString>{"Unit", "DPI", "Font", "Empty", "Long", "Plot", "Last"}));
}

TEST_F(IniFiles, WritingAKeyKeepsEverythingElseByteForByte) {
    std::string path = Put("mixed.ini", kMixed);
    ASSERT_TRUE(WritePrivateProfileString("varnelquistsettings", "UNIT", "3", path.c_str()));
    std::string expected = kMixed;
    expected.replace(expected.find("Unit=2\n"), 6,
                     "Unit=3");  // the line keeps its own spelling and LF
    EXPECT_EQ(Slurp(path), expected);

    // A new key goes after the last key of the section's first occurrence, with the
    // file's CRLF; the key line that ends the file without a break gets one first.
    std::string base = "[A]\r\nk=1\r\n\r\n[B]\r\nx=1";
    struct Case {
        const char* section;
        const char* key;
        const char* value;
        std::string expected;
    } cases[] = {
        {"A", "new", "v", "[A]\r\nk=1\r\nnew=v\r\n\r\n[B]\r\nx=1"},
        {"B", "y", "2", "[A]\r\nk=1\r\n\r\n[B]\r\nx=1\r\ny=2"},
        {"C", "z", " padded ", base + "\r\n[C]\r\nz=padded\r\n"},
        {"B", "x", nullptr, "[A]\r\nk=1\r\n\r\n[B]\r\n"},
        {"a", nullptr, nullptr, "[B]\r\nx=1"},
        {"A", "absent", nullptr, base},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + (c.key ? c.key : "(null)"));
        std::string p = Put("small.ini", base);
        EXPECT_TRUE(WritePrivateProfileString(c.section, c.key, c.value, p.c_str()));
        EXPECT_EQ(Slurp(p), c.expected);
    }
}

TEST_F(IniFiles, ASectionIsReplacedWholeInOneWriteOrNotAtAll) {
    const std::string base = "; c\n[S]\na=1\n[T]\nx=1\n[s]\nb=2\n[U]\ny=1";
    using Keys = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        const char* name;
        Keys keys;
        bool ok;
        std::string expected;
    } cases[] = {
        // Every occurrence goes; the new one ends the file, with the file's own line end.
        {"two keys", {{"k1", " v "}, {"k2", "w"}}, true,
         "; c\n[T]\nx=1\n[U]\ny=1\n[S]\nk1=v\nk2=w\n"},
        {"no keys", {}, true, "; c\n[T]\nx=1\n[U]\ny=1\n[S]\n"},
        {"a value with a line break", {{"k1", "v"}, {"k2", "a\rb"}}, false, base},
        {"a key with '='", {{"k=1", "v"}}, false, base},
        {"an empty key", {{"  ", "v"}}, false, base},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string p = Put("section.ini", base);
        EXPECT_EQ(vq::ProfileReplaceSection(p.c_str(), "S", c.keys) != FALSE, c.ok);
        EXPECT_EQ(Slurp(p), c.expected);
    }
    CIniFile ini;
    ini.Parse(base);
    EXPECT_EQ(ini.GetSectionKeys("s"), (Keys{{"a", "1"}, {"b", "2"}}));
}

TEST_F(IniFiles, NewFilesAndLfFilesGetTheirLineEndings) {
    std::string fresh = dir + "new.ini";
    ASSERT_TRUE(WritePrivateProfileString("CNVPARAM", "CNVTYPE", "3", fresh.c_str()));
    ASSERT_TRUE(WritePrivateProfileString("CNVMULTI", "OUTTYPE", "0", fresh.c_str()));
    EXPECT_EQ(Slurp(fresh), "[CNVPARAM]\r\nCNVTYPE=3\r\n[CNVMULTI]\r\nOUTTYPE=0\r\n");

    std::string lf = Put("lf.ini", "[S]\nk=1\n");
    ASSERT_TRUE(WritePrivateProfileString("S", "j", "2", lf.c_str()));
    ASSERT_TRUE(WritePrivateProfileString("T", "j", "2", lf.c_str()));
    EXPECT_EQ(Slurp(lf), "[S]\nk=1\nj=2\n[T]\nj=2\n");

    // A duplicate key deleted is deleted everywhere, so the default shows again.
    std::string dup = Put("dup.ini", "[S]\nk=1\nk=2\n[s]\nK=3\n");
    ASSERT_TRUE(WritePrivateProfileString("S", "k", nullptr, dup.c_str()));
    EXPECT_EQ(vq::ProfileGetInt(dup.c_str(), "S", "k", -5), -5);

    // Deleting from a file that does not exist creates nothing.
    std::string none = dir + "none.ini";
    EXPECT_TRUE(WritePrivateProfileString("S", nullptr, nullptr, none.c_str()));
    EXPECT_FALSE(CIniFile().Load(none.c_str()));
    EXPECT_EQ(EntriesInDir(), 3);  // and no temporary file is left behind
}

TEST_F(IniFiles, IntegersParseAsTheProfileCallDoes) {
    std::string path = Put("int.ini",
                           "[N]\nplain=1234\nneg= -17\nprefix=42abc\nword=abc\nempty=\n"
                           "big=99999999999999\nsmall=-99999999999999\nplus=+8\n");
    struct Case {
        const char* key;
        int expected;
    } cases[] = {{"plain", 1234}, {"neg", -17},    {"prefix", 42},      {"word", 0},
                 {"empty", 77},   {"missing", 77}, {"big", 2147483647}, {"small", -2147483647 - 1},
                 {"plus", 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(static_cast<int>(GetPrivateProfileInt("N", c.key, 77, path.c_str())), c.expected);
    }
}

TEST_F(IniFiles, BuffersAreCutAtWholeCharactersAndListsEndWithTwoNuls) {
    std::string path = Put("buf.ini", "[S]\nv=a" + kSenHaba + "\n[T]\nk1=1\nk2=2\n");
    char buf[16];
    std::memset(buf, '#', sizeof buf);
    // 4 bytes of room: "a" and one whole double-byte character, not half of the second.
    EXPECT_EQ(GetPrivateProfileString("S", "v", "", buf, 4, path.c_str()), 3u);
    EXPECT_EQ(std::string(buf), "a\x90\xFC");
    EXPECT_EQ(GetPrivateProfileString("S", "v", "", buf, 0, path.c_str()), 0u);
    EXPECT_EQ(buf[0], 'a');  // size 0 touches nothing
    EXPECT_EQ(vq::ProfileGetString(path.c_str(), "S", "v", "", 3), CString("a"));

    // Default: NULL is empty; trailing blanks are dropped.
    EXPECT_EQ(GetPrivateProfileString("S", "none", "def  ", buf, sizeof buf, path.c_str()), 3u);
    EXPECT_STREQ(buf, "def");
    EXPECT_EQ(GetPrivateProfileString("S", "none", nullptr, buf, sizeof buf, path.c_str()), 0u);

    EXPECT_EQ(GetPrivateProfileString("T", nullptr, nullptr, buf, sizeof buf, path.c_str()), 6u);
    EXPECT_EQ(std::string(buf, 7), std::string("k1\0k2\0\0", 7));
    EXPECT_EQ(GetPrivateProfileSectionNames(buf, 5, path.c_str()), 4u);  // "S\0T\0\0" needs 5
    EXPECT_EQ(std::string(buf, 5), std::string("S\0T\0\0", 5));
    EXPECT_EQ(GetPrivateProfileSectionNames(buf, 4, path.c_str()), 2u);  // truncated: size - 2
    EXPECT_EQ(std::string(buf, 4), std::string("S\0\0\0", 4));
    EXPECT_EQ(GetPrivateProfileString("Absent", nullptr, nullptr, buf, sizeof buf, path.c_str()),
              0u);
    EXPECT_EQ(std::string(buf, 2), std::string("\0\0", 2));
}

TEST_F(IniFiles, BadWritesFailCleanlyAndLeaveTheFileAlone) {
    const std::string before = "[S]\r\nk=1\r\n";
    std::string path = Put("s.ini", before);
    struct Case {
        const char* section;
        const char* key;
        const char* value;
    } cases[] = {
        {nullptr, "k", "v"},
        {"S", "k", "two\r\nlines"},
        {"S\nX", "k", "v"},
        {"S", "a=b", "v"},
        {"S", "[x]", "v"},
        {"S", ";c", "v"},
        {"S", "  ", "v"},
        // A name whose last byte is a lead byte without its trail byte (the reader would
        // take the ']' or '=' after it as the trail byte); a whole character is fine.
        {"S\x82", "k", "v"},
        {"S", "k\x82", "v"},
        {"S", "k\x82\xa0\x95", "v"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << &c - &cases[0]);
        EXPECT_FALSE(WritePrivateProfileString(c.section, c.key, c.value, path.c_str()));
    }
    EXPECT_EQ(Slurp(path), before);
    EXPECT_TRUE(
        WritePrivateProfileString(nullptr, nullptr, nullptr, path.c_str()));  // flush request

    // A folder in the way, a missing folder: FALSE, nothing created.
    EXPECT_FALSE(WritePrivateProfileString("S", "k", "v", dir.c_str()));
    EXPECT_FALSE(WritePrivateProfileString("S", "k", "v", (dir + "no/such.ini").c_str()));
    char buf[8];
    EXPECT_EQ(GetPrivateProfileString("S", "k", "d", buf, sizeof buf, dir.c_str()), 1u);
    EXPECT_EQ(EntriesInDir(), 1);
}

TEST_F(IniFiles, ReplacementKeepsModeAndFollowsLinks) {
    std::string path = Put("m.ini", "[S]\nk=1\n");
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    std::string link = dir + "link.ini";
    ASSERT_EQ(symlink(path.c_str(), link.c_str()), 0);
    ASSERT_TRUE(WritePrivateProfileString("S", "k", "2", link.c_str()));
    struct stat st;
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(Slurp(path), "[S]\nk=2\n");
    EXPECT_EQ(EntriesInDir(), 2);
}

// A file another program holds is not replaced; the write fails and leaves no temporary
// file behind.
TEST_F(IniFiles, AHeldFileIsLeftAlone) {
    const std::string path = Put("held.ini", "[S]\nk=1\n");
    const int holder = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_SH), 0);
    EXPECT_FALSE(WritePrivateProfileString("S", "k", "2", path.c_str()));
    ::close(holder);
    EXPECT_EQ(Slurp(path), "[S]\nk=1\n");
    EXPECT_EQ(EntriesInDir(), 1);
    EXPECT_TRUE(WritePrivateProfileString("S", "k", "2", path.c_str()));
    EXPECT_EQ(Slurp(path), "[S]\nk=2\n");
    EXPECT_EQ(EntriesInDir(), 1);
}

TEST(IniText, ParsesBinaryNoiseWithoutFailing) {
    std::string noise;
    unsigned x = 12345;
    for (int i = 0; i < 20000; ++i) {
        x = x * 1103515245u + 12345u;
        const char pool[] = "[]=;\r\n \tab\x81\x83\xE0\xFC\0";
        noise += pool[(x >> 16) % (sizeof pool - 1)];
    }
    CIniFile ini;
    ini.Parse(noise);
    for (const auto& s : ini.GetSectionNames()) {
        for (const auto& k : ini.GetKeyNames(s)) {
            std::string v;
            // Names holding a NUL cannot be asked for through a C string.
            if (s.str().find('\0') == std::string::npos &&
                k.str().find('\0') == std::string::npos) {
                EXPECT_TRUE(ini.Lookup(s, k, v));
            }
        }
    }
    EXPECT_TRUE(ini.Write("a", "b", "c"));
    EXPECT_EQ(ini.GetString("a", "b", "x"), CString("c"));
    // Names ending in a whole double-byte character read back as written.
    EXPECT_TRUE(ini.Write("a\x82\x5d", "b\x82\x3d", "d"));
    EXPECT_EQ(ini.GetString("a\x82\x5d", "b\x82\x3d", "x"), CString("d"));
}

}  // namespace
