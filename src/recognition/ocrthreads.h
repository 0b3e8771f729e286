#pragma once
// The recognition engine runs its network on OpenMP threads which, by default, spin
// between its many small parallel steps. With the other cores busy those spinning
// threads fight the busy work and each other for time, and a page takes tens of times
// longer than on an idle machine. The threading library reads its settings once, when
// it is loaded, so they can only be changed for a new image of the process.
//
// Call first thing in main. When the threading settings are not yet in the environment,
// sets them (one engine thread, waiting threads asleep) and replaces the process by a
// fresh image of itself with the same arguments; returns when they are in place, or
// when the process cannot be replaced (recognition then stays correct, only slower
// under load). Settings the user put in the environment are kept.
void OcrQuietEngineThreads(char** argv);

// True when the settings the engine threads need are in the environment.
bool OcrEngineThreadsQuiet();
