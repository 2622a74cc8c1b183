#include "timekeeping/ClockTexts.h"

#include "platform/rtl/Utf8.h"
#include "platform/win32/kernel/Kernel.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

namespace {

constexpr std::size_t MaxTextChars = 256;

TLocaleTexts BuiltInTexts() {
  return TLocaleTexts{
      {"", "Jan", "Feb", "Mär", "Apr", "Mai", "Jun", "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"},
      {"", "Januar", "Februar", "März", "April", "Mai", "Juni", "Juli", "August", "September", "Oktober", "November",
       "Dezember"},
      {"", "Sonntag", "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag"},
      ':',
  };
}

// One name of the locale: the text GetLocaleInfoA gives into 256 bytes, or
// nothing when it gives none or an empty one.
bool ReadName(win32::LCID locale, win32::LCTYPE item, std::string& name) {
  char buffer[256];
  const int n = win32::GetLocaleInfoA(locale, item, buffer, sizeof buffer);
  if (n <= 1) {
    return false;
  }
  name.assign(buffer, static_cast<std::size_t>(n - 1));
  return true;
}

// The text being built. It stays in a buffer on the stack for every text the
// program formats, so that a call allocates once, for the result, or not at
// all when the result is short; a longer text moves to the heap.
class TTextBuilder {
public:
  TTextBuilder() = default;
  TTextBuilder(const TTextBuilder&) = delete;
  TTextBuilder& operator=(const TTextBuilder&) = delete;

  void Put(char c) {
    *Room(1) = c;
    ++FSize;
  }

  void Put(std::string_view text) {
    std::memcpy(Room(text.size()), text.data(), text.size());
    FSize += text.size();
  }

  // value in decimal, zero-padded to width (at most 4) digits. The widths
  // the patterns use are written directly; anything else digit by digit.
  void PutNumber(unsigned value, std::size_t width) {
    char* out = Room(10 + 4);
    if (width == 2 && value < 100) {
      out[0] = static_cast<char>('0' + value / 10);
      out[1] = static_cast<char>('0' + value % 10);
      FSize += 2;
      return;
    }
    if (width == 3 && value < 1000) {
      out[0] = static_cast<char>('0' + value / 100);
      out[1] = static_cast<char>('0' + value / 10 % 10);
      out[2] = static_cast<char>('0' + value % 10);
      FSize += 3;
      return;
    }
    if (width == 4 && value < 10000) {
      out[0] = static_cast<char>('0' + value / 1000);
      out[1] = static_cast<char>('0' + value / 100 % 10);
      out[2] = static_cast<char>('0' + value / 10 % 10);
      out[3] = static_cast<char>('0' + value % 10);
      FSize += 4;
      return;
    }
    char digits[10];
    std::size_t count = 0;
    do {
      digits[count++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
    std::size_t n = 0;
    for (; width > count; --width) {
      out[n++] = '0';
    }
    while (count > 0) {
      out[n++] = digits[--count];
    }
    FSize += n;
  }

  std::string_view View() const { return std::string_view(FData, FSize); }
  std::size_t Size() const { return FSize; }

private:
  // Where n more bytes go.
  char* Room(std::size_t n) {
    if (n > FCapacity - FSize) {
      Grow(n);
    }
    return FData + FSize;
  }

  [[gnu::noinline]] void Grow(std::size_t n) {
    const std::size_t capacity = std::max(2 * FCapacity, FSize + n);
    auto heap = std::make_unique<char[]>(capacity);
    std::memcpy(heap.get(), FData, FSize);
    FHeap = std::move(heap);
    FData = FHeap.get();
    FCapacity = capacity;
  }

  char FStack[384];
  char* FData = FStack;
  std::size_t FSize = 0;
  std::size_t FCapacity = sizeof FStack;
  std::unique_ptr<char[]> FHeap;
};

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

char LowerCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// A run's length as a field width: at most limit.
std::size_t Width(std::size_t run, std::size_t limit) { return run < limit ? run : limit; }

} // namespace

TLocaleTexts& LocaleTexts() {
  static TLocaleTexts texts = BuiltInTexts();
  return texts;
}

void LoadLocaleTexts() {
  const win32::LCID locale = win32::GetThreadLocale();
  TLocaleTexts texts = BuiltInTexts();
  for (int i = 1; i <= 12; ++i) {
    ReadName(locale, win32::LOCALE_SABBREVMONTHNAME1 + (i - 1), texts.MonthShort[i]);
    ReadName(locale, win32::LOCALE_SMONTHNAME1 + (i - 1), texts.MonthLong[i]);
  }
  for (int i = 1; i <= 7; ++i) {
    // The locale counts its days from Monday (LOCALE_SDAYNAME1), the texts
    // from Sunday.
    ReadName(locale, win32::LOCALE_SDAYNAME1 + (i + 5) % 7, texts.DayLong[i]);
  }
  char separator[2];
  if (win32::GetLocaleInfoA(locale, win32::LOCALE_STIME, separator, sizeof separator) > 0 && separator[0] != '\0') {
    texts.TimeSep = separator[0];
  }
  LocaleTexts() = std::move(texts);
}

std::string FormatClockTime(std::string_view pattern, TClockTime value) {
  return FormatClockTime(pattern, value, LocaleTexts());
}

std::string FormatClockTime(std::string_view pattern, TClockTime value, const TLocaleTexts& texts) {
  const TDayStamp stamp = SplitClockTime(value);
  const auto dayMillis = static_cast<unsigned>(stamp.DayMillis); // 0 .. 86'399'999

  // The date is worked out only when the pattern asks for it.
  bool decoded = false;
  TCalendarDate date{};
  auto dateOf = [&]() -> const TCalendarDate& {
    if (!decoded) {
      date = DecodeDayNumber(stamp.DayNumber);
      decoded = true;
    }
    return date;
  };

  TTextBuilder text;
  bool afterHour = false;
  // The last byte of the name just written, 0 after anything else.
  char nameEnd = 0;
  // A name that already carries the punctuation the pattern puts beside it
  // (a French "janv." before the pattern's ".", a Japanese " 1月" after its
  // space) is not given it twice.
  auto putName = [&](std::string_view name) {
    if (text.Size() > 0 && text.View().back() == ' ') {
      while (!name.empty() && name.front() == ' ') {
        name.remove_prefix(1);
      }
    }
    text.Put(name);
    nameEnd = name.empty() ? '\0' : name.back();
  };
  std::size_t i = 0;
  while (i < pattern.size()) {
    // Stop once the text is certainly longer than the cut. The margin of
    // four characters keeps a malformed sequence at the cut from changing
    // its length when more bytes follow.
    if (text.Size() >= MaxTextChars + 4 && rtl::Utf8Length(text.View()) >= MaxTextChars + 4) {
      break;
    }
    const char c = pattern[i];
    const char afterName = std::exchange(nameEnd, '\0');
    if (!IsLetter(c)) {
      if (!((c == '.' || c == ' ') && c == afterName)) {
        text.Put(c == ':' ? texts.TimeSep : c);
      }
      ++i;
      continue;
    }
    std::size_t run = 1;
    while (i + run < pattern.size() && pattern[i + run] == c) {
      ++run;
    }
    const bool minuteByM = afterHour;
    afterHour = false;
    switch (LowerCase(c)) {
    case 'd':
      if (run <= 2) {
        text.PutNumber(dateOf().Day, run);
      } else {
        putName(texts.DayLong[dateOf().Year != 0 ? WeekdayOf(stamp.DayNumber) : 0]);
      }
      break;
    case 'm':
      if (minuteByM) {
        text.PutNumber(dayMillis / 60'000 % 60, Width(run, 2));
      } else if (run <= 2) {
        text.PutNumber(dateOf().Month, run);
      } else {
        putName(run == 3 ? texts.MonthShort[dateOf().Month] : texts.MonthLong[dateOf().Month]);
      }
      break;
    case 'y':
      if (run <= 2) {
        text.PutNumber(dateOf().Year % 100u, 2);
      } else {
        text.PutNumber(dateOf().Year, 4);
      }
      break;
    case 'h':
      text.PutNumber(dayMillis / 3'600'000, Width(run, 2));
      afterHour = true;
      break;
    case 'n':
      text.PutNumber(dayMillis / 60'000 % 60, Width(run, 2));
      break;
    case 's':
      text.PutNumber(dayMillis % 60'000 / 1000, Width(run, 2));
      break;
    case 'z':
      text.PutNumber(dayMillis % 1000, run <= 2 ? 1 : 3);
      break;
    default:
      // Not a field: the letters stand for themselves. More than the cut
      // can hold is never needed.
      text.Put(pattern.substr(i, Width(run, MaxTextChars + 4)));
      break;
    }
    i += run;
  }

  const std::string_view result = text.View();
  return std::string(result.size() > MaxTextChars ? rtl::Utf8CutChars(result, MaxTextChars) : result);
}
