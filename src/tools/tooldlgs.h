#pragma once
// The small value dialogs of the tools as dialog models: the form shows one, the tool
// reads the values back after OK.
#include <string>
#include <vector>

#include "dialogs/dlgmodel.h"

// "固定回転" (333): the fixed rotation angle in degrees.
class CDlgFixedRotation : public CDialogModel {
public:
    explicit CDlgFixedRotation(double degrees);
    CDlgFixedRotation(const CDlgFixedRotation&) = delete;
    CDlgFixedRotation& operator=(const CDlgFixedRotation&) = delete;
    std::string Title() const override { return m_strTitle; }
    bool HasSave() const override { return false; }
    void Finish(int /*code*/) override {}
    void SetTitle(std::string title) { m_strTitle = std::move(title); }

    double m_dAngle;

private:
    std::string m_strTitle = "固定回転";
};

// "倍率入力" (337): a scale in percent in x and y; without separate y (the elements scale
// uniformly) the one value holds for both.
class CDlgMagnification : public CDialogModel {
public:
    explicit CDlgMagnification(int separateY);
    CDlgMagnification(const CDlgMagnification&) = delete;
    CDlgMagnification& operator=(const CDlgMagnification&) = delete;
    std::string Title() const override { return "倍率入力"; }
    bool HasSave() const override { return false; }
    void Finish(int code) override;

    double m_dX = 100;
    double m_dY = 100;
    int m_bSeparateY = 1;
};

inline constexpr int kFieldFixedAngle = 3118;
inline constexpr int kFieldMagnifyX = 3119;
inline constexpr int kFieldMagnifyY = 3120;
