#pragma once
// The small value dialogs of the tools as dialog models: the form shows one, the tool
// reads the values back after OK.
#include <string>
#include <vector>

#include "dialogs/dlgmodel.h"
#include "dialogs/editdlg.h"

class CQvelDoc;

// A drawing scale as an integer ratio with a resolution of 1/10: the larger side becomes
// ten times the quotient, then the first common divisor from 10 down to 2 is taken out
// once. Ratios past 1:32000 either way are held at that bound.
void IntegerScaleRatio(double numerator, double denominator, int* num, int* den);

// "尺度の設定" (344): the drawing scale numerator / denominator. OK stores the integer
// ratio in the document; 測定 closes the dialog without storing and asks for a measurement.
class CDlgScale : public CDialogModel {
public:
    explicit CDlgScale(CQvelDoc* doc);
    CDlgScale(const CDlgScale&) = delete;
    CDlgScale& operator=(const CDlgScale&) = delete;
    std::string Title() const override { return "尺度の設定"; }
    bool HasSave() const override { return false; }
    void Finish(int code) override;

    double m_dNumerator = 1;
    double m_dDenominator = 1;
    int m_bMeasure = 0;

private:
    CQvelDoc* m_pDoc;
};

// "尺度の設定" (300): a distance measured on the drawing against the real length it
// stands for, both in the display unit.
class CDlgScaleByDistance : public CDialogModel {
public:
    CDlgScaleByDistance();
    CDlgScaleByDistance(const CDlgScaleByDistance&) = delete;
    CDlgScaleByDistance& operator=(const CDlgScaleByDistance&) = delete;
    std::string Title() const override { return "尺度の設定"; }
    bool HasSave() const override { return false; }
    void Finish(int /*code*/) override {}
    // The measured distance in mm shown in a unit (0 mm .. 4 pixel at dotsPerMm); the
    // real length starts at what the drawing scale makes of it.
    void OnInitDialog(double distanceMm, int unit, int scaleNum, int scaleDen, double dotsPerMm);

    double m_dMeasured = 0;  // in the unit, six decimals
    double m_dLength = 0;    // the real length the user enters
    CString m_strMeasured;   // "%.6f unit"

protected:
    CDlgFailure Check(int code) override;
};

// The document's coordinate settings while a coordinate dialog or tool works on them.
struct CoordSystemRecord {
    int m_nScaleDen = 1;
    int m_nScaleNum = 1;
    int m_nUnit = 2;  // "mm", "cm", "m", "inch", "pixel"
    int m_nOffsetX = 0, m_nOffsetY = 0;
    double m_dOriginX = 0, m_dOriginY = 0;
    double m_dAngle = 0;  // radians, in document coordinates
    int m_bFlip = 0;
};

// The ending codes of the coordinate dialog's tool buttons, and the results the callers
// read: 0 了解 (stored), 2 cancel, 3 measure, 4 pick origin, 5 three points.
inline constexpr int kCoordMeasure = 3261;
inline constexpr int kCoordPick = 3263;
inline constexpr int kCoordThreePoints = 3266;
inline constexpr int kCoordSave = 3019;
inline constexpr int kCoordResetOrigin = 3267;

// "座標管理" (346): the drawing scale and the survey coordinate system of the document.
class CDlgCoordManage : public CDialogModel {
public:
    explicit CDlgCoordManage(CQvelDoc* doc);
    CDlgCoordManage(const CDlgCoordManage&) = delete;
    CDlgCoordManage& operator=(const CDlgCoordManage&) = delete;
    std::string Title() const override { return "座標管理"; }
    bool HasSave() const override { return false; }
    bool OnChanged(int field) override;
    void Finish(int code) override;
    void SetCoordSystem(const CoordSystemRecord& r);
    CoordSystemRecord GetCoordSystem() const { return m_rec; }

    int m_nResult = 2;

private:
    void Store(const CoordSystemRecord& r);
    void ResetOrigin();

    CQvelDoc* m_pDoc;
    CoordSystemRecord m_rec;   // what the fields show
    CoordSystemRecord m_held;  // what 保存 stores: the values as loaded, not as typed
};

// "方眼間隔の設定" (324): the survey grid spacing in whole metres.
class CDlgGridSpacing : public CDialogModel {
public:
    explicit CDlgGridSpacing(CQvelDoc* doc);
    CDlgGridSpacing(const CDlgGridSpacing&) = delete;
    CDlgGridSpacing& operator=(const CDlgGridSpacing&) = delete;
    std::string Title() const override { return "方眼間隔の設定"; }
    bool HasSave() const override { return false; }
    void Finish(int code) override;

    int m_nX = 100, m_nY = 100;

private:
    CQvelDoc* m_pDoc;
};
