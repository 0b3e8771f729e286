#pragma once
// The output dialogs: 単一ファイル出力 (the target file, its type and the output options),
// the width-class layer table (レイヤ設定) and 連続ﾌｧｲﾙ出力 (the batch over a list of files
// into a folder), and the two commands that open them.
#include <functional>
#include <vector>

#include "dialogs/dlgmodel.h"
#include "document/convoutput.h"
#include "platform/cstring.h"

struct CAppSettings;
class CQvelDoc;
class CDialogService;

// What the user interface lends the dialogs: a file chooser for the single output's
// target, a multiple file chooser for the batch's inputs and the batch's progress (a
// window with a stop button; FALSE from it stops the batch).
struct CCnvOutputHooks {
    std::function<bool(const CString& start, CString* chosen)> chooseTarget;
    std::function<bool(const CString& start, std::vector<CString>* chosen)> chooseInputs;
    BatchProgressFunc progress;
};
CCnvOutputHooks& CnvOutputHooks();

// The six file types of the single output.
std::vector<std::string> SingleOutputTypeNames();

class CDlgCnvSingle : public CDialogModel {
public:
    enum : int {
        kPath = 1001,
        kBrowse = 1002,
        kType = 1003,
        kVectorOnly = 3148,
        kUnit = 3150,
        kLayerTable = 3152,
        kParamFile = 3206,
        kLoad = 3208,
        kSave = 3210,
        kScheme = 3479,
        kLayerNames = 3482,
        kImage = 3484,
        kCut = 3498,
        kCutCount = 3499,
        kBlocks = 3485,
    };
    // The target proposed (without extension) and the type preselected (0..5); the
    // conversion parameters edited are those of the settings given.
    CDlgCnvSingle(CAppSettings& settings, const CString& proposed, int type);
    std::string Title() const override { return "単一ファイル出力"; }
    bool HasSave() const override { return false; }
    bool OnChanged(int field) override;
    void Finish(int code) override;

    // The file written after OK, with its extension completed.
    const CString& Target() const { return m_target; }
    int Type() const { return m_type; }

    CString m_path;
    int m_type = 0;
    int m_vectorOnly = 0, m_unit = 0, m_scheme = 0, m_layerNames = 0, m_cut = 0,
        m_cutCount = 2, m_image = 0, m_blocks = 0;

protected:
    CDlgFailure Check(int code) override;
    void Refresh();
    void FromParams();
    void ToParams() const;
    CString m_target;
    CString m_paramFile;
    int m_lastCount = 2;
    CAppSettings& m_settings;
};

// レイヤ設定: the 16 width classes (mm) and their colours, and the arc and arrow switches.
class CDlgCnvLayer : public CDialogModel {
public:
    explicit CDlgCnvLayer(CAppSettings& settings);
    std::string Title() const override { return "レイヤ設定"; }
    bool HasSave() const override { return false; }
    void Finish(int code) override;
    double m_width[16] = {};
    int m_color[16] = {};
    int m_arcs = 0, m_arrows = 0;

protected:
    CDlgFailure Check(int code) override;
    double m_dpi = 200.0;
    CAppSettings& m_settings;
};

class CDlgCnvMulti : public CDialogModel {
public:
    enum : int {
        kInputs = 3192,
        kAdd = 3222,
        kRemove = 3224,
        kCount = 3225,
        kFolder = 3227,
        kBrowse = 3228,
        kOutputs = 3226,
        kOutType = 3146,
        kFilter = 3212,
        kFilterW = 3178,
        kFilterH = 3181,
        kMode = 3182,
        kPrecision = 3186,
        kMaxWidth = 3188,
        kLayerTable = 3152,
        kParamFile = 3206,
        kLoad = 3208,
        kSave = 3210,
        kUnit = 3149,
        kScheme = 3479,
        kLayerNames = 3482,
        kCut = 3498,
        kCutCount = 3499,
        kBlocks = 3485,
        kConvert = 3204,
    };
    explicit CDlgCnvMulti(CAppSettings& settings);
    std::string Title() const override { return "連続ﾌｧｲﾙ出力"; }
    bool HasSave() const override { return false; }
    // 変換 converts and the dialog stays open with what it wrote; ｷｬﾝｾﾙ closes it.
    bool HasOk() const override { return false; }
    std::string CancelText() const override { return "ｷｬﾝｾﾙ"; }
    bool OnChanged(int field) override;
    void Finish(int) override {}

    void AddInputs(const std::vector<CString>& paths);
    // 変換: the batch over the listed files; its report.
    CBatchReport Convert();

    std::vector<CString> m_inputs;
    CString m_folder;
    int m_outType = 0, m_filter = 0, m_mode = 0, m_precision = 5, m_unit = 0, m_scheme = 0,
        m_layerNames = 0, m_cut = 0, m_cutCount = 2, m_blocks = 0, m_count = 0;
    double m_filterW = 0, m_filterH = 0, m_maxWidth = 0;

protected:
    void Refresh();
    void FromParams();
    void ToParams() const;
    CDlgTable m_inputTable, m_outputTable;
    CString m_paramFile;
    CAppSettings& m_settings;
};

// 連続(&N)... (33307): the batch dialog. 単一(&S)... (33306) is the document's
// (CQvelDoc::OnConvertSingle, defined here with its dialog).
void RunConvertBatch(CAppSettings& settings, CDialogService* dialogs);
