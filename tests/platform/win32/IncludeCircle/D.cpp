// Outside the circle: it includes a unit of it, and nothing includes it.
#include "tests/platform/win32/IncludeCircle/A.h"
