#pragma once
// What the tools keep between one run and the next for the rest of the program's life,
// beyond the stored settings: nothing here goes to the settings files. The main window
// owns one for all its documents and hands it to their command managers with the other
// tool services; a manager given none keeps one of its own, so every test that makes a
// manager starts from the start values.

// The method and size the corner tool offers the next time.
struct CCornerSettings {
    int method = 0;     // 0 rounding (fillet arc), 1 chamfer
    double size = 5.0;  // paper millimetres
};

struct CToolSession {
    // The fixed rotation angle in degrees, shared by the fixed rotation, the guideline at
    // an angle and their dialog.
    double fixedRotationDeg = 10.0;
    CCornerSettings corner;
    // The survey-coordinates switch of control 101: the display unit it replaced, and
    // whether it did. It outlives a change of tool until another mode is chosen.
    int savedUnit = 0;
    bool unitSwitched = false;
};
