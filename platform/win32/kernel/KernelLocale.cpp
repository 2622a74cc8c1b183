#include "platform/win32/kernel/Kernel.h"
#include "platform/win32/kernel/testing/KernelSeams.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>
#include <vector>

namespace win32 {

namespace {

// A system locale that the process has named. Index i of the registry has
// the id CLocaleId + i; entry 0 is the C locale. Handles are opened once and
// kept for the life of the process, so a text that nl_langinfo_l returned
// stays valid while it is copied.
struct TNamedLocale {
  std::string Name;
  locale_t Handle; // nullptr for C, which yields no names
};

struct TRegistry {
  std::mutex Lock;
  std::vector<TNamedLocale> Locales{{"C", nullptr}};
  const TLocaleTable* Table = nullptr;
};

// Never destroyed: a locale read while the process ends (a static
// destructor, another thread) still finds its handles.
TRegistry& Registry() {
  static TRegistry* registry = new TRegistry;
  return *registry;
}

// 0 until the thread first asks: then the user's default.
thread_local LCID GThreadLocale = 0;

bool IsCLocaleName(std::string_view name) {
  return name == "C" || name == "POSIX" || name.starts_with("C.") || name.starts_with("POSIX.");
}

bool IsUtf8Codeset(std::string_view codeset) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  std::string folded;
  for (char c : codeset) {
    if (c != '-' && c != '_') {
      folded += lower(c);
    }
  }
  return folded == "utf8";
}

// The user's locale for texts as the environment names it: LC_ALL, then
// LC_TIME, then LANG, the first that is set and not empty.
std::string UserLocaleName() {
  for (const char* variable : {"LC_ALL", "LC_TIME", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') {
      return value;
    }
  }
  return "C";
}

LCID UserDefaultLocale() {
  {
    TRegistry& registry = Registry();
    std::lock_guard guard(registry.Lock);
    if (registry.Table != nullptr) {
      return registry.Table->Id;
    }
  }
  const LCID id = LocaleIdFromName(UserLocaleName());
  return id != 0 ? id : CLocaleId;
}

// What an id stands for: a test table, a system locale (handle nullptr for
// C), or nothing.
struct TResolved {
  const TLocaleTable* Table = nullptr;
  bool Known = false;
  locale_t Handle = nullptr;
};

TResolved Resolve(LCID locale) {
  if (locale == LOCALE_USER_DEFAULT) {
    locale = UserDefaultLocale();
  }
  if (locale == LOCALE_SYSTEM_DEFAULT) {
    locale = CLocaleId;
  }
  TRegistry& registry = Registry();
  std::lock_guard guard(registry.Lock);
  if (registry.Table != nullptr && locale == registry.Table->Id) {
    return {.Table = registry.Table, .Known = true};
  }
  if (locale >= CLocaleId && locale - CLocaleId < registry.Locales.size()) {
    return {.Known = true, .Handle = registry.Locales[locale - CLocaleId].Handle};
  }
  return {};
}

// Text in the locale's codeset as UTF-8; nothing when it cannot be converted.
std::optional<std::string> ToUtf8(std::string_view text, locale_t handle) {
  const char* codeset = nl_langinfo_l(CODESET, handle);
  if (codeset == nullptr || IsUtf8Codeset(codeset)) {
    return std::string(text);
  }
  iconv_t converter = iconv_open("UTF-8", codeset);
  // iconv_open's error value is (iconv_t)-1, a pointer made of an integer.
  if (converter == reinterpret_cast<iconv_t>(-1)) { // NOLINT(performance-no-int-to-ptr)
    return std::nullopt;
  }
  std::string input(text);
  std::string output(input.size() * 4 + 4, '\0');
  char* in = input.data();
  std::size_t inLeft = input.size();
  char* out = output.data();
  std::size_t outLeft = output.size();
  const std::size_t done = iconv(converter, &in, &inLeft, &out, &outLeft);
  iconv_close(converter);
  if (done == static_cast<std::size_t>(-1) || inLeft != 0) {
    return std::nullopt;
  }
  output.resize(output.size() - outLeft);
  return output;
}

// The locale's time format with %T, %R, %r and %X written out, so that the
// text between its hours and minutes can be found. depth stops a format
// that names itself.
std::string ExpandTimeFormat(std::string_view format, locale_t handle, int depth) {
  std::string result;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%' || i + 1 >= format.size()) {
      result += format[i];
      continue;
    }
    const char conversion = format[i + 1];
    switch (conversion) {
    case 'T':
      result += "%H:%M:%S";
      ++i;
      break;
    case 'R':
      result += "%H:%M";
      ++i;
      break;
    case 'r':
    case 'X':
      if (depth < 4) {
        const char* inner = nl_langinfo_l(conversion == 'r' ? T_FMT_AMPM : T_FMT, handle);
        result += ExpandTimeFormat(inner != nullptr ? inner : "", handle, depth + 1);
      }
      ++i;
      break;
    default:
      result += '%';
      result += conversion;
      ++i;
      break;
    }
  }
  return result;
}

// The literal text between the first hour conversion that is directly
// followed by a minute conversion; nothing when there is none or it is empty.
std::optional<std::string> SeparatorOf(std::string_view format) {
  bool afterHour = false;
  std::string between;
  std::size_t i = 0;
  while (i < format.size()) {
    if (format[i] != '%') {
      between += format[i++];
      continue;
    }
    ++i; // past '%'
    // Flags, width and the E/O modifiers that glibc allows before a conversion.
    while (i < format.size() && std::strchr("_-0^#", format[i]) != nullptr) {
      ++i;
    }
    while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
      ++i;
    }
    if (i < format.size() && (format[i] == 'E' || format[i] == 'O')) {
      ++i;
    }
    if (i >= format.size()) {
      break;
    }
    const char conversion = format[i++];
    switch (conversion) {
    case '%':
      between += '%';
      continue;
    case 'n':
      between += '\n';
      continue;
    case 't':
      between += '\t';
      continue;
    default:
      break;
    }
    if (afterHour && conversion == 'M') {
      if (between.empty()) {
        return std::nullopt;
      }
      return between;
    }
    afterHour = conversion == 'H' || conversion == 'I' || conversion == 'k' || conversion == 'l';
    between.clear();
  }
  return std::nullopt;
}

// The item's text from glibc, as UTF-8; nothing when the locale lacks it.
std::optional<std::string> SystemItem(locale_t handle, LCTYPE type) {
  if (type == LOCALE_STIME) {
    if (handle == nullptr) {
      return std::string(":"); // C's own format is %H:%M:%S
    }
    const char* format = nl_langinfo_l(T_FMT, handle);
    if (format == nullptr) {
      return std::nullopt;
    }
    const std::optional<std::string> separator = SeparatorOf(ExpandTimeFormat(format, handle, 0));
    if (!separator) {
      return std::nullopt;
    }
    return ToUtf8(*separator, handle);
  }
  if (handle == nullptr) {
    return std::nullopt; // C yields no names
  }
  nl_item item;
  if (type >= LOCALE_SDAYNAME1 && type <= LOCALE_SDAYNAME7) {
    // The platform counts from Monday, glibc from Sunday.
    item = static_cast<nl_item>(DAY_1 + (type - LOCALE_SDAYNAME1 + 1) % 7);
  } else if (type >= LOCALE_SMONTHNAME1 && type <= LOCALE_SMONTHNAME12) {
    item = static_cast<nl_item>(MON_1 + (type - LOCALE_SMONTHNAME1));
  } else if (type >= LOCALE_SABBREVMONTHNAME1 && type <= LOCALE_SABBREVMONTHNAME12) {
    item = static_cast<nl_item>(ABMON_1 + (type - LOCALE_SABBREVMONTHNAME1));
  } else {
    return std::nullopt;
  }
  const char* text = nl_langinfo_l(item, handle);
  if (text == nullptr || *text == '\0') {
    return std::nullopt;
  }
  return ToUtf8(text, handle);
}

int WriteItem(const std::string& text, char* data, int cchData) {
  if (text.size() >= static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    return 0;
  }
  const int needed = static_cast<int>(text.size()) + 1;
  if (cchData == 0) {
    return needed;
  }
  if (data == nullptr || cchData < needed) {
    return 0;
  }
  std::memcpy(data, text.data(), text.size());
  data[text.size()] = '\0';
  return needed;
}

} // namespace

LCID LocaleIdFromName(std::string_view name) {
  if (name.empty()) {
    return 0;
  }
  if (IsCLocaleName(name)) {
    return CLocaleId;
  }
  TRegistry& registry = Registry();
  std::lock_guard guard(registry.Lock);
  for (std::size_t i = 0; i < registry.Locales.size(); ++i) {
    if (registry.Locales[i].Name == name) {
      return CLocaleId + static_cast<LCID>(i);
    }
  }
  const std::string owned(name);
  locale_t handle = newlocale(LC_CTYPE_MASK | LC_TIME_MASK, owned.c_str(), nullptr);
  if (handle == nullptr) {
    return 0;
  }
  registry.Locales.push_back({owned, handle});
  return CLocaleId + static_cast<LCID>(registry.Locales.size() - 1);
}

std::string LocaleNameOf(LCID locale) {
  TRegistry& registry = Registry();
  std::lock_guard guard(registry.Lock);
  if (registry.Table != nullptr && locale == registry.Table->Id) {
    return "test";
  }
  if (locale >= CLocaleId && locale - CLocaleId < registry.Locales.size()) {
    return registry.Locales[locale - CLocaleId].Name;
  }
  return {};
}

LCID GetThreadLocale() {
  if (GThreadLocale == 0) {
    GThreadLocale = UserDefaultLocale();
  }
  return GThreadLocale;
}

BOOL SetThreadLocale(LCID locale) {
  if (locale == LOCALE_USER_DEFAULT) {
    GThreadLocale = UserDefaultLocale();
    return TRUE;
  }
  if (locale == LOCALE_SYSTEM_DEFAULT) {
    GThreadLocale = CLocaleId;
    return TRUE;
  }
  if (!Resolve(locale).Known) {
    return FALSE;
  }
  GThreadLocale = locale;
  return TRUE;
}

int GetLocaleInfoA(LCID locale, LCTYPE type, char* data, int cchData) {
  if (cchData < 0) {
    return 0;
  }
  const TResolved resolved = Resolve(locale);
  if (!resolved.Known) {
    return 0;
  }
  std::optional<std::string> text;
  if (resolved.Table != nullptr) {
    const TLocaleTable& table = *resolved.Table;
    const auto found = table.Items.find(type);
    if (found != table.Items.end() && !table.Failing.contains(type)) {
      text = found->second;
    }
  } else {
    text = SystemItem(resolved.Handle, type);
  }
  return text ? WriteItem(*text, data, cchData) : 0;
}

TLocaleTable TLocaleTable::WithSeparator(std::string_view timeSep) {
  TLocaleTable table;
  table.Items[LOCALE_STIME] = std::string(timeSep);
  return table;
}

const TLocaleTable* InstallLocaleTable(const TLocaleTable* table) {
  const TLocaleTable* previous;
  {
    TRegistry& registry = Registry();
    std::lock_guard guard(registry.Lock);
    previous = registry.Table;
    registry.Table = table;
  }
  GThreadLocale = UserDefaultLocale();
  return previous;
}

} // namespace win32
