// Compiles the interface header in the library itself, so that its layout
// checks hold for the code that serves the records.
#include "plugin/teka_api.h"
