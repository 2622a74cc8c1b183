#pragma once

// A unit of a circle of includes, the fixture of the include-graph check.
#include "tests/platform/win32/IncludeCircle/C.h"
