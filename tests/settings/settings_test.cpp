/*
 * Runs the settings loaders and savers against real files: a case writes INI lines, calls a loader
 * and compares fields of a CAppSettings record, or calls a saver and compares the stored text. The
 * fixture gives a case a private folder tree, and the environment and program folder that lead
 * there must be set before InitSettingsPaths runs. Fractional values are stored as whole
 * thousandths, so DPI=400000 loads as 400.0. Further cases make a save fail or kill it part way,
 * check the unit conversions, and send the whole record through the files and back, byte for byte.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "document/killsave.h"
#include "platform/filereplace.h"
#include "platform/ini.h"
#include "platform/msgbox.h"
#include "settings/settings.h"

namespace fs = std::filesystem;

namespace {

// Binary mode keeps the \r\n line ends that the expected strings spell out. A file that cannot be
// opened reads as an empty string, so a missing file shows up as a failed comparison and not as an
// exception.
std::string ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Replaces the whole content of the file. The stream is flushed and closed on return, so a loader
// called on the next line already sees the bytes.
void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary);
    f << bytes;
}

// Every test gets its own settings and data folders under the test temp folder.
class SettingsStore : public ::testing::Test {
protected:
    // Sets the folders but does not call InitSettingsPaths, so a test can first put files into the
    // data folder and then watch what a first start makes of them.
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id and the test name keep test processes that run side by side out of one
        // another's folders. The path ends in a slash, so file names are simply appended to it.
        m_root = ::testing::TempDir() + "vq_settings_" + std::to_string(::getpid()) + "_" +
                 info->name() + "/";
        // A process id can come round again, so remains of an earlier run are cleared first; a
        // leftover INI would turn a first start into a later one.
        fs::remove_all(m_root);
        fs::create_directories(m_root + "data");
        // Only the data folder is created above. The config folder is left out on purpose of the
        // setup, because creating the settings folder is part of what InitSettingsPaths is tested
        // for.
        setenv("XDG_CONFIG_HOME", (m_root + "config").c_str(), 1);
        SetProgramFolder((m_root + "data").c_str());
    }
    void TearDown() override {
        unsetenv("XDG_CONFIG_HOME");
        SetProgramFolder(nullptr);
        fs::remove_all(m_root);
    }
    // Starts with these lines in the settings INI's [VarnelquistSettings] section.
    void Start(const std::string& keys) {
        // InitSettingsPaths comes first because it creates the folder the INI is written into. The
        // write then replaces the whole file, so a second Start in one test leaves no key of the
        // first behind. The other fields of cfg are not reset here; a test that needs fresh ones
        // assigns DefaultAppSettings() itself.
        InitSettingsPaths(cfg);
        WriteAll(GetSettingsIniPath(), "[VarnelquistSettings]\r\n" + keys);
    }
    // Returns the stored text of a key, not the parsed field, so a test can check the exact form a
    // saver wrote.
    std::string Value(const char* key) { return SettingsRead("VarnelquistSettings", key).str(); }

    std::string m_root;
    // What the loaders fill and the savers store: the test's own, not the application's.
    CAppSettings cfg = DefaultAppSettings();
};

// With no user files yet, InitSettingsPaths copies the program folder's ZOZOVEZI.INI to the
// settings INI path and default.cnv into the settings folder, and points the parameter file name
// at that copy and not at the program's own file.
TEST_F(SettingsStore, FoldersAndFirstStartCopies) {
    WriteAll(m_root + "data/ZOZOVEZI.INI", "[VarnelquistSettings]\r\nUnit=3\r\n");
    WriteAll(m_root + "data/default.cnv", "[cnv]\r\n");
    InitSettingsPaths(cfg);
    EXPECT_EQ(GetSettingsFolder(), m_root + "config/varnelquist/");
    EXPECT_TRUE(fs::is_directory(GetSettingsFolder()));
    EXPECT_EQ(ReadAll(GetSettingsIniPath()), "[VarnelquistSettings]\r\nUnit=3\r\n");
    EXPECT_EQ(ReadAll(GetSettingsFolder() + "default.cnv"), "[cnv]\r\n");
    EXPECT_EQ(cfg.m_strParamFileName.str(), GetSettingsFolder() + "default.cnv");

    // Later starts keep the user's files.
    WriteAll(GetSettingsIniPath(), "[VarnelquistSettings]\r\nUnit=1\r\n");
    // Both files now differ from the ones in the data folder, so a copy made again by the second
    // call would show as Unit=3 or as "[cnv]".
    WriteAll(GetSettingsFolder() + "default.cnv", "mine");
    InitSettingsPaths(cfg);
    EXPECT_EQ(Value("Unit"), "1");
    EXPECT_EQ(ReadAll(GetSettingsFolder() + "default.cnv"), "mine");
}

// LoadDefaultSettings applies LineDeg, SelTextSize, Edge and Plot only after a valid Speckle pair.
// The four refused forms are a missing key, a single number, a number one above the limit and a
// negative one; after each of them the other fields must keep their earlier values although the
// file holds good ones.
TEST_F(SettingsStore, SpeckleGatesTheRestOfTheDefaults) {
    const std::string rest = "LineDeg=30000\r\nSelTextSize=10000,20000\r\nEdge=1\r\nPlot=0\r\n";
    for (const char* speckle :
         {"", "Speckle=5000\r\n", "Speckle=1000001,5\r\n", "Speckle=-1,5\r\n"}) {
        cfg = DefaultAppSettings();
        Start(speckle + rest);
        cfg.m_dLineDeg = 45.0;  // as at start-up, before the file held this LineDeg
        LoadDefaultSettings(cfg);
        EXPECT_EQ(cfg.m_dLineDeg, 45.0) << speckle;
        EXPECT_EQ(cfg.m_dSelTextMin, 8.0) << speckle;
        EXPECT_EQ(cfg.m_dSelTextMax, 80.0) << speckle;
        EXPECT_EQ(cfg.m_bEdgeVectorize, 0) << speckle;
        EXPECT_EQ(cfg.m_nPlot, 1) << speckle;
    }
    cfg = DefaultAppSettings();
    // The upper limit itself is accepted: 1000000 loads as 1000.0, while 1000001 in the loop above
    // closed the gate. With the gate open, the same remaining lines now take effect, such as
    // LineDeg=30000 as 30.0.
    Start("Speckle=2500,1000000\r\n" + rest);
    LoadDefaultSettings(cfg);
    EXPECT_EQ(cfg.m_dSpeckleWidth, 2.5);
    EXPECT_EQ(cfg.m_dSpeckleHeight, 1000.0);
    EXPECT_EQ(cfg.m_dLineDeg, 30.0);
    EXPECT_EQ(cfg.m_dSelTextMin, 10.0);
    EXPECT_EQ(cfg.m_dSelTextMax, 20.0);
    EXPECT_EQ(cfg.m_bEdgeVectorize, 1);
    EXPECT_EQ(cfg.m_nPlot, 0);
}

// The DPI limits are inclusive: 30000 and 2000000 load as 30.0 and 2000.0, while 29999 and 2000001
// leave 200.0. The SelTextSize rows carry a valid Speckle so that the pair is looked at. There
// 5000,500000 is refused as a whole, yet 400000,8000 is taken, so the loader does not demand that
// the minimum be the smaller one.
TEST_F(SettingsStore, DefaultsDialogRanges) {
    const struct {
        const char* keys;
        int unit;
        double dpi;
        double selMin, selMax;
    } cases[] = {
        {"DPI=29999\r\n", 0, 200.0, 8, 80},
        {"DPI=30000\r\n", 0, 30.0, 8, 80},
        {"DPI=2000000\r\n", 0, 2000.0, 8, 80},
        {"DPI=2000001\r\nUnit=5\r\n", 2, 200.0, 8, 80},  // both out of range: unchanged
        {"Unit=4\r\nDPI=400000\r\n", 4, 400.0, 8, 80},
        {"Speckle=1,1\r\nSelTextSize=5000,500000\r\n", 0, 200.0, 8, 80},
        {"Speckle=1,1\r\nSelTextSize=400000,8000\r\n", 0, 200.0, 400, 8},
        {"Speckle=1,1\r\nSelTextSize=junk\r\n", 0, 200.0, 8, 80},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "unit " << c.unit << " "
                                        << "dpi " << c.dpi << " "
                                        << "selMin " << c.selMin);
        cfg = DefaultAppSettings();
        // Starting from 2 keeps three outcomes apart: an out-of-range Unit=5 leaves the 2, a
        // missing key sets 0, and a valid Unit=4 sets 4. With the default as the start value,
        // "unchanged" and "missing" could look the same.
        cfg.m_nDisplayUnit = 2;  // what "unchanged" keeps
        Start(c.keys);
        LoadDefaultSettings(cfg);
        if (std::string(c.keys).find("Unit=") != std::string::npos)
            EXPECT_EQ(cfg.m_nDisplayUnit, c.unit) << c.keys;
        else
            EXPECT_EQ(cfg.m_nDisplayUnit, 0) << c.keys << "a missing unit is millimetres";
        EXPECT_EQ(cfg.m_dDefaultResolution, c.dpi) << c.keys;
        EXPECT_EQ(cfg.m_dSelTextMin, c.selMin) << c.keys;
        EXPECT_EQ(cfg.m_dSelTextMax, c.selMax) << c.keys;
    }
}

// Sixteen widths and the fifteen limits between them, in thousandths: the first limit, 150, lies
// between the widths 100 and 200 and loads as 0.15. Both lists are complete, so a test that adds
// lines to them sees only the effect of its own lines.
const char* kWidths =
    "LWidth=100,200,300,400,500,600,700,800,900,1000,1100,1200,1300,1400,1500,1600\r\n"
    "LWidthMax=150,250,350,450,550,650,750,850,950,1050,1150,1250,1350,1450,1550\r\n";

TEST_F(SettingsStore, LineTypeAcceptsEverySixteenWidthClasses) {
    // A saved width class of 8 or more is kept (0..15), so the widths apply.
    Start(std::string(kWidths) + "LPitch2=2000,500,2000,500,2000,500\r\nLType=2,8\r\n");
    LoadLineWidthSettings(cfg);
    EXPECT_EQ(cfg.m_nCurLineType, 2);
    EXPECT_EQ(cfg.m_nCurLineWidth, 8);
    EXPECT_EQ(cfg.m_LineWidthTable.m_Widths[15], 1.6);
    EXPECT_EQ(cfg.m_LineWidthTable.m_Limits[0], 0.15);
    EXPECT_EQ(cfg.m_LineTypeTable.m_Pitch[2][1], 0.5);
}

// LType holds the line type, 0 to 4, and the width class, 0 to 15. The cases break one bound each,
// drop the second number, or leave the key out. The width table and the width class then stay at
// their defaults even though the width lists are valid, but the pitch rows are still applied.
TEST_F(SettingsStore, LineTypeOutOfRangeKeepsWidthsButAppliesPitches) {
    for (const char* ltype :
         {"LType=5,0\r\n", "LType=2,16\r\n", "LType=-1,3\r\n", "LType=3\r\n", ""}) {
        cfg = DefaultAppSettings();
        Start(std::string(kWidths) + "LPitch1=7000,3000,1000,1000,1000,1000\r\n" + ltype);
        LoadLineWidthSettings(cfg);
        EXPECT_EQ(cfg.m_LineWidthTable, CLineWidthTable()) << ltype;
        EXPECT_EQ(cfg.m_nCurLineWidth, 0) << ltype;
        EXPECT_EQ(cfg.m_LineTypeTable.m_Pitch[1][0], 7.0) << ltype;
        // Rows without a key take the fallback pitch, not the table's start values.
        EXPECT_EQ(cfg.m_LineTypeTable.m_Pitch[0][0], 0.3) << ltype;
        EXPECT_EQ(cfg.m_LineTypeTable.m_Pitch[4][0], 4.0) << ltype;
        EXPECT_EQ(cfg.m_LineTypeTable.m_Pitch[3][5], 0.3) << ltype;
    }
    // Without a valid width list nothing at all changes.
    cfg = DefaultAppSettings();
    // Three widths in place of sixteen end the load before the pitches, so the valid LPitch1 and
    // LType lines have no effect either. This is the opposite of the cases above, where only LType
    // was bad.
    Start("LWidth=1,2,3\r\nLPitch1=7000,3000,1000,1000,1000,1000\r\nLType=1,1\r\n");
    LoadLineWidthSettings(cfg);
    EXPECT_EQ(cfg.m_LineTypeTable, CLineTypeTable());
}

// One bad number spoils its whole pitch row. Row 0 has a zero, row 1 a negative number, row 3
// something that is no number, and row 4 has no key; all of them must take the fallback row. Row 2
// is valid and loads as 1.5 throughout.
TEST_F(SettingsStore, DashValuesMustBePositive) {
    Start(std::string(kWidths) +
          "LPitch0=1000,0,1000,1000,1000,1000\r\n"
          "LPitch1=-5000,2000,1000,1000,1000,1000\r\n"
          "LPitch2=1500,1500,1500,1500,1500,1500\r\n"
          "LPitch3=1000,1000,x,1000,1000,1000\r\n"
          "LType=0,0\r\n");
    LoadLineWidthSettings(cfg);
    for (int row = 0; row < 5; ++row) {
        int def[6];
        // The fallback pitches come in thousandths like the stored ones, hence the division: a
        // fallback of 4000 is expected as 4.0.
        DefaultLinePitch(row, def);
        for (int i = 0; i < 6; ++i) {
            double expected = row == 2 ? 1.5 : def[i] / 1000.0;
            EXPECT_EQ(cfg.m_LineTypeTable.m_Pitch[row][i], expected) << row << "," << i;
            EXPECT_GT(cfg.m_LineTypeTable.m_Pitch[row][i], 0.0);
        }
    }
}

// One cell is changed in each table, at or near its end, so that a saver or loader that stops
// short is noticed. The stored LPitch4 line shows five untouched start values followed by the
// changed 2.5 as 2500.
TEST_F(SettingsStore, LineWidthSettingsRoundTrip) {
    Start("");
    cfg.m_LineWidthTable.m_Widths[3] = 0.8;
    cfg.m_LineWidthTable.m_Limits[14] = 7.75;
    cfg.m_LineTypeTable.m_Pitch[4][5] = 2.5;
    cfg.m_nCurLineType = 4;
    cfg.m_nCurLineWidth = 12;
    const CLineWidthTable widths = cfg.m_LineWidthTable;
    const CLineTypeTable types = cfg.m_LineTypeTable;
    SaveLineWidthSettings(cfg);
    EXPECT_EQ(Value("LType"), "4,12");
    EXPECT_EQ(Value("LPitch4"), "4000,1000,1000,1000,1000,2500");
    // The record goes back to its defaults before loading; otherwise a loader that did nothing
    // would pass. Calling InitSettingsPaths again does not touch the INI that was just saved.
    cfg = DefaultAppSettings();
    InitSettingsPaths(cfg);
    LoadLineWidthSettings(cfg);
    EXPECT_EQ(cfg.m_LineWidthTable, widths);
    EXPECT_EQ(cfg.m_LineTypeTable, types);
    EXPECT_EQ(cfg.m_nCurLineWidth, 12);
}

TEST_F(SettingsStore, HatchStyleDefaultsByCase) {
    std::string v27, v28;
    for (int i = 0; i < 28; ++i) {
        // Item i is (i + 1) * 500, so a value tells its position: the first, 500, loads as 0.5 and
        // the last, 14000, as 14.0. The two strings differ only in the final item.
        std::string item = std::to_string((i + 1) * 500);
        if (i < 27) v27 += (i ? "," : "") + item;
        v28 += (i ? "," : "") + item;
    }
    Start("HatchStyle=" + v27 + "\r\n");
    LoadHatchStyle(cfg);
    EXPECT_EQ(cfg.m_HatchParams[3], 45.0);
    EXPECT_EQ(cfg.m_HatchParams[12], 1.6);
    EXPECT_EQ(cfg.m_HatchParams[27], 50.0);

    Start("");
    LoadHatchStyle(cfg);
    EXPECT_EQ(cfg.m_HatchParams[3], 135.0);

    Start("HatchStyle=" + v28 + "\r\n");
    LoadHatchStyle(cfg);
    EXPECT_EQ(cfg.m_HatchParams[0], 0.5);
    EXPECT_EQ(cfg.m_HatchParams[27], 14.0);
}

// Unlike the width lists, a full hatch list is repaired entry by entry. A spacing of zero or less
// would give a drawing loop no progress, and a growth of 0.5 would shrink its steps. The -28.0 at
// index 17 cancels the 28.0 at index 16, leaving a step of nothing. Zero stays valid for an angle.
TEST_F(SettingsStore, HatchValuesThatCouldNeverEndFallBackToDefaults) {
    std::vector<long long> v = {45000, 0,     45000, 135000, -10000, 10000, 45000, 3000,   10000, 0,
                                0,     0,     500,   0,      0,      18000, 28000, -28000, 2000,  0,
                                18000, 28000, 2000,  2000,   45000,  3000,  10000, 50000};
    std::string value;
    for (size_t i = 0; i < v.size(); ++i) value += (i ? "," : "") + std::to_string(v[i]);
    Start("HatchStyle=" + value + "\r\n");
    LoadHatchStyle(cfg);
    EXPECT_EQ(cfg.m_HatchParams[1], 10.0);   // spacing 0
    EXPECT_EQ(cfg.m_HatchParams[4], 10.0);   // spacing -10
    EXPECT_EQ(cfg.m_HatchParams[10], 16.0);  // cell 0
    EXPECT_EQ(cfg.m_HatchParams[12], 1.6);   // growth 0.5
    EXPECT_EQ(cfg.m_HatchParams[13], 1.6);   // first spacing 0
    EXPECT_EQ(cfg.m_HatchParams[17], 2.0);   // a gap that swallows its block
    EXPECT_EQ(cfg.m_HatchParams[19], 0.0);   // angles are free
    EXPECT_EQ(cfg.m_HatchParams[3], 135.0);  // sound values stay
}

// Blanks around the value are cut off, while those inside the path stay. An empty value counts as
// no value and leaves the field as it was.
TEST_F(SettingsStore, ParamFileNameKeepsTheWholePath) {
    Start("ParamFileName=  /home/user/My Params/drawing set.cnv  \r\n");
    LoadParamFileName(cfg);
    EXPECT_EQ(cfg.m_strParamFileName.str(), "/home/user/My Params/drawing set.cnv");

    Start("ParamFileName=\r\n");
    // Has to follow Start, because InitSettingsPaths in there sets this same field to the
    // default.cnv path and would overwrite "kept".
    cfg.m_strParamFileName = "kept";
    LoadParamFileName(cfg);
    EXPECT_EQ(cfg.m_strParamFileName.str(), "kept");
}

// The separator is added only where it is lacking, so the second row does not end in two slashes.
// cfg is carried from row to row, yet the row without a key yields "/" and not the folder loaded
// before it.
TEST_F(SettingsStore, WorkDirectoryGetsItsSeparator) {
    const struct {
        const char* keys;
        const char* dir;
    } cases[] = {{"WorkDirectory=/srv/work\r\n", "/srv/work/"},
                 {"WorkDirectory=/srv/work/\r\n", "/srv/work/"},
                 {"", "/"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << &c - &cases[0]);
        Start(c.keys);
        CString out;
        LoadWorkDirectory(cfg, &out);
        EXPECT_EQ(out.str(), c.dir);
    }
}

// With all eight numbers present, each field is checked by itself: precision 11 is out of range
// and becomes 5, width 200 means 0.2 and becomes 5.0, and the good fields around them are kept.
TEST_F(SettingsStore, ConvertSettingsChecks) {
    Start("Convert=1,11,200,0,2500,12000,1,7\r\n");
    LoadConvertSettings(cfg);
    const CConvertSettings& c = cfg.m_ConvertSettings;
    EXPECT_EQ(c.m_nMode, 1);
    EXPECT_EQ(c.m_nPrecision, 5);
    EXPECT_EQ(c.m_dMaxWidth, 5.0);  // 0.2 is below 0.3
    EXPECT_EQ(c.m_bDelete, 0);
    EXPECT_EQ(c.m_dTilt, 2.5);
    EXPECT_EQ(c.m_dLength, 12.0);
    EXPECT_EQ(c.m_bHVCorrect, 1);
    EXPECT_EQ(c.m_bGap, 0);  // out of range gives 0, not the missing-key 1

    // Three numbers are too few, so even the valid leading 1 is dropped and the mode returns to 0.
    // The last field becomes 1 here, whereas the out-of-range 7 above made it 0.
    Start("Convert=1,2,3\r\n");
    LoadConvertSettings(cfg);
    EXPECT_EQ(cfg.m_ConvertSettings.m_nMode, 0);
    EXPECT_EQ(cfg.m_ConvertSettings.m_bGap, 1);
}

// LoadDefaultSettings must run first: without a ConvertText key the smallest text size is worked
// out from the resolution in the record. Eight pixels at 400 dpi are 8 / 400 inch, about 0.508 mm;
// with the start value of 200 dpi it would be twice that.
TEST_F(SettingsStore, TextConversionDefaultsFollowTheResolution) {
    Start("DPI=400000\r\n");
    LoadDefaultSettings(cfg);
    LoadTextConvertSettings(cfg);
    EXPECT_EQ(cfg.m_TextConvert.m_dMinSize, UnitToMm(UNIT_PIXEL, 8, 400.0));
    EXPECT_EQ(cfg.m_TextConvert.m_dMaxSize, 5.08);
    EXPECT_EQ(cfg.m_TextConvert.m_nConfidence, 90);
}

// DimnFont is six numbers and then the face, which takes the rest of the line, blanks included.
// The character set is not among the stored values, so the loader supplies it. In DimnStyle the
// first number is a plain code and the others are thousandths: 2500 loads as 2.5.
TEST_F(SettingsStore, DimensionFontFaceMayHoldBlanks) {
    Start(
        "DimnStyle=1,6000,3000,2500,12000,30000,45000\r\n"
        "DimnFont=20,8,700,1,0,257,IPA Gothic Bold\r\n");
    LoadDimensionStyle(cfg);
    EXPECT_EQ(cfg.m_DimensionStyle.m_nEndMark, 1);
    EXPECT_EQ(cfg.m_DimensionStyle.m_dOvershoot, 2.5);
    EXPECT_EQ(cfg.m_DimensionStyle.m_dSlashAngle, 45.0);
    EXPECT_EQ(cfg.m_DimensionFont.lfHeight, 20);
    EXPECT_EQ(cfg.m_DimensionFont.lfWeight, 700);
    EXPECT_EQ(cfg.m_DimensionFont.lfItalic, 1);
    EXPECT_EQ(cfg.m_DimensionFont.lfStrikeOut, 1);  // the low byte of 257
    EXPECT_STREQ(cfg.m_DimensionFont.lfFaceName, "IPA Gothic Bold");
    EXPECT_EQ(cfg.m_DimensionFont.lfCharSet, SHIFTJIS_CHARSET);

    // Two style numbers where seven are needed, and a font line without a face: both records go
    // back to their defaults as a whole, including the height of 20 and the weight of 700 loaded
    // above.
    Start("DimnStyle=1,2\r\nDimnFont=20,8,700,1,0,0\r\n");
    LoadDimensionStyle(cfg);
    EXPECT_EQ(cfg.m_DimensionStyle.m_dEndMarkLength, 5.0);
    EXPECT_EQ(cfg.m_DimensionFont, DefaultDimensionFont());

    cfg.m_DimensionFont.lfHeight = 30;
    SaveDimensionStyle(cfg);
    EXPECT_EQ(Value("DimnStyle"), "0,5000,2000,2000,10000,20000,60000");
    EXPECT_EQ(Value("DimnFont"),
              "30,0,400,0,0,0,\x82\x6c\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4e");
}

// The third and fourth numbers become the select and guide colors. The layer color is set to 3
// beforehand to show that a successful load resets it to 0.
TEST_F(SettingsStore, ColorsApplyOnlyWithValidIndexes) {
    Start("Colors=1,1,6,8,1\r\n");
    cfg.m_ColorTable.m_nLayerColor = 3;
    LoadColors(cfg);
    EXPECT_EQ(cfg.m_ColorTable.m_nSelectColor, 6);
    EXPECT_EQ(cfg.m_ColorTable.m_nGuideColor, 8);
    EXPECT_EQ(cfg.m_ColorTable.m_nLayerColor, 0);
    EXPECT_EQ(cfg.m_nColorSettings[4], 1);

    // A single index out of range, the 16, refuses the whole line: the first entry stays 0
    // although the 1 stored for it is fine.
    cfg = DefaultAppSettings();
    Start("Colors=1,1,16,8,1\r\n");
    LoadColors(cfg);
    EXPECT_EQ(cfg.m_ColorTable.m_nSelectColor, 4);
    EXPECT_EQ(cfg.m_nColorSettings[0], 0);

    // The background saver keeps the stored first four values.
    Start("Colors=1,0,2,6,0\r\n");
    // LoadColors has not been run on the new line, so the record and the file disagree on purpose.
    // SaveBackgroundColor takes only the fifth value from the record, so the 10 does not reach the
    // file; SaveColors then writes all five from the record.
    cfg.m_nColorSettings[2] = 10;
    cfg.m_nColorSettings[4] = 1;
    SaveBackgroundColor(cfg);
    EXPECT_EQ(Value("Colors"), "1,0,2,6,1");
    SaveColors(cfg);
    EXPECT_EQ(Value("Colors"), "0,0,10,12,1");
}

// Two of the three PntMode numbers are enough: the missing third leaves the point kinds at 15.
// This loader also reads LineDeg, and does so without a Speckle line, unlike LoadDefaultSettings.
TEST_F(SettingsStore, PointModeTakesTheFieldsThatParse) {
    Start("PntMode=1,3\r\nLineDeg=15500\r\n");
    LoadPointMode(cfg);
    EXPECT_EQ(cfg.m_nPointMode, 1);
    EXPECT_EQ(cfg.m_nPointSearchArea, 3);
    EXPECT_EQ(cfg.m_nPointKinds, 15u);
    EXPECT_EQ(cfg.m_dLineDeg, 15.5);
    cfg.m_nPointKinds = 31;
    SavePointMode(cfg);
    EXPECT_EQ(Value("PntMode"), "1,3,31");
}

// The empty entry keeps its number when saved, so "third" is stored as TStackItem3 and the count
// is 3. Loading leaves out the empty one, which gives two entries.
TEST_F(SettingsStore, TextStackSkipsEmptyItemsButCountsThem) {
    Start("");
    CStringArray items;
    items.Add("first");
    items.Add("");
    items.Add("third");
    SaveTextStack(items);
    EXPECT_EQ(SettingsRead("TextStack", "TStackCount").str(), "3");
    EXPECT_EQ(SettingsRead("TextStack", "TStackItem2").str(), "");
    EXPECT_EQ(SettingsRead("TextStack", "TStackItem3").str(), "third");
    CStringArray loaded;
    LoadTextStack(loaded);
    ASSERT_EQ(loaded.GetSize(), 2);
    EXPECT_EQ(loaded[0].str(), "first");
    EXPECT_EQ(loaded[1].str(), "third");

    // Items past the count are not read, whatever the count claims.
    WriteAll(GetSettingsIniPath(),
             "[TextStack]\r\nTStackCount=2000000000\r\nTStackItem7=a\r\nTStackItem1=b\r\n");
    loaded.RemoveAll();
    LoadTextStack(loaded);
    // The entries are ordered by their number and not by their place in the file, so item 1 comes
    // before item 7. With a count of 1 below, item 7 lies past the end and is dropped.
    ASSERT_EQ(loaded.GetSize(), 2);
    EXPECT_EQ(loaded[0].str(), "b");
    WriteAll(GetSettingsIniPath(),
             "[TextStack]\r\nTStackCount=1\r\nTStackItem7=a\r\nTStackItem1=b\r\n");
    loaded.RemoveAll();
    LoadTextStack(loaded);
    EXPECT_EQ(loaded.GetSize(), 1);
}

TEST_F(SettingsStore, TextStackIsReadWholeInOneWalkAndSavedInOneReplacement) {
    // The recorder takes the place of the message box service until the scope ends, so the failing
    // save below is counted and does not wait for somebody to press a button.
    CMessageBoxRecorder boxes;
    CScopedMessageBoxService scope(&boxes);
    Start("Unit=2\r\n");
    // A damaged count, a long entry, a repeated key (the first counts), keys in any order.
    const std::string longItem = std::string(300, 'x') + "\x83\xd3" + std::string(300, 'y');
    WriteAll(GetSettingsIniPath(), "[TextStack]\r\nTStackCount=2147483647\r\nTStackItem3=c\r\n"
                                   "TStackItem1=" + longItem + "\r\nTStackItem1=other\r\n"
                                   "[VarnelquistSettings]\r\nUnit=2\r\n");
    CStringArray loaded;
    LoadTextStack(loaded);
    ASSERT_EQ(loaded.GetSize(), 2);
    EXPECT_EQ(loaded[0].str(), longItem);
    EXPECT_EQ(loaded[1].str(), "c");

    // Thirteen entries: the file is replaced once, the section stands once, whole.
    CStringArray items;
    for (int i = 0; i < 13; ++i) items.Add(CString(i == 5 ? longItem : "item" + std::to_string(i)));
    int replaced = 0;
    // The hook counts the replacements and still carries them out, so the save succeeds as usual.
    // A count of 1 proves that the thirteen entries went out together and not as one file rewrite
    // per key.
    SetReplaceFileHook([&replaced](const char* from, const char* to) {
        ++replaced;
        return ::rename(from, to) == 0 ? TRUE : FALSE;
    });
    EXPECT_TRUE(SaveTextStack(items));
    SetReplaceFileHook(nullptr);
    EXPECT_EQ(replaced, 1);
    const std::string saved = ReadAll(GetSettingsIniPath());
    // The first and the last find of the section name are the same position only if the section
    // occurs once, so the old section was replaced and not joined by a second one.
    EXPECT_EQ(saved.find("[TextStack]"), saved.rfind("[TextStack]"));
    EXPECT_EQ(Value("Unit"), "2");
    loaded.RemoveAll();
    LoadTextStack(loaded);
    ASSERT_EQ(loaded.GetSize(), 13);
    EXPECT_EQ(loaded[5].str(), longItem);
    EXPECT_EQ(loaded[12].str(), "item12");

    // A save that cannot write leaves the file as it was and tells the user.
    SetReplaceFileHook([](const char*, const char*) { return FALSE; });
    CStringArray other;
    other.Add("new");
    EXPECT_FALSE(SaveTextStack(other));
    SetReplaceFileHook(nullptr);
    EXPECT_EQ(ReadAll(GetSettingsIniPath()), saved);
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].id, 50016u);
}

TEST_F(SettingsStore, ATextStackSaveKilledAtAnyStepLeavesTheOldStackOrTheNew) {
    Start("Unit=2\r\n");
    CStringArray before, after;
    for (int i = 0; i < 13; ++i) {
        before.Add(CString("old" + std::to_string(i)));
        after.Add(CString("new" + std::to_string(i)));
    }
    ASSERT_TRUE(SaveTextStack(before));
    const std::string oldFile = ReadAll(GetSettingsIniPath());
    // The run with 0 lets the save finish and returns its number of steps, and the file it leaves
    // is the reference for the new state. The runs with k from 1 to that number stop at step k and
    // return -1.
    const long steps = killsave::RunSave([&] { return SaveTextStack(after) != FALSE; }, 0);
    ASSERT_GT(steps, 0);
    const std::string newFile = ReadAll(GetSettingsIniPath());
    for (long k = 1; k <= steps; ++k) {
        SCOPED_TRACE(k);
        // Each round starts again from the old file; without this, a round whose save got through
        // would hide what a kill at the next step does. Afterwards the bytes must match one of the
        // two files exactly, and the last entry must belong to the same stack.
        WriteAll(GetSettingsIniPath(), oldFile);
        EXPECT_EQ(killsave::RunSave([&] { return SaveTextStack(after) != FALSE; }, k), -1);
        const std::string now = ReadAll(GetSettingsIniPath());
        EXPECT_TRUE(now == oldFile || now == newFile);
        CStringArray loaded;
        LoadTextStack(loaded);
        ASSERT_EQ(loaded.GetSize(), 13);
        EXPECT_EQ(loaded[12].str(), now == oldFile ? "old12" : "new12");
    }
}

// WindowPos holds ten numbers: flags, show command, two points and a rectangle. The nine written
// by hand below are refused. Negative coordinates are valid in both positions, and a key not yet
// stored makes the loader return false.
TEST_F(SettingsStore, WindowAndDialogPositions) {
    Start("");
    CWindowPlacement wp;
    EXPECT_FALSE(LoadWindowPos(&wp));
    wp.flags = 2;
    wp.showCmd = 3;
    wp.ptMinPosition = POINT{-1, -1};
    wp.rcNormalPosition = RECT{10, 20, 800, 600};
    SaveWindowPos(wp);
    CWindowPlacement back;
    ASSERT_TRUE(LoadWindowPos(&back));
    EXPECT_EQ(back, wp);
    SettingsWrite("Settings", "WindowPos", "2,3,-1,-1,0,0,10,20,800");
    EXPECT_FALSE(LoadWindowPos(&back));

    POINT pt;
    EXPECT_FALSE(LoadDialogPos(&pt));
    SaveDialogPos(-40, 300);
    ASSERT_TRUE(LoadDialogPos(&pt));
    EXPECT_EQ(pt, (POINT{-40, 300}));
    EXPECT_EQ(SettingsRead("States", "DialogPos0").str(), "-40,300");
}

TEST_F(SettingsStore, FontFaceFileAndFontSetting) {
    // The side file must exist before Start, because InitSettingsPaths reads the face from it.
    // LoadFontSetting falls back on that face while the INI has no Font key, and the saved key
    // wins afterwards.
    WriteAll(m_root + "data/vdxffnt.ini", "IPAMincho");
    Start("");
    EXPECT_STREQ(cfg.m_szFontFaceFile, "IPAMincho");
    char face[64];
    LoadFontSetting(cfg, face, sizeof face);
    EXPECT_STREQ(face, "IPAMincho");
    SaveFontSetting("IPAGothic");
    LoadFontSetting(cfg, face, sizeof face);
    EXPECT_STREQ(face, "IPAGothic");
    // At most 32 bytes of the side file are the face.
    WriteAll(m_root + "data/vdxffnt.ini", std::string(40, 'F'));
    LoadFontFaceFile(cfg);
    EXPECT_EQ(std::string(cfg.m_szFontFaceFile), std::string(32, 'F'));
}

TEST_F(SettingsStore, PaperSettingsFileRoundTrip) {
    Start("");
    EXPECT_EQ(cfg.m_PaperSettings, CPaperSettings());
    cfg.m_PaperSettings.m_nPaper = 12;
    cfg.m_PaperSettings.m_nWidth = 640;
    cfg.m_PaperSettings.m_nHeight = 480;
    cfg.m_PaperSettings.m_nOrientation = 0;
    cfg.m_PaperSettings.m_nPrintOffset = 0;
    cfg.m_PaperSettings.m_dMarginLeft = 12.5;
    cfg.m_PaperSettings.m_dMarginBottom = -0.25;
    const CPaperSettings saved = cfg.m_PaperSettings;
    ASSERT_TRUE(SavePaperSettings(cfg));
    std::string bytes = ReadAll(GetSettingsFolder() + "paper.ini");
    ASSERT_EQ(bytes.size(), 56u);
    // The record is binary with the low byte first: 640 is 0x280 and is stored as 80 02 00 00. The
    // explicit length of 4 is needed because a plain literal would end at the first zero byte.
    EXPECT_EQ(bytes.substr(0, 4), std::string("\x03\x20\x00\x00", 4));
    EXPECT_EQ(bytes.substr(8, 4), std::string("\x80\x02\x00\x00", 4));  // 640

    cfg.m_PaperSettings = CPaperSettings();
    LoadPaperSettings(cfg);
    EXPECT_EQ(cfg.m_PaperSettings, saved);

    // A wrong tag or a short record leaves the settings alone.
    bytes[0] = 0x04;
    WriteAll(GetSettingsFolder() + "paper.ini", bytes);
    cfg.m_PaperSettings = CPaperSettings();
    LoadPaperSettings(cfg);
    EXPECT_EQ(cfg.m_PaperSettings, CPaperSettings());
    // The tag is put right again so that the cut to 30 of the 56 bytes is the only reason left for
    // refusing the record.
    bytes[0] = 0x03;
    WriteAll(GetSettingsFolder() + "paper.ini", bytes.substr(0, 30));
    LoadPaperSettings(cfg);
    EXPECT_EQ(cfg.m_PaperSettings, CPaperSettings());

    // A folder in the file's place cannot be written.
    fs::remove(GetSettingsFolder() + "paper.ini");
    fs::create_directory(GetSettingsFolder() + "paper.ini");
    EXPECT_FALSE(SavePaperSettings(cfg));
}

// Fractions beyond the thousandth are cut off: 1.2345 becomes 1234.5 and is stored as 1234. The
// speckle height was not changed, so its start value of 5.0 stands beside it as 5000.
TEST_F(SettingsStore, DefaultsSaverWritesItsGroup) {
    Start("");
    cfg.m_nDisplayUnit = 3;
    cfg.m_dDefaultResolution = 300.5;
    cfg.m_dSpeckleWidth = 1.2345;
    cfg.m_dLineDeg = 22.5;
    cfg.m_strWorkDirectory = "/tmp/w/";
    SaveDefaultSettings(cfg);
    EXPECT_EQ(Value("SurveyMode"), "1");
    EXPECT_EQ(Value("Unit"), "3");
    EXPECT_EQ(Value("DPI"), "300500");
    EXPECT_EQ(Value("Speckle"), "1234,5000");  // truncated, not rounded
    EXPECT_EQ(Value("LineDeg"), "22500");
    EXPECT_EQ(Value("SelTextSize"), "8000,80000");
    EXPECT_EQ(Value("Edge"), "0");
    EXPECT_EQ(Value("Plot"), "1");
    EXPECT_EQ(Value("WorkDirectory"), "/tmp/w/");
}

TEST_F(SettingsStore, ASaverThatCannotWriteTellsTheUserOnce) {
    CMessageBoxRecorder boxes;
    CScopedMessageBoxService scope(&boxes);
    Start("Unit=2\r\n");
    EXPECT_TRUE(SaveDefaultSettings(cfg));
    EXPECT_TRUE(boxes.calls.empty());
    // The folder cannot take a new file: every key of the group fails, one message.
    const std::string before = ReadAll(GetSettingsIniPath());
    fs::permissions(GetSettingsFolder(), fs::perms::owner_read | fs::perms::owner_exec);
    // The hook is needed as well as the permissions, since root may write into a read-only folder
    // and the save would then succeed. The defaults saver writes several keys but reports once;
    // the second message belongs to SavePointMode.
    SetReplaceFileHook([](const char*, const char*) { return FALSE; });
    cfg.m_nDisplayUnit = 4;
    EXPECT_FALSE(SaveDefaultSettings(cfg));
    EXPECT_FALSE(SavePointMode(cfg));
    SetReplaceFileHook(nullptr);
    // Write permission has to come back before the test ends, or TearDown could not remove the
    // files in this folder.
    fs::permissions(GetSettingsFolder(), fs::perms::owner_all);
    ASSERT_EQ(boxes.calls.size(), 2u);
    EXPECT_EQ(boxes.calls[0].id, 50016u);
    EXPECT_EQ(boxes.calls[1].id, 50016u);
    EXPECT_EQ(ReadAll(GetSettingsIniPath()), before);
}

// An inch counts as 25.399999 mm and results are rounded to six decimals. So 25.4 mm at 200 dpi is
// 25.4 / 25.399999 * 200, or 200.000008 pixels, and not an even 200. Rows without a pixel unit
// pass a dpi of 0, which must not matter to them.
TEST(Units, ConversionsUseTheStoredInchFactor) {
    const struct {
        double (*fn)(int, double, double);
        int unit;
        double value;
        double dpi;
        double expected;
    } cases[] = {
        {UnitToPixel, UNIT_MM, 25.4, 200.0, 200.000008},
        {UnitToMm, UNIT_INCH, 1.0, 200.0, 25.399999},
        {UnitToPixel, UNIT_INCH, 1.0, 200.0, 200.0},
        {UnitToMm, UNIT_PIXEL, 200.0, 200.0, 25.399999},
        {UnitToMm, UNIT_CM, 1.5, 0, 15.0},
        {UnitToMm, UNIT_M, 0.0012345678, 0, 1.234568},
        {UnitToCm, UNIT_INCH, 2.0, 0, 5.08},
        {UnitToMeter, UNIT_PIXEL, 400.0, 400.0, 0.0254},
        {UnitToInch, UNIT_CM, 2.5399999, 0, 1.0},
        {UnitToInch, UNIT_PIXEL, 300.0, 200.0, 1.5},
        {UnitToMm, 9, 1.23456789, 0, 1.234568},  // unknown unit: unchanged, still rounded
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(c.fn(c.unit, c.value, c.dpi), c.expected) << c.unit << " " << c.value;
}

TEST(Units, DisplayUnit) {
    // The display conversions read the application's record.
    CAppSettingsScope scope;
    CAppSettings& s = AppSettings();
    s.m_nDisplayUnit = UNIT_PIXEL;
    s.m_dDefaultResolution = 400.0;
    EXPECT_STREQ(GetDisplayUnitName(), "pixel");
    EXPECT_DOUBLE_EQ(MmToDisplayUnit(25.399999), 400.0);
    EXPECT_DOUBLE_EQ(DisplayUnitToMm(400.0), 25.399999);
    s.m_nDisplayUnit = UNIT_CM;
    EXPECT_DOUBLE_EQ(MmToDisplayUnit(12.0), 1.2);
    EXPECT_DOUBLE_EQ(DisplayUnitToMm(1.2), 12.0);
    s.m_nDisplayUnit = UNIT_MM;
    // In millimetres the display conversion hands the value through unrounded, whereas UnitToMm
    // would give 1.234568.
    EXPECT_DOUBLE_EQ(MmToDisplayUnit(1.23456789), 1.23456789);
    EXPECT_STREQ(GetDisplayUnitName(), "mm");
}

}  // namespace

namespace {

// Every saver, with the window, text stack, font and dialog position given.
void SaveEverySetting(const CAppSettings& cfg) {
    // The numbers differ from one another so that swapped fields show in the INI text. The order
    // of the calls matters too: starting from no file, sections and keys appear in the order they
    // are saved, and the round-trip test compares the whole text.
    CWindowPlacement wp;
    wp.flags = 2;
    wp.showCmd = 3;
    wp.ptMinPosition = POINT{-1, -2};
    wp.ptMaxPosition = POINT{30, 40};
    wp.rcNormalPosition = RECT{10, 20, 810, 620};
    EXPECT_TRUE(SaveWindowPos(wp));
    EXPECT_TRUE(SaveFontSetting("\x82\x6c\x82\x72 Mincho"));
    EXPECT_TRUE(SaveLineWidthSettings(cfg));
    EXPECT_TRUE(SaveDimensionStyle(cfg));
    EXPECT_TRUE(SaveHatchStyle(cfg));
    EXPECT_TRUE(SaveTextConvertSettings(cfg));
    EXPECT_TRUE(SaveColors(cfg));
    EXPECT_TRUE(SaveDefaultSettings(cfg));
    EXPECT_TRUE(SaveConvertSettings(cfg));
    EXPECT_TRUE(SavePointMode(cfg));
    CStringArray stack;
    stack.Add("R10");
    stack.Add("\x83\xd3 25");
    EXPECT_TRUE(SaveTextStack(stack));
    EXPECT_TRUE(SaveDialogPos(120, -5));
    EXPECT_TRUE(SavePaperSettings(cfg));
}

// Every loader in the order the main frame runs them, then the ones of start-up.
void LoadEverySetting(CAppSettings& cfg) {
    // The window position, dialog position and text stack are not loaded here because they are not
    // fields of CAppSettings; SaveEverySetting supplies the same ones again. LoadDefaultSettings
    // has to stay ahead of LoadTextConvertSettings, whose defaults depend on the resolution.
    char font[64];
    LoadFontSetting(cfg, font, sizeof font);
    LoadDefaultSettings(cfg);
    LoadLineWidthSettings(cfg);
    LoadColors(cfg);
    LoadDimensionStyle(cfg);
    LoadHatchStyle(cfg);
    LoadConvertSettings(cfg);
    LoadTextConvertSettings(cfg);
    LoadWorkDirectory(cfg, nullptr);
    LoadParamFileName(cfg);
    LoadPaperSettings(cfg);
    LoadPointMode(cfg);
}

// Values away from every default, set through the names the program uses.
void ChangeEverySetting(CAppSettings& cfg, const std::string& work) {
    // The fractions have at most three decimals, such as 12.345 and 7.125, so they survive being
    // stored as thousandths. In the tables only single cells change, which leaves the neighbours
    // to show their start values in the saved text.
    cfg.m_nCurLineType = 3;
    cfg.m_nCurLineWidth = 5;
    cfg.m_LineWidthTable.m_Widths[2] = 0.55;
    cfg.m_LineWidthTable.m_Limits[14] = 7.25;
    cfg.m_LineTypeTable.m_Pitch[2][1] = 1.75;
    cfg.m_DimensionStyle.m_nEndMark = 2;
    cfg.m_DimensionStyle.m_dArrowAngle = 17.5;
    cfg.m_DimensionFont.lfHeight = -14;
    cfg.m_DimensionFont.lfItalic = 1;
    cfg.m_HatchParams[0] = 30.0;
    cfg.m_HatchParams[27] = 12.345;
    cfg.m_TextConvert.m_bLearn = 0;
    cfg.m_TextConvert.m_dMaxSize = 9.5;
    cfg.m_TextConvert.m_nConfidence = 75;
    cfg.m_nColorSettings[0] = 1;
    cfg.m_nColorSettings[2] = 6;
    cfg.m_nColorSettings[4] = 1;
    cfg.m_nSurveyMode = 0;
    cfg.m_nDisplayUnit = UNIT_INCH;
    cfg.m_dDefaultResolution = 300.0;
    cfg.m_dSpeckleWidth = 2.5;
    cfg.m_dSpeckleHeight = 7.125;
    cfg.m_dLineDeg = 22.5;
    cfg.m_dSelTextMin = 10.0;
    cfg.m_dSelTextMax = 120.0;
    cfg.m_bEdgeVectorize = 1;
    cfg.m_nPlot = 0;
    cfg.m_strWorkDirectory = CString(work);
    cfg.m_ConvertSettings.m_nMode = 1;
    cfg.m_ConvertSettings.m_nPrecision = 8;
    cfg.m_ConvertSettings.m_dMaxWidth = 2.25;
    cfg.m_ConvertSettings.m_bHVCorrect = 1;
    cfg.m_nPointMode = 1;
    cfg.m_nPointSearchArea = 2;
    cfg.m_nPointKinds = 31;
    cfg.m_PaperSettings.m_nPaper = 12;
    cfg.m_PaperSettings.m_nWidth = 500;
    cfg.m_PaperSettings.m_dMarginTop = 12.5;
}

}  // namespace

// What the savers write, read back by the loaders, is written again to the same bytes:
// settings files of earlier runs keep working, and the one value holds every setting.
TEST_F(SettingsStore, EverySettingRoundTripsThroughTheFilesByteForByte) {
    InitSettingsPaths(cfg);
    ChangeEverySetting(cfg, m_root + "work/");
    SaveEverySetting(cfg);
    const std::string ini = ReadAll(GetSettingsIniPath());
    const std::string paper = ReadAll(GetSettingsFolder() + "paper.ini");
    EXPECT_EQ(ini,
              "[Settings]\r\n"
              "WindowPos=2,3,-1,-2,30,40,10,20,810,620\r\n"
              "[VarnelquistSettings]\r\n"
              "Font=\x82\x6c\x82\x72 Mincho\r\n"
              "LWidth=150,300,550,750,1000,1500,2000,2500,3000,3500,4000,4500,5000,6000,7000,"
              "8000\r\n"
              "LWidthMax=225,400,625,875,1250,1750,2250,2750,3250,3750,4250,4750,5500,6500,"
              "7250\r\n"
              "LPitch0=1000,1000,1000,1000,1000,1000\r\n"
              "LPitch1=5000,2000,1000,1000,1000,1000\r\n"
              "LPitch2=1000,1750,1000,1000,1000,1000\r\n"
              "LPitch3=4000,1000,1000,1000,1000,1000\r\n"
              "LPitch4=4000,1000,1000,1000,1000,1000\r\n"
              "LType=3,5\r\n"
              "DimnStyle=2,5000,2000,2000,10000,17500,60000\r\n"
              "DimnFont=-14,0,400,1,0,0,\x82\x6c\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4e\r\n"
              "HatchStyle=30000,10000,45000,135000,10000,10000,45000,3000,10000,0,16000,0,1600,"
              "1600,0,18000,28000,2000,2000,0,18000,28000,2000,2000,45000,3000,10000,12345\r\n"
              "ConvertText=0,1,0,1000,0,9500,0,75\r\n"
              "Colors=1,0,6,12,1\r\n"
              "SurveyMode=0\r\n"
              "Unit=3\r\n"
              "DPI=300000\r\n"
              "Speckle=2500,7125\r\n"
              "LineDeg=22500\r\n"
              "SelTextSize=10000,120000\r\n"
              "Edge=1\r\n"
              "Plot=0\r\n"
              "WorkDirectory=" +
                  m_root +
                  "work/\r\n"
                  "Convert=1,8,2250,1,5000,10000,1,1\r\n"
                  "PntMode=1,2,31\r\n"
                  "[TextStack]\r\n"
                  "TStackCount=2\r\n"
                  "TStackItem1=R10\r\n"
                  "TStackItem2=\x83\xd3 25\r\n"
                  "[States]\r\n"
                  "DialogPos0=120,-5\r\n");
    ASSERT_EQ(paper.size(), 56u);

    // Fresh start values, then everything from the files, then saved into empty files.
    cfg = DefaultAppSettings();
    // These two checks make sure the reset took effect, so that the changed values found later can
    // only have come from the files.
    EXPECT_EQ(cfg.m_nCurLineType, 0);
    EXPECT_EQ(cfg.m_HatchParams[27], 50.0);
    LoadEverySetting(cfg);
    EXPECT_EQ(cfg.m_dSpeckleHeight, 7.125);
    EXPECT_EQ(cfg.m_PaperSettings.m_nWidth, 500);
    // Both files are removed so that the second save has to produce every byte itself; lines left
    // from the first save could otherwise stand in for a value the loaders lost.
    fs::remove(GetSettingsIniPath());
    fs::remove(GetSettingsFolder() + "paper.ini");
    SaveEverySetting(cfg);
    EXPECT_EQ(ReadAll(GetSettingsIniPath()), ini);
    EXPECT_EQ(ReadAll(GetSettingsFolder() + "paper.ini"), paper);
}

// One assignment puts back every setting, also those no settings file holds; a scope
// gives a test fresh values and hands the caller's back after.
TEST_F(SettingsStore, OneValueHoldsEverySetting) {
    // This test is about the application's record itself; the outer scope hands it back.
    CAppSettingsScope outer;
    InitSettingsPaths(AppSettings());
    // The INI is removed first, so the returned text depends on the current record alone and not
    // on what an earlier save left in the file.
    const auto defaultsSaved = [] {
        fs::remove(GetSettingsIniPath());
        SaveEverySetting(AppSettings());
        return ReadAll(GetSettingsIniPath());
    };
    const std::string defaults = defaultsSaved();
    ChangeEverySetting(AppSettings(), m_root);
    AppSettings().m_ColorTable.Build(1);
    AppSettings().m_TextLogFont.lfWeight = 700;
    AppSettings().m_bFixedTextSize = 1;
    AppSettings().m_dFixedTextHeight = 5.0;
    AppSettings().m_CnvParam.layerScheme = 3;
    AppSettings().m_strParamFileName = "other.cnv";
    AppSettings().m_nOpenMemoryMb = 64;
    {
        // The inner scope starts from fresh values while the changed ones are set aside. Its
        // parameter file name already points into the settings folder without another
        // InitSettingsPaths call, and saving it must give the same text as before the changes.
        // When the block ends, the changed values are back, as the checks after it show.
        CAppSettingsScope fresh;
        EXPECT_EQ(AppSettings().m_ColorTable.m_nScheme, 0);
        EXPECT_EQ(AppSettings().m_TextLogFont.lfWeight, 400);
        EXPECT_EQ(AppSettings().m_bFixedTextSize, 0);
        EXPECT_EQ(AppSettings().m_dFixedTextHeight, 3.0);
        EXPECT_EQ(AppSettings().m_CnvParam.layerScheme, 0);
        EXPECT_EQ(AppSettings().m_strParamFileName.str(), GetSettingsFolder() + "default.cnv");
        EXPECT_EQ(AppSettings().m_nOpenMemoryMb, kDefaultOpenMemoryMb);
        EXPECT_EQ(defaultsSaved(), defaults);
    }
    EXPECT_EQ(AppSettings().m_ColorTable.m_nScheme, 1);
    EXPECT_EQ(AppSettings().m_TextLogFont.lfWeight, 700);
    EXPECT_EQ(AppSettings().m_CnvParam.layerScheme, 3);
    EXPECT_EQ(AppSettings().m_strParamFileName.str(), "other.cnv");
    EXPECT_EQ(AppSettings().m_nPointKinds, 31u);
}
