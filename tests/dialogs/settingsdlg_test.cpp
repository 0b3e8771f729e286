/*
 * Drives the settings dialogs without a user and checks what they leave in the running settings,
 * the settings file, the redraw hook and the message boxes. Some tests go through Run, which
 * covers the whole path from a command number to the stored value; others build a dialog model
 * themselves and call OnChanged, Confirm and Finish directly. The dialogs edit the fixture's
 * m_settings in place, and the settings file lies in a folder of the test's own. The environment,
 * program folder, message-box service and hooks belong to the whole process, so the fixture sets
 * them before a test body and resets them after it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "dialogs/settingsdlg.h"
#include "elements/drawtables.h"
#include "platform/cmdids.h"
#include "platform/msgbox.h"
#include "platform/strings.h"
#include "settings/appsettings.h"
#include "settings/settings.h"
#include "settings/units.h"
#include "support/answerdialogs.h"

namespace fs = std::filesystem;

namespace {

class SettingsDialogs : public ::testing::Test {
protected:
    // The settings the dialogs are handed, edit and save.
    CAppSettings m_settings;
    // The choosers the dialogs' buttons open.
    CAnswerDialogs answers_;
    // The order matters: the old folder is removed first so that no settings file of an earlier
    // run is read, and the environment and program folder are set before Fresh(), which works out
    // paths from them. The hooks are emptied here and in TearDown because tests install lambdas
    // that refer to their own local variables, which are gone once the test body ends.
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_root = ::testing::TempDir() + "vq_dlg_" + info->name() + "/";
        fs::remove_all(m_root);
        fs::create_directories(m_root + "data");
        setenv("XDG_CONFIG_HOME", (m_root + "config").c_str(), 1);
        SetProgramFolder((m_root + "data").c_str());
        m_settings = Fresh();
        m_prev = SetMessageBoxService(&m_boxes);
        SettingsHooks() = {};
    }
    void TearDown() override {
        SetMessageBoxService(m_prev);
        SettingsHooks() = {};
        unsetenv("XDG_CONFIG_HOME");
        SetProgramFolder(nullptr);
        fs::remove_all(m_root);
    }
    std::string Value(const char* key) { return SettingsRead("VarnelquistSettings", key).str(); }
    // Runs a settings command: the user edits the model, confirms with `code`; returns the
    // failure the confirmation met (none: the dialog closed with `code`).
    CDlgFailure Run(UINT command, const std::function<void(CDialogModel&)>& edit, int code) {
        // The lambda takes the place of showing the dialog. The choosers are set before the edit,
        // since an edit may press a button that opens one. Cancel skips Confirm, so the failure
        // stays empty; a refused Confirm is kept in failure and ends the dialog as cancelled, so
        // that refused values are not taken over.
        CDlgFailure failure;
        RunSettingsDialog(command, m_settings, nullptr, [&](CDialogModel& m) {
            m.SetDialogs(&answers_);
            edit(m);
            if (code == IDCANCEL) return IDCANCEL;
            failure = m.Confirm(code);
            return failure ? IDCANCEL : code;
        });
        return failure;
    }
    // Start values, with the conversion-parameter file in this test's settings folder.
    static CAppSettings Fresh() {
        CAppSettings s = DefaultAppSettings();
        InitSettingsPaths(s);
        return s;
    }
    // What the settings file holds, as the next start reads it.
    static CAppSettings Stored() {
        // Starts from the defaults and not from m_settings, so a value that a loader fails to read
        // shows up as its default instead of the value just saved.
        CAppSettings s = DefaultAppSettings();
        LoadColors(s);
        LoadDefaultSettings(s);
        LoadConvertSettings(s);
        LoadTextConvertSettings(s);
        LoadPointMode(s);
        LoadDimensionStyle(s);
        LoadHatchStyle(s);
        return s;
    }

    std::string m_root;
    CMessageBoxRecorder m_boxes;
    CMessageBoxService* m_prev = nullptr;
};

// The cast is to a reference, so a command that opens a dialog of another type throws
// std::bad_cast and fails the test instead of editing the wrong object.
template <class T>
T& As(CDialogModel& m) {
    return dynamic_cast<T&>(m);
}

// Save writes each dialog's values; the next start reads the same values back.
TEST_F(SettingsDialogs, SaveRoundTripsThroughTheSettingsFile) {
    // m_root ends in a slash, so the directory can be compared unchanged after saving; a directory
    // without one gets it added. The defaults case captures this local by reference, which holds
    // because the cases run inside this function.
    const std::string workDir = m_root;
    struct Case {
        const char* name;
        UINT command;
        std::function<void(CDialogModel&)> edit;
        std::function<void(const CAppSettings&)> check;
    };
    const Case cases[] = {
        {"colours", kCmdColorSettings,
         [](CDialogModel& m) {
             auto& c = As<CDlgColorSettings>(m);
             c.m_nRaster = 0;
             c.m_nSelect = 3;
             c.m_nGuide = 6;
         },
         [](const CAppSettings& s) {
             // The dialog's choices are not stored as they stand: raster 0 is read back as 1,
             // selection 3 as 6 and guide 6 as 12.
             EXPECT_EQ(s.m_nColorSettings[0], 1);
             EXPECT_EQ(s.m_ColorTable.m_nSelectColor, 6);
             EXPECT_EQ(s.m_ColorTable.m_nGuideColor, 12);
         }},
        {"conversion", kCmdConvertSettings,
         [](CDialogModel& m) {
             auto& c = As<CDlgConvertSettings>(m);
             c.m_nMode = 1;
             c.m_nPrecision = 7;
             c.m_dMaxWidth = 2.5;
             c.m_dTilt = 12.5;
         },
         [](const CAppSettings& s) {
             EXPECT_EQ(s.m_ConvertSettings.m_nMode, 1);
             EXPECT_EQ(s.m_ConvertSettings.m_nPrecision, 7);
             EXPECT_EQ(s.m_ConvertSettings.m_dMaxWidth, 2.5);
             EXPECT_EQ(s.m_ConvertSettings.m_dTilt, 12.5);
         }},
        {"characters", kCmdTextConvertSettings,
         [](CDialogModel& m) {
             auto& c = As<CDlgTextConvertSettings>(m);
             c.m_dMin = 2.0;
             c.m_dMax = 9.0;
             c.m_nConfidence = 70;
             c.m_bConfidenceCheck = 1;
         },
         [](const CAppSettings& s) {
             EXPECT_EQ(s.m_TextConvert.m_dMinSize, 2.0);
             EXPECT_EQ(s.m_TextConvert.m_dMaxSize, 9.0);
             EXPECT_EQ(s.m_TextConvert.m_nConfidence, 70);
             EXPECT_EQ(s.m_TextConvert.m_bConfidenceCheck, 1);
         }},
        {"defaults", kCmdDefaultSettings,
         [&](CDialogModel& m) {
             auto& c = As<CDlgDefaultSettings>(m);
             c.m_dDpi = 400;
             c.m_bSurvey = 0;
             c.m_nUnit = 1;
             c.m_dFilterW = 3.0;
             c.m_strWorkDir = workDir.c_str();
         },
         [&](const CAppSettings& s) {
             EXPECT_EQ(s.m_dDefaultResolution, 400.0);
             EXPECT_EQ(s.m_nSurveyMode, 0);  // was written but never read back
             EXPECT_EQ(s.m_nDisplayUnit, 1);
             EXPECT_EQ(s.m_dSpeckleWidth, 3.0);
             EXPECT_EQ(Value("WorkDirectory"), workDir);
         }},
        {"filter size", kCmdFilterSize,
         [](CDialogModel& m) { As<CDlgFilterSize>(m).m_dHeight = 1.5; },
         [](const CAppSettings& s) { EXPECT_EQ(s.m_dSpeckleHeight, 1.5); }},
        {"shape line", kCmdShapeLineSettings,
         [](CDialogModel& m) {
             auto& c = As<CDlgShapeLineSettings>(m);
             c.m_nEndMark = 2;
             c.m_dArrow = 30;
         },
         [](const CAppSettings& s) {
             EXPECT_EQ(s.m_DimensionStyle.m_nEndMark, 2);
             EXPECT_EQ(s.m_DimensionStyle.m_dArrowAngle, 30.0);
         }},
        {"hatch", kCmdHatchSpacing,
         [](CDialogModel& m) {
             auto& c = As<CDlgHatchInterval>(m);
             // Slot 0 belongs to field 4097, the only one of the pattern fields shown when the
             // dialog opens, and is kept in entry 27 of the stored parameters.
             c.m_dValue[0] = 25;  // transparency
         },
         [](const CAppSettings& s) { EXPECT_EQ(s.m_HatchParams[27], 25.0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // What the dialogs stored is read into a value of the test's own.
        m_settings = Fresh();
        // A CDlgFailure tests true when a value was refused, so EXPECT_FALSE means that Confirm
        // passed. The settings file is not removed between the cases and gathers what they write;
        // a new case should therefore check values that no earlier case has saved.
        EXPECT_FALSE(Run(c.command, c.edit, kDlgSave));
        c.check(Stored());
    }
}

// OK takes the values for the running program only; Cancel takes nothing.
TEST_F(SettingsDialogs, OkKeepsCancelDiscards) {
    EXPECT_FALSE(Run(
        kCmdConvertSettings, [](CDialogModel& m) { As<CDlgConvertSettings>(m).m_nMode = 1; },
        IDOK));
    EXPECT_EQ(m_settings.m_ConvertSettings.m_nMode, 1);
    // A key missing from the file reads as an empty string, which shows that OK changed the
    // running settings without saving them. The cancelled run below edits the mode to 0, different
    // from the 1 in force, so a value taken by mistake would be seen.
    EXPECT_EQ(Value("Convert"), "");
    Run(
        kCmdConvertSettings, [](CDialogModel& m) { As<CDlgConvertSettings>(m).m_nMode = 0; },
        IDCANCEL);
    EXPECT_EQ(m_settings.m_ConvertSettings.m_nMode, 1);
}

// Each case changes one value of otherwise default settings and names the field that must be
// refused. The pairs sit close to the limits: precision 9 passes and 10 does not, an angle step of
// 360 passes while 360.5, 0 and -15 do not. The limits differ between fields of one dialog: an
// arrow of 181 is refused, a slash of 720 accepted.
TEST_F(SettingsDialogs, RangeChecks) {
    struct Case {
        const char* name;
        UINT command;
        std::function<void(CDialogModel&)> edit;
        int refusedField;  // 0: accepted
    };
    const Case cases[] = {
        {"precision 10", kCmdConvertSettings,
         [](CDialogModel& m) { As<CDlgConvertSettings>(m).m_nPrecision = 10; }, 3085},
        {"precision 9", kCmdConvertSettings,
         [](CDialogModel& m) { As<CDlgConvertSettings>(m).m_nPrecision = 9; }, 0},
        {"tilt 45.5", kCmdConvertSettings,
         [](CDialogModel& m) { As<CDlgConvertSettings>(m).m_dTilt = 45.5; }, 3088},
        {"align 101", kCmdTextConvertSettings,
         [](CDialogModel& m) { As<CDlgTextConvertSettings>(m).m_dAlign = 101; }, 3109},
        {"dpi 29.9", kCmdDefaultSettings,
         [](CDialogModel& m) { As<CDlgDefaultSettings>(m).m_dDpi = 29.9; }, 3035},
        {"dpi 2000.1", kCmdDefaultSettings,
         [](CDialogModel& m) { As<CDlgDefaultSettings>(m).m_dDpi = 2000.1; }, 3035},
        {"filter -1", kCmdFilterSize, [](CDialogModel& m) { As<CDlgFilterSize>(m).m_dWidth = -1; },
         3055},
        {"arrow 181", kCmdShapeLineSettings,
         [](CDialogModel& m) { As<CDlgShapeLineSettings>(m).m_dArrow = 181; }, 3118},
        {"slash 720", kCmdShapeLineSettings,
         [](CDialogModel& m) { As<CDlgShapeLineSettings>(m).m_dSlash = 720; }, 0},
        {"transparency 101", kCmdHatchSpacing,
         [](CDialogModel& m) { As<CDlgHatchInterval>(m).m_dValue[0] = 101; }, 4097},
        {"angle step 0", kCmdPointModeSettings,
         [](CDialogModel& m) { As<CDlgPointMode>(m).m_dAngle = 0; }, 3534},
        {"angle step -15", kCmdPointModeSettings,
         [](CDialogModel& m) { As<CDlgPointMode>(m).m_dAngle = -15; }, 3534},
        {"angle step 360.5", kCmdPointModeSettings,
         [](CDialogModel& m) { As<CDlgPointMode>(m).m_dAngle = 360.5; }, 3534},
        {"angle step 360", kCmdPointModeSettings,
         [](CDialogModel& m) { As<CDlgPointMode>(m).m_dAngle = 360; }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_settings = Fresh();
        // A workable work directory, so that the defaults dialog meets only the range.
        m_settings.m_strWorkDirectory = m_root.c_str();
        const CDlgFailure f = Run(c.command, c.edit, IDOK);
        EXPECT_EQ(f.field, c.refusedField);
    }
}

TEST_F(SettingsDialogs, PointModeChangesOnlyItsBitsAndWritesOnEveryOk) {
    m_settings.m_nPointKinds = 0x20 | 0x04;  // a foreign bit and intersection
    Run(
        kCmdPointModeSettings,
        [](CDialogModel& m) {
            auto& p = As<CDlgPointMode>(m);
            p.m_bCross = 0;
            p.m_bFree = 1;
        },
        IDOK);
    // Clearing the intersection bit 0x04 and setting the free bit 0x01 turns 0x24 into 0x21, which
    // is the 33 at the end of the stored PntMode. The bit 0x20 has no box in this edit and has to
    // survive it.
    EXPECT_EQ(m_settings.m_nPointKinds, 0x20u | 0x01u);
    EXPECT_EQ(Value("PntMode"), "0,1,33");
    // With the file gone, a key found afterwards can only come from the next run. That run edits
    // nothing and still writes the angle step, kept in thousandths of a degree: 45 becomes 45000.
    // The same removal before the cancelled run shows that Cancel writes nothing.
    fs::remove(GetSettingsIniPath());
    Run(
        kCmdPointModeSettings, [](CDialogModel&) {}, IDOK);
    EXPECT_EQ(Value("LineDeg"), "45000");
    fs::remove(GetSettingsIniPath());
    Run(
        kCmdPointModeSettings, [](CDialogModel&) {}, IDCANCEL);
    EXPECT_EQ(Value("PntMode"), "");
}

TEST_F(SettingsDialogs, StoredAngleStepOutsideItsRangeGivesTheDefault) {
    for (const char* stored : {"0", "-5000", "400000"}) {
        SCOPED_TRACE(stored);
        SettingsWrite("VarnelquistSettings", "LineDeg", stored);
        CAppSettings s;
        // The step starts at 1 so that the expected 45 can only have been set by LoadPointMode.
        // The stored thousandths stand for 0, -5 and 400 degrees, each outside the range above 0
        // and up to 360 that the dialog accepts.
        s.m_dLineDeg = 1.0;
        LoadPointMode(s);
        EXPECT_EQ(s.m_dLineDeg, 45.0);
    }
}

TEST_F(SettingsDialogs, ColourDialogAppliesRedrawsAndDefersTheBackground) {
    int redraws = 0;
    SettingsHooks().redrawAll = [&] { ++redraws; };
    Run(
        kCmdColorSettings, [](CDialogModel&) {}, IDOK);
    EXPECT_EQ(redraws, 0);  // nothing changed
    Run(
        kCmdColorSettings, [](CDialogModel& m) { As<CDlgColorSettings>(m).m_nBackground = 1; },
        IDOK);
    EXPECT_EQ(redraws, 1);
    // Two runs have ended with OK by now, so a single recorded box also shows that the first one,
    // without a change, gave no message.
    ASSERT_EQ(m_boxes.calls.size(), 1u);
    EXPECT_EQ(m_boxes.calls[0].id, 50212u);
    // Only the background is written by OK; the running table keeps its white background.
    EXPECT_EQ(Value("Colors"), "0,0,4,12,1");
    EXPECT_EQ(m_settings.m_ColorTable.m_nScheme, 0);
}

TEST_F(SettingsDialogs, ConversionModeSwitchesItsFields) {
    CDlgConvertSettings m(m_settings, 200);
    m.m_nMode = 1;
    // Assigning the mode only changes the value; the call with the mode's field number is what
    // enables and disables the dependent fields. Mode 1 opens 3085, 3086 and 3110 and closes 3088
    // and 3090, and going back to mode 0 has to undo this for 3085 and 3088.
    m.OnChanged(3083);
    EXPECT_TRUE(m.Field(3085)->enabled);
    EXPECT_TRUE(m.Field(3086)->enabled);
    EXPECT_FALSE(m.Field(3088)->enabled);
    EXPECT_FALSE(m.Field(3090)->enabled);
    EXPECT_TRUE(m.Field(3110)->enabled);
    m.m_nMode = 0;
    m.OnChanged(3083);
    EXPECT_FALSE(m.Field(3085)->enabled);
    EXPECT_TRUE(m.Field(3088)->enabled);
}

TEST_F(SettingsDialogs, DefaultsSurveyWorkDirectoryAndCharacterSizes) {
    m_settings.m_strWorkDirectory = m_root.c_str();
    // Under the stored survey mode (on by default) the unit can still be chosen: it is
    // fixed only by ticking 測量座標 in the dialog.
    m_settings.m_nSurveyMode = 1;
    CDlgDefaultSettings m(m_settings, 200);
    EXPECT_TRUE(m.Field(3268)->enabled);
    m.m_bSurvey = 1;
    m.OnChanged(3525);
    EXPECT_EQ(m.m_nUnit, UNIT_M);
    EXPECT_FALSE(m.Field(3268)->enabled);
    m.m_bSurvey = 0;
    m.OnChanged(3525);
    // Unticking the survey mode frees the unit field but does not bring back the unit chosen
    // before the tick.
    EXPECT_EQ(m.m_nUnit, UNIT_M);
    EXPECT_TRUE(m.Field(3268)->enabled);

    m.m_strWorkDir = (m_root + "missing").c_str();
    CDlgFailure f = m.Confirm(IDOK);
    EXPECT_EQ(f.field, 3270);
    EXPECT_EQ(f.id, 50000u);
    // The directory is made valid again before the sizes are tried, so that the next Confirm
    // cannot stop at the directory. Equal sizes are refused in this dialog, with the failure
    // reported on field 3080.
    m.m_strWorkDir = m_root.c_str();
    m.m_dSelMin = m.m_dSelMax = 8;
    f = m.Confirm(IDOK);
    EXPECT_EQ(f.field, 3080);
    EXPECT_EQ(f.id, 50002u);
    // Equal sizes pass in the character-conversion dialog.
    CDlgTextConvertSettings t(m_settings, 200);
    t.m_dMin = t.m_dMax = 8;
    EXPECT_FALSE(t.Confirm(IDOK));
    t.m_dMin = 9;
    EXPECT_EQ(t.Confirm(IDOK).id, 50002u);
}

TEST_F(SettingsDialogs, WorkDirectoryChooserTakesEffectAtOnce) {
    m_settings.m_strWorkDirectory = m_root.c_str();
    const std::string chosen = m_root + "data";
    answers_.chooseDirectory = [&](const CString& start, CString* out) {
        EXPECT_EQ(start, CString(m_root.c_str()));
        *out = chosen.c_str();
        return true;
    };
    // Field 3272 is the button that opens the directory chooser. The dialog is cancelled
    // afterwards, yet the chosen directory stays in the settings, unlike the values typed into the
    // fields. It is stored with a slash added to the end.
    Run(
        kCmdDefaultSettings, [](CDialogModel& m) { m.OnChanged(3272); }, IDCANCEL);
    EXPECT_EQ(m_settings.m_strWorkDirectory, CString((chosen + "/").c_str()));
}

TEST_F(SettingsDialogs, DimensionFontOnlyWithOkOfBothDialogs) {
    bool take = false;
    // The chooser fills in the font before it answers, even when take is false, so the cancelled
    // case also shows that the dialog ignores a font changed by a cancelled chooser. take is
    // captured by reference, and setting it later switches the same lambda from refusing to
    // accepting.
    answers_.chooseFont = [&](LOGFONT* f) {
        f->lfHeight = 24;
        f->lfQuality = 5;
        return take;
    };
    const LOGFONT before = m_settings.m_DimensionFont;
    // The font dialog cancelled keeps the previous font.
    Run(
        kCmdShapeLineSettings, [](CDialogModel& m) { m.OnChanged(3031); }, IDOK);
    EXPECT_EQ(m_settings.m_DimensionFont, before);
    // A font taken, then the shape-line dialog cancelled: nothing changes.
    take = true;
    Run(
        kCmdShapeLineSettings, [](CDialogModel& m) { m.OnChanged(3031); }, IDCANCEL);
    EXPECT_EQ(m_settings.m_DimensionFont, before);
    Run(
        kCmdShapeLineSettings, [](CDialogModel& m) { m.OnChanged(3031); }, kDlgSave);
    EXPECT_EQ(m_settings.m_DimensionFont.lfHeight, 24);
    // The chooser's quality of 5 is not taken over: the stored font has 1. The rfind call with
    // position 0 below tests whether the saved text begins with the height.
    EXPECT_EQ(m_settings.m_DimensionFont.lfQuality, 1);
    EXPECT_EQ(Value("DimnFont").rfind("24,", 0), 0u);
}

TEST_F(SettingsDialogs, DefaultsConvertCharacterSizesThroughTheResolution) {
    m_settings.m_strWorkDirectory = m_root.c_str();
    m_settings.m_dSelTextMin = 20;  // pixels
    m_settings.m_dSelTextMax = 200;
    CDlgDefaultSettings m(m_settings, 254.0);  // 10 pixels per mm
    // The settings hold pixels and the dialog millimetres. At 254 dots per inch there are 254 /
    // 25.4 = 10 pixels per mm, so 20 and 200 pixels show as 2 and 20 mm, and 30 mm goes back as
    // 300 pixels. The results are compared with a tolerance because the conversion is done in
    // floating point.
    EXPECT_NEAR(m.m_dSelMin, 2.0, 1e-5);
    EXPECT_NEAR(m.m_dSelMax, 20.0, 1e-5);
    m.m_dSelMax = 30.0;
    m.Finish(IDOK);
    EXPECT_NEAR(m_settings.m_dSelTextMax, 300.0, 1e-3);
    EXPECT_EQ(m_settings.m_strWorkDirectory.str().back(), '/');
}

TEST_F(SettingsDialogs, HatchPatternsShowTheirFieldsAndKeepTheWorkingCopy) {
    CDlgHatchInterval m(m_settings);
    // Gives one digit per field in the order of the list, 1 for visible, so that a whole layout
    // compares as one string.
    auto shown = [&] {
        std::string s;
        for (int id : {4097, 4099, 4101, 4103, 4105}) s += m.Field(id)->visible ? '1' : '0';
        return s;
    };
    EXPECT_EQ(shown(), "10000");
    EXPECT_EQ(m.Field(4097)->label, "透明度(&T)");
    m.m_nPattern = 6;
    ASSERT_TRUE(m.OnChanged(4095));
    EXPECT_EQ(shown(), "11111");
    // クロス edited, then ダブル and back: the cross values stay.
    m.m_nPattern = 2;
    ASSERT_TRUE(m.OnChanged(4095));
    m.m_dValue[1] = 7.5;
    // Changing the pattern and calling OnChanged stores the values on screen under the pattern
    // being left and loads those of the new one. The 7.5 typed for pattern 2 therefore returns
    // after the visit to pattern 3, although both use the same m_dValue slots.
    m.m_nPattern = 3;
    ASSERT_TRUE(m.OnChanged(4095));
    EXPECT_EQ(m.Field(4101)->label, "隙間(&G)");
    m.m_nPattern = 2;
    ASSERT_TRUE(m.OnChanged(4095));
    EXPECT_EQ(m.m_dValue[1], 7.5);
    // A spacing of 0 keeps the pattern shown.
    m.m_dValue[1] = 0;
    m.m_nPattern = 4;
    // A refused change returns false and also sets m_nPattern back from 4 to 2, so the selection
    // still matches the values on screen.
    EXPECT_FALSE(m.OnChanged(4095));
    EXPECT_EQ(m.m_nPattern, 2);
    EXPECT_EQ(m_settings.m_HatchParams[4], 10.0);  // nothing global before OK
}

TEST_F(SettingsDialogs, NewDocumentMarginsAgainstThePaper) {
    struct Case {
        int paper, orientation;
        double l, t, r, b;
        UINT message;
    };
    // The two margins of a direction must add up to less than the paper. On a width of 840, 400 +
    // 440 is refused and 400 + 439 passes; on a height of 297, 150 + 150 is refused and 148 + 148
    // = 296 passes. The last case gives 100 + 110 = 210, exactly the height of the custom sheet
    // once it is turned to landscape.
    const Case cases[] = {
        {4, 1, 400, 0, 440, 0, kMsgMarginsTooWide},  // A1 landscape: 840 wide
        {4, 1, 400, 0, 439, 0, 0},
        {1, 0, 0, 150, 0, 150, kMsgMarginsTooHigh},  // A4 portrait: 297 high
        {1, 0, 0, 148, 0, 148, 0},
        {12, 0, 100, 0, 100, 0, 0},                   // custom 210 x 297 in portrait
        {12, 1, 0, 100, 0, 110, kMsgMarginsTooHigh},  // landscape: 210 high
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.paper << "/" << c.orientation);
        CDlgNewDocument m;
        m.m_dDpi = 200;
        m.m_nPaper = c.paper;
        m.m_nOrientation = c.orientation;
        m.m_dMargin[0] = c.l;
        m.m_dMargin[1] = c.t;
        m.m_dMargin[2] = c.r;
        m.m_dMargin[3] = c.b;
        EXPECT_EQ(m.Confirm(IDOK).id, c.message);
    }
}

TEST_F(SettingsDialogs, NewDocumentAndScanResolutionAndCustomFields) {
    for (double dpi : {29.9, 30.0, 2000.0, 2000.1}) {
        SCOPED_TRACE(dpi);
        // Both limits belong to the range, so 30 and 2000 pass and the values 0.1 outside are
        // refused. Negating a failure gives true when Confirm passed, which is compared with this
        // flag for both dialogs.
        const bool ok = dpi >= 30 && dpi <= 2000;
        CDlgNewDocument d;
        d.m_nPaper = 1;
        d.m_nOrientation = 0;
        d.m_dDpi = dpi;
        EXPECT_EQ(!d.Confirm(IDOK), ok);
        CDlgNewScan s;
        s.m_dDpi = dpi;
        EXPECT_EQ(!s.Confirm(IDOK), ok);
    }
    CDlgNewDocument d;
    d.m_nPaper = 12;
    d.OnChanged(3001);
    EXPECT_TRUE(d.Field(3072)->enabled);
    d.m_dCustomW = 123;
    d.m_nPaper = 3;
    d.OnChanged(3001);
    EXPECT_FALSE(d.Field(3072)->enabled);
    EXPECT_FALSE(d.Field(3073)->enabled);
    // Choosing a standard paper disables the custom size fields but keeps the width typed there,
    // so it is still present if the custom paper is chosen again.
    EXPECT_EQ(d.m_dCustomW, 123);
}

TEST_F(SettingsDialogs, LayerNames) {
    // The argument is zero-based and the proposed name counts from one, so 4 gives LAYER5.
    EXPECT_EQ(ProposedLayerName(4), CString("LAYER5"));
    struct Case {
        const char* name;
        UINT message;
    };
    // The cases keep only pointers from c_str(), so these strings have to be named variables that
    // live as long as the table. Forty characters is the longest name accepted.
    const std::string forty(40, 'a'), fortyOne(41, 'a');
    const Case cases[] = {{"", kMsgLayerNameEmpty},
                          {forty.c_str(), 0},
                          {fortyOne.c_str(), kMsgLayerNameTooLong},
                          {"図面", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDlgLayerAdd m(m_settings.m_ColorTable);
        m.m_strName = c.name;
        const CDlgFailure f = m.Confirm(IDOK);
        EXPECT_EQ(f.id, c.message);
        if (c.message) {
            EXPECT_EQ(f.field, 3285);
        }
    }
}

TEST_F(SettingsDialogs, LineTypeClassesKeepTheirLimitsIncreasing) {
    CDlgLineTypeSettings m(m_settings, 200, nullptr);
    // Class 1 (02) raised above the limits of classes 2 and 3.
    m.m_nClass = 1;
    ASSERT_TRUE(m.OnChanged(3041));
    EXPECT_EQ(m.m_dMin, 0.225);
    EXPECT_EQ(m.m_dMax, 0.4);
    m.m_dMax = 0.9;
    // Leaving class 1 stores its maximum of 0.9 and lifts the later limits that no longer exceed
    // the one before, each by 0.001: class 2 becomes 0.901 and class 3 becomes 0.902. Class 4 at
    // 1.25 is already higher and stays, so the lifting ends there.
    m.m_nClass = 0;
    ASSERT_TRUE(m.OnChanged(3041));
    EXPECT_EQ(m.m_Widths.m_Limits[1], 0.9);
    EXPECT_DOUBLE_EQ(m.m_Widths.m_Limits[2], 0.901);
    EXPECT_DOUBLE_EQ(m.m_Widths.m_Limits[3], 0.902);
    EXPECT_EQ(m.m_Widths.m_Limits[4], 1.25);
    // The last class: maximum 10000 in a disabled field.
    m.m_nClass = 15;
    ASSERT_TRUE(m.OnChanged(3041));
    EXPECT_EQ(m.m_dMax, 10000.0);
    EXPECT_FALSE(m.Field(3045)->enabled);
    // A maximum not above the minimum keeps the class and blocks OK.
    m.m_nClass = 5;
    ASSERT_TRUE(m.OnChanged(3041));
    m.m_dMax = m.m_dMin;
    m.m_nClass = 6;
    // OnChanged stores the class being left before it loads the new one, so an empty range, here a
    // maximum equal to the minimum, stops the change. The selection returns to class 5, where the
    // value can be corrected.
    EXPECT_FALSE(m.OnChanged(3041));
    EXPECT_EQ(m.m_nClass, 5);
    EXPECT_EQ(m.Confirm(IDOK).id, 50002u);
    EXPECT_EQ(m_settings.m_LineWidthTable.m_Limits[1], 0.4);  // nothing global before OK
}

TEST_F(SettingsDialogs, LineTypeOkWithoutChangeWritesNothingAndPitchFollowsTheType) {
    int redraws = 0;
    SettingsHooks().redrawAll = [&] { ++redraws; };
    Run(
        kCmdLineTypeSettings, [](CDialogModel&) {}, kDlgSave);
    EXPECT_EQ(Value("LType"), "");
    EXPECT_EQ(redraws, 0);

    int pitchShown = 0;
    // The third argument is the function that shows the pitch dialog; here it checks the dialog,
    // changes one value and answers OK. The counter proves that it ran, since the checks inside
    // would otherwise be skipped without a failure.
    CDlgLineTypeSettings m(m_settings, 200, [&](CDialogModel& dlg) {
        auto& p = As<CDlgPitch>(dlg);
        ++pitchShown;
        EXPECT_EQ(p.m_nType, 3);
        // Type 3 uses P1 to P4.
        std::string enabled;
        for (const CDlgField& f : p.Fields())
            if (f.kind == CDlgField::Real) enabled += f.enabled ? '1' : '0';
        EXPECT_EQ(enabled, "111100");
        p.m_dValue[0] = 6.5;
        return IDOK;
    });
    EXPECT_FALSE(m.Field(3060)->enabled);  // solid line
    m.m_nType = 3;
    ASSERT_TRUE(m.OnChanged(3039));
    EXPECT_TRUE(m.Field(3060)->enabled);
    m.OnChanged(3060);
    EXPECT_EQ(pitchShown, 1);
    EXPECT_EQ(m.m_Types.m_Pitch[3][0], 6.5);
    // With no RunSettingsDialog around the model, the test makes both calls itself: Confirm checks
    // the values, then Finish saves them and asks for the redraw. Pitches are saved in
    // thousandths, so 6.5 becomes 6500, and six values are written although type 3 uses four.
    ASSERT_FALSE(m.Confirm(kDlgSave));
    m.Finish(kDlgSave);
    EXPECT_EQ(redraws, 1);
    EXPECT_EQ(Value("LType"), "3,0");
    EXPECT_EQ(Value("LPitch3"), "6500,1000,1000,1000,1000,1000");
}

TEST_F(SettingsDialogs, PitchValuesAndPreview) {
    CDlgPitch p(200);
    const double given[6] = {-1, 2, 1e9, 1, 1, 1};
    // Values that are no usable length are replaced by 1, here -1 and 1e9, while the valid 2 is
    // kept.
    p.SetValues(4, given);
    EXPECT_EQ(p.m_dValue[0], 1.0);
    EXPECT_EQ(p.m_dValue[1], 2.0);
    EXPECT_EQ(p.m_dValue[2], 1.0);
    EXPECT_EQ(p.m_dOpening[1], 2.0);
    // 2 px per mm: dash 4 px, gap 2 px, over 13 pixels.
    const double dash[6] = {2, 1, 0, 0, 0, 0};
    // A dash and its gap take 6 pixels, so dashes start at 0, 6 and 12. The third would reach 16
    // and is cut at the width of 13. In each pair the second number is the end, one past the last
    // pixel drawn.
    const auto runs = PitchPreviewDashes(1, dash, 13, 2.0);
    const std::vector<std::pair<int, int>> want = {{0, 4}, {6, 10}, {12, 13}};
    EXPECT_EQ(runs, want);
    const double tiny[6] = {0.1, 0.1, 5, 5, 5, 5};
    // A length of 0.1 mm at 2 pixels per mm is 0.2 pixels, less than one, and the preview then
    // gives no dashes at all. The larger values in the later slots do not change that for type 2.
    EXPECT_TRUE(PitchPreviewDashes(2, tiny, 100, 2.0).empty());
}

// Dashes are checked as they are typed: a lone minus waits for the digits, anything that
// is no length in range puts the field back; a good value reaches the after preview at once.
TEST_F(SettingsDialogs, PitchDashesAreCheckedAsTyped) {
    CDlgPitch p(200);
    const double given[6] = {3, 1, 1, 1, 1, 1};
    p.SetValues(4, given);
    struct Case {
        const char* text;
        bool accepted;
        double value;  // P2 afterwards
    };
    // The cases run in order on one dialog, so an expected value depends on those before it: the
    // 2.5 typed first stays through the lone minus and the refused texts. An empty text is
    // accepted and counts as 0.
    const Case cases[] = {{"2.5", true, 2.5},  {"-", true, 2.5},     {"-1", false, 2.5},
                          {"abc", false, 2.5}, {"1e12", false, 2.5}, {"", true, 0.0},
                          {"7", true, 7.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(p.OnTextEdited(3038, c.text), c.accepted);
        EXPECT_EQ(p.m_dValue[1], c.value);
    }
    EXPECT_EQ(p.m_dOpening[1], 1.0);  // the before preview keeps the opening values
}

}  // namespace
