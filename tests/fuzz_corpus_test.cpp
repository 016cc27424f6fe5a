// Every input of the fuzzers' committed corpus (tests/fuzz/corpus), seeds and
// kept findings alike, replayed through the same property checks as the
// fuzz targets, in the ordinary sanitizer build.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "imaging/png.h"
#include "tests/fuzz/linux_options_check.h"
#include "tests/fuzz/png_decode_check.h"
#include "tests/fuzz/render_options_check.h"
#include "tests/fuzz/windows_command_line_check.h"

namespace velmora {
namespace {

struct CorpusFile {
  std::string name;
  std::vector<uint8_t> bytes;
};

// Builds the directory as <VELMORA_TEST_DATA_DIR>/../fuzz/corpus/<target> and reads each entry
// whole, in binary. The order of directory_iterator is unspecified, so no test may depend on the
// order of files. A missing directory makes the iterator throw, which fails the test instead of
// passing on nothing.
std::vector<CorpusFile> ReadCorpus(const char* target) {
  const std::filesystem::path dir =
      std::filesystem::path(VELMORA_TEST_DATA_DIR) / ".." / "fuzz" / "corpus" / target;
  std::vector<CorpusFile> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::ifstream in(entry.path(), std::ios::binary);
    files.push_back({entry.path().filename().string(),
                     std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {})});
  }
  return files;
}

// The view aliases file.bytes without copying, so it is only valid while the CorpusFile lives;
// embedded NUL or newline bytes reach the checks unchanged.
std::string_view Text(const CorpusFile& file) {
  return std::string_view(reinterpret_cast<const char*>(file.bytes.data()), file.bytes.size());
}

TEST(FuzzCorpus, PngInputsKeepTheDecoderProperties) {
  const std::vector<CorpusFile> files = ReadCorpus("png_decode");
  // A floor on the count keeps a misplaced or emptied corpus directory from passing with zero
  // iterations.
  ASSERT_GE(files.size(), 20u);
  for (const CorpusFile& file : files) {
    // The check returns nullptr when every property holds, otherwise a message naming the one that
    // broke, which is printed beside the file name.
    const char* broken = fuzz::CheckPngDecode(file.bytes.data(), file.bytes.size());
    EXPECT_EQ(broken, nullptr) << file.name << ": " << broken;
    // Seeds say in their names whether they decode.
    Image image;
    const bool decoded = DecodePng(file.bytes.data(), file.bytes.size(), true, image);
    // Only the name prefix decides the expectation: "accept-" files must decode and "reject-"
    // files must not, while files with neither prefix are held only to the property check above.
    if (file.name.starts_with("accept-")) {
      EXPECT_TRUE(decoded) << file.name;
    } else if (file.name.starts_with("reject-")) {
      EXPECT_FALSE(decoded) << file.name;
    }
  }
}

TEST(FuzzCorpus, CommandLinesKeepTheReaderProperties) {
  const std::vector<CorpusFile> files = ReadCorpus("windows_command_line");
  // Each of the other three targets reads its corpus files as text through Text and needs at least
  // ten of them.
  ASSERT_GE(files.size(), 10u);
  for (const CorpusFile& file : files) {
    const char* broken = fuzz::CheckCommandLine(Text(file));
    EXPECT_EQ(broken, nullptr) << file.name << ": " << broken;
  }
}

TEST(FuzzCorpus, RenderArgumentsKeepTheOptionProperties) {
  const std::vector<CorpusFile> files = ReadCorpus("render_options");
  ASSERT_GE(files.size(), 10u);
  for (const CorpusFile& file : files) {
    const char* broken = fuzz::CheckRenderOptions(Text(file));
    EXPECT_EQ(broken, nullptr) << file.name << ": " << broken;
  }
}

TEST(FuzzCorpus, ProgramArgumentsKeepTheOptionProperties) {
  const std::vector<CorpusFile> files = ReadCorpus("linux_options");
  ASSERT_GE(files.size(), 10u);
  for (const CorpusFile& file : files) {
    const char* broken = fuzz::CheckProgramOptions(Text(file));
    EXPECT_EQ(broken, nullptr) << file.name << ": " << broken;
  }
}

}  // namespace
}  // namespace velmora
