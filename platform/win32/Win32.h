#pragma once

// The umbrella header of the platform's Win32 subset.
#include "platform/win32/Kernel.h"
#include "platform/win32/Types.h"
#include "platform/win32/User.h"
