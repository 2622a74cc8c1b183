// Feeds a fuzz target every stored input, one test case each: the inputs
// it started from and every input that once broke it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

std::vector<std::filesystem::path> StoredInputs() {
  std::vector<std::filesystem::path> inputs;
  std::string dirs = UHR_FUZZ_INPUT_DIRS;
  for (std::size_t start = 0; start <= dirs.size();) {
    const std::size_t end = std::min(dirs.find('|', start), dirs.size());
    const std::filesystem::path dir = dirs.substr(start, end - start);
    start = end + 1;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
      if (entry.is_regular_file()) inputs.push_back(entry.path());
    }
  }
  std::sort(inputs.begin(), inputs.end());
  return inputs;
}

class StoredInput : public ::testing::TestWithParam<std::filesystem::path> {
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
  std::ifstream file(GetParam(), std::ios::binary);
  ASSERT_TRUE(file) << GetParam();
  const std::vector<char> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), 0);
}

// "regression_" for an input that once broke the target, then the file
// name in letters, digits and underscores, then its place in the list.
std::string CaseName(const ::testing::TestParamInfo<std::filesystem::path>& info) {
  std::string name = info.param.parent_path().parent_path().filename() == "regressions" ? "regression_" : "";
  for (char c : info.param.filename().string()) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name + "_" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(Stored, StoredInput, ::testing::ValuesIn(StoredInputs()), CaseName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(StoredInput);

} // namespace
