#pragma once

// The seams of the kernel part. The kernel part defines them; only the part
// itself and the tests see this header (win32_kernel_testing), so the program
// cannot call them. KernelTesting.h is what the tests use of them.

#include "platform/win32/kernel/Kernel.h"

#include <string>

namespace win32 {

class TTimeSource;

// Installs table (not owned; it must outlive its installation) as the user's
// default locale and makes it the calling thread's locale; nullptr puts the
// system's locales back and makes the user's default from the environment
// the thread's locale again. Returns the table installed before.
const TLocaleTable* InstallLocaleTable(const TLocaleTable* table);

// The name of a locale id ("C" for CLocaleId, "test" for an installed
// table's id); empty for an unknown id.
std::string LocaleNameOf(LCID locale);

// Installs source (not owned) in place of the system clocks; nullptr puts the
// system clocks back. Returns the source installed before (nullptr: the
// system). TScopedTimeSource is the form for a scope.
TTimeSource* InstallTimeSource(TTimeSource* source);

} // namespace win32
