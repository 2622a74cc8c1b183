#pragma once

// The seams of the kernel part. The kernel part defines them; only the part
// itself and the tests see this header (win32_kernel_testing), so the program
// cannot call them. KernelTesting.h is what the tests use of them.

#include "platform/win32/kernel/Kernel.h"

namespace win32 {

// Installs table (not owned; it must outlive its installation) as the user's
// default locale and makes it the calling thread's locale; nullptr puts the
// system's locales back and makes the user's default from the environment
// the thread's locale again. Returns the table installed before.
const TLocaleTable* InstallLocaleTable(const TLocaleTable* table);

} // namespace win32
