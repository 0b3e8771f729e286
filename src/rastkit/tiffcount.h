#pragma once
// libtiff's messages about one file go to that file's own count, never through the
// process-wide handlers: two files opened at once on two threads keep their counts apart.

#include <tiffio.h>

namespace rastkit {

// Open options whose error and warning handlers count into `*messages` and take the
// message, so libtiff's process-wide handlers are not called. `messages` must outlive the
// TIFF; the caller frees the options with TIFFOpenOptionsFree once the file is open.
TIFFOpenOptions* CountingTiffOptions(int* messages);

}  // namespace rastkit
