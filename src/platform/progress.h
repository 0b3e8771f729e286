#pragma once
// The window of a long piece of work that the user can watch and stop: a bar in shares
// with a stop button. The Qt program installs the windows; without one the work runs to
// its end.
class CProgressUi {
public:
    virtual ~CProgressUi() = default;
    virtual void Begin() = 0;
    // How far the work has come (percent, -1 while unknown); false: the user asked to
    // stop.
    virtual bool Step(int percent) = 0;
    virtual void End() = 0;
};
