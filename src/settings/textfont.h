#pragma once
// The program's current text font, the settings' m_TextLogFont: the face, weight and style new texts
// take. The text dialogs' font button changes it, the text tool writes its height and
// escapement while it previews, and recognised texts start from a copy of it.
// DefaultTextLogFont gives its start value.
#include "settings/appsettings.h"
