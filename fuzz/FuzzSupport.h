#pragma once

// What the fuzz targets share: a reader that takes typed values off the
// front of an input, a check that ends the run loudly when a documented
// promise is broken, and the Qt application on the offscreen platform.
//
// The same target sources build twice: with clang and libFuzzer for the
// fuzzing runs, and with the ordinary compiler into the replay tests, which
// feed them every stored input.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace uhr::fuzz {

// Reports a broken promise with what and where, then aborts, so that the
// fuzzer keeps the input and the replay test fails.
[[noreturn]] void CheckFailed(const char* condition, const char* what, const char* file, int line);

#define UHR_FUZZ_CHECK(condition, what)                                               \
  do {                                                                                \
    if (!(condition)) ::uhr::fuzz::CheckFailed(#condition, what, __FILE__, __LINE__); \
  } while (false)

// Creates the QApplication once, on the offscreen platform with one device
// pixel per pixel, unless one exists already (the replay tests have their
// own). It lives until the process ends.
void StartQtOffscreen();

// Takes values off the front of an input; past its end every value is 0
// and every text empty.
class TFuzzInput {
public:
  TFuzzInput(const std::uint8_t* data, std::size_t size) : FData(data), FSize(size) {}

  std::size_t Remaining() const { return FSize - FPos; }

  std::uint8_t Byte() { return FPos < FSize ? FData[FPos++] : 0; }
  template <typename T>
  T Value() {
    T value{};
    const std::size_t n = std::min(sizeof(T), Remaining());
    std::memcpy(&value, FData + FPos, n);
    FPos += n;
    return value;
  }
  // The next n bytes (fewer at the end) as text.
  std::string Text(std::size_t n) {
    n = std::min(n, Remaining());
    std::string text(reinterpret_cast<const char*>(FData + FPos), n);
    FPos += n;
    return text;
  }
  // Everything that is left.
  std::string Rest() { return Text(Remaining()); }

private:
  const std::uint8_t* FData;
  std::size_t FSize;
  std::size_t FPos = 0;
};

} // namespace uhr::fuzz
