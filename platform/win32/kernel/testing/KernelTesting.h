#pragma once

// What the tests of the kernel part use to set up the locale texts. It is
// built into the library win32_kernel_testing, which the tests link and the
// program does not.

#include "platform/win32/kernel/Kernel.h"
#include "platform/win32/kernel/testing/KernelSeams.h"

namespace win32 {

// Installs table (not owned; it must outlive its installation) as the user's
// default locale and makes it the calling thread's locale; nullptr puts the
// system's locales back. Returns the table installed before.
const TLocaleTable* InstallLocaleTableForTesting(const TLocaleTable* table);

// Installs a locale table for the life of a scope, then puts back the one
// that was in force.
class TScopedLocaleTable {
public:
  explicit TScopedLocaleTable(const TLocaleTable& table);
  ~TScopedLocaleTable();
  TScopedLocaleTable(const TScopedLocaleTable&) = delete;
  TScopedLocaleTable& operator=(const TScopedLocaleTable&) = delete;

private:
  const TLocaleTable* FPrevious;
};

} // namespace win32
