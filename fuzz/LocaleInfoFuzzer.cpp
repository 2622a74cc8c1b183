// GetLocaleInfoA with any locale id, any item and any buffer size, on the
// system's locales and on a test table whose texts the input gives.
//
// Input: a byte that chooses the locale (or takes four raw bytes as its id),
// four bytes of item, two bytes of buffer size (signed), a byte that makes
// the item fail in the table, then the table's text for the item. The
// buffer has exactly the size given, on the heap, so that a write past it
// is caught.

#include "fuzz/FuzzSupport.h"
#include "platform/win32/kernel/Kernel.h"
#include "platform/win32/kernel/testing/KernelTesting.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

std::vector<win32::LCID> GLocales;

constexpr unsigned char Untouched = 0xA5;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  GLocales = {win32::LOCALE_USER_DEFAULT, win32::LOCALE_SYSTEM_DEFAULT, win32::CLocaleId,
              win32::TLocaleTable::TestLocaleId, 0};
  for (const char* name : {"de_DE.UTF-8", "C.UTF-8", "POSIX"}) {
    if (const win32::LCID id = win32::LocaleIdFromName(name)) GLocales.push_back(id);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  uhr::fuzz::TFuzzInput input(data, size);
  const std::uint8_t choice = input.Byte();
  const win32::LCID locale = choice < 0x80 ? GLocales[choice % GLocales.size()] : input.Value<win32::LCID>();
  const win32::LCTYPE type = input.Value<win32::LCTYPE>();
  const int cchData = input.Value<std::int16_t>();
  const bool failing = input.Byte() & 1;
  std::string text = input.Rest();
  // A text of the table is a C string; an embedded zero would end it early.
  text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());

  win32::TLocaleTable table;
  table.Items[type] = text;
  if (failing) table.Failing.insert(type);
  // Only the choices up to the test locale read the table; the others read
  // the system's locales while it is installed.
  std::unique_ptr<win32::TScopedLocaleTable> installed;
  if (choice % 4 != 0) installed = std::make_unique<win32::TScopedLocaleTable>(table);

  if (cchData <= 0) {
    // A size query (or a size that holds nothing) writes nothing.
    std::unique_ptr<char[]> canary(new char[8]);
    std::memset(canary.get(), Untouched, 8);
    const int needed = win32::GetLocaleInfoA(locale, type, cchData == 0 ? nullptr : canary.get(), cchData);
    for (int i = 0; i < 8; ++i) UHR_FUZZ_CHECK(canary[i] == static_cast<char>(Untouched), "no write without room");
    if (cchData < 0) {
      UHR_FUZZ_CHECK(needed == 0, "a negative size holds nothing");
      return 0;
    }
    UHR_FUZZ_CHECK(needed >= 0, "a size is never negative");
    if (needed > 0) {
      // The size it named is enough, and exactly enough.
      std::unique_ptr<char[]> buffer(new char[needed]);
      UHR_FUZZ_CHECK(win32::GetLocaleInfoA(locale, type, buffer.get(), needed) == needed, "the named size fits");
      UHR_FUZZ_CHECK(buffer[needed - 1] == '\0' && std::strlen(buffer.get()) == static_cast<std::size_t>(needed - 1),
                     "the text ends with its zero");
      if (needed > 1) {
        std::unique_ptr<char[]> small(new char[needed - 1]);
        UHR_FUZZ_CHECK(win32::GetLocaleInfoA(locale, type, small.get(), needed - 1) == 0,
                       "one byte short does not fit");
      }
    }
    return 0;
  }

  std::unique_ptr<char[]> buffer(new char[cchData]);
  std::memset(buffer.get(), Untouched, cchData);
  const int written = win32::GetLocaleInfoA(locale, type, buffer.get(), cchData);
  UHR_FUZZ_CHECK(written >= 0 && written <= cchData, "the count fits the buffer");
  if (written == 0) {
    for (int i = 0; i < cchData; ++i)
      UHR_FUZZ_CHECK(buffer[i] == static_cast<char>(Untouched), "a failed read leaves the buffer as it was");
    return 0;
  }
  UHR_FUZZ_CHECK(buffer[written - 1] == '\0', "the text ends with its zero");
  UHR_FUZZ_CHECK(std::strlen(buffer.get()) == static_cast<std::size_t>(written - 1), "no zero inside the text");
  if (installed != nullptr && locale == win32::TLocaleTable::TestLocaleId) {
    UHR_FUZZ_CHECK(!failing && std::string(buffer.get()) == text, "the table's text as it stands");
  }
  return 0;
}
