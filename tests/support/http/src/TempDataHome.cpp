#include "testsupport/TempDataHome.h"

// Sets XDG_DATA_HOME to the temporary folder; folder_ is declared first, so it exists before
// environment_ reads its path.
TempDataHome::TempDataHome() : environment_({{"XDG_DATA_HOME", folder_.path().string()}}) {}
