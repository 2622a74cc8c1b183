// Feeds a fuzz target every stored input, one test case each: the inputs
// it started from and every input that once broke it. An input that breaks
// it still, while the fault is being fixed, has a note beside it
// (FILE.disabled, saying what goes wrong); its case is skipped with that note.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

// A stored input: its file, and the name a test case shows for it, the
// folder it comes from and its file name ("corpus/0-2", "regressions/x").
struct TStoredInput {
  std::filesystem::path Path;
  std::string Label;
};

void PrintTo(const TStoredInput& input, std::ostream* out) { *out << input.Label; }

std::vector<TStoredInput> StoredInputs() {
  std::vector<TStoredInput> inputs;
  std::string dirs = UHR_FUZZ_INPUT_DIRS;
  for (std::size_t start = 0; start <= dirs.size();) {
    const std::size_t end = std::min(dirs.find('|', start), dirs.size());
    const std::filesystem::path dir = dirs.substr(start, end - start);
    start = end + 1;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
      if (!entry.is_regular_file() || entry.path().extension() == ".disabled") continue;
      const std::string folder = dir.parent_path().filename() == "regressions" ? "regressions" : "corpus";
      inputs.push_back({entry.path(), folder + "/" + entry.path().filename().string()});
    }
  }
  std::sort(inputs.begin(), inputs.end(),
            [](const TStoredInput& a, const TStoredInput& b) { return a.Label < b.Label; });
  return inputs;
}

class StoredInput : public ::testing::TestWithParam<TStoredInput> {
protected:
  static void SetUpTestSuite() {
    static bool initialized = false;
    if (!initialized) {
      LLVMFuzzerInitialize(nullptr, nullptr);
      initialized = true;
    }
  }
};

TEST_P(StoredInput, KeepsEveryPromise) {
  std::ifstream note(GetParam().Path.string() + ".disabled");
  if (note) {
    std::string reason;
    std::getline(note, reason);
    GTEST_SKIP() << "still failing: " << reason;
  }
  std::ifstream file(GetParam().Path, std::ios::binary);
  ASSERT_TRUE(file) << GetParam().Path;
  const std::vector<char> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), 0);
}

INSTANTIATE_TEST_SUITE_P(Stored, StoredInput, ::testing::ValuesIn(StoredInputs()));
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(StoredInput);

} // namespace
