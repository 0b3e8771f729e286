#pragma once
// The start-up picture, shown until the main window is up.
#include <memory>

#include <QIcon>
#include <QSplashScreen>

// The splash picture itself, 400 x 214 pixels.
QPixmap SplashPicture();
// The program's window icon: a sheet whose strokes become lines.
QIcon AppIcon();
// Shows the splash on the screen; null when there is no screen to show it on.
std::unique_ptr<QSplashScreen> ShowSplash();
