#pragma once
// The recognition engine runs parts of its network on OpenMP teams whose threads, by
// default, spin while they wait between the many small parallel steps. With the other
// cores busy those spinning threads fight the busy work and each other for time, and a
// page takes tens of times longer than on an idle machine.
//
// Call on the thread that runs the engine, before it recognises: every parallel region
// that thread starts afterwards runs as a team of one, so no helper thread exists to
// spin. The threading library honours this at run time (unlike its wait policy, which
// it reads from the environment once, when it is loaded). Returns false when no OpenMP
// library is loaded (the engine then has no such threads).
bool OcrKeepEngineOnThisThread();
