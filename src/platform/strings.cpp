/*
 * Looks up a message by id and converts it to CP932.
 */
#include "platform/strings.h"

#include "platform/cp932.h"

CString LoadStringCp932(UINT id) { return vq::FromUtf8(LoadStringId(id)); }
