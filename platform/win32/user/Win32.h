#pragma once

// The umbrella header of the platform's Win32 subset.
#include "platform/win32/kernel/Kernel.h"
#include "platform/win32/kernel/Types.h"
#include "platform/win32/user/User.h"
