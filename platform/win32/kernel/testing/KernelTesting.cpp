#include "platform/win32/kernel/testing/KernelTesting.h"

namespace win32 {

const TLocaleTable* InstallLocaleTableForTesting(const TLocaleTable* table) { return InstallLocaleTable(table); }

TScopedLocaleTable::TScopedLocaleTable(const TLocaleTable& table) : FPrevious(InstallLocaleTable(&table)) {}

TScopedLocaleTable::~TScopedLocaleTable() { InstallLocaleTable(FPrevious); }

} // namespace win32
