#pragma once
// The windows the output dialogs borrow: the target and input file choosers and the
// batch's progress window with its stop button.
class QWidget;

void InstallOutputHooks(QWidget* parent);

// Window tests set this to a time in ms (at most a minute): after the run's last file the
// batch's progress window stays up that long before it goes, however fast the run was.
inline constexpr char kBatchProgressLingerEnv[] = "VARNELQUIST_BATCH_PROGRESS_LINGER_MS";
