#pragma once
// Statuses of a conversion run, as the raster edit commands report them. The only
// definition in the vectorizer: the run (run/vrcadr2v.h) and its error boundary
// (core/vrerrrtn.h) both take them from here.
constexpr int R2V_DONE = 0;
constexpr int R2V_NOTHING = 20;    // the image holds no object
constexpr int R2V_ABORTED = 24;    // failed, stopped, or refused while a run is in progress
constexpr int R2V_NO_MEMORY = 27;  // failed for want of memory
