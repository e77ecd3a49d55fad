#include "bases/windowed_file.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "util/fake_env.h"
#include "util/testutil.h"

namespace kes {
namespace {

using test::FakeOp;

class WindowedFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Bytes 0, 1, 2... so that every offset tells what it holds.
    for (int i = 0; i < 100000; ++i) bytes_.push_back(static_cast<char>(i * 7));
    test::WriteFile(Path(), bytes_);
    file_ = Open();
  }
  std::string Path() const { return dir_ / "base.dat"; }
  std::unique_ptr<WindowedFile> Open() {
    std::unique_ptr<File> raw;
    EXPECT_EQ(GetEnv()->OpenFile(Path(), OpenMode::kReadWrite, &raw), kOsOk);
    return std::make_unique<WindowedFile>(std::move(raw));
  }
  // n bytes read at pos through the window, and the file reads it cost.
  std::string ReadAt(int64_t pos, size_t n, int* reads = nullptr) {
    const int before = env_.calls(FakeOp::kRead);
    std::string out(n, '\0');
    size_t got = 0;
    EXPECT_EQ(file_->Seek(pos), kOsOk);
    EXPECT_EQ(file_->Read(out.data(), n, &got), kOsOk);
    out.resize(got);
    if (reads) *reads = env_.calls(FakeOp::kRead) - before;
    return out;
  }

  test::FakeEnv env_;
  test::TempDir dir_;
  std::string bytes_;
  std::unique_ptr<WindowedFile> file_;
};

TEST_F(WindowedFileTest, RecordsReadOneAfterAnotherCostOneReadPerWindow) {
  struct Case {
    bool on;
    int reads;  // file reads for 200 records of 76 bytes from offset 1024
  };
  for (const Case& c : {Case{false, 200}, Case{true, 2}}) {
    file_->SetWindow(c.on);
    const int before = env_.calls(FakeOp::kRead);
    for (int k = 0; k < 200; ++k) {
      const int64_t pos = 1024 + k * 76;
      ASSERT_EQ(ReadAt(pos, 76), bytes_.substr(pos, 76)) << k;
    }
    // The first window is small (one header), the next one holds the rest.
    EXPECT_EQ(env_.calls(FakeOp::kRead) - before, c.reads) << c.on;
    EXPECT_EQ(file_->Tell(), 1024 + 200 * 76);
  }
}

TEST_F(WindowedFileTest, LongPiecesAndTheEndOfTheFile) {
  file_->SetWindow(true);
  int reads = 0;
  EXPECT_EQ(ReadAt(10, 40000, &reads), bytes_.substr(10, 40000));  // straight into place
  EXPECT_EQ(reads, 1);
  EXPECT_EQ(ReadAt(99990, 100), bytes_.substr(99990));  // short only at the end
  EXPECT_EQ(ReadAt(99995, 5, &reads), bytes_.substr(99995));
  EXPECT_EQ(reads, 0);
  EXPECT_EQ(ReadAt(100000, 8), "");
  // Nothing to read: no buffer needed, no read made (an empty text).
  size_t got = 1;
  EXPECT_EQ(file_->ReadAt(50, nullptr, 0, &got), kOsOk);
  EXPECT_EQ(got, 0u);
}

TEST_F(WindowedFileTest, WritesGoThroughAndAreReadBack) {
  file_->SetWindow(true);
  ASSERT_EQ(ReadAt(1024, 76), bytes_.substr(1024, 76));
  // Inside the window, across its end, and appended at the end of the file.
  int64_t size = 0;
  ASSERT_EQ(file_->Size(&size), kOsOk);
  EXPECT_EQ(size, 100000);
  const std::pair<int64_t, std::string> writes[] = {
      {1030, "inside"}, {1024 + 4096 - 3, "across the end"}, {100000, "appended"}};
  for (const auto& [pos, text] : writes) {
    ASSERT_EQ(file_->WriteAt(pos, text.data(), text.size()), kOsOk);
    bytes_.replace(static_cast<size_t>(pos), text.size(), text);
  }
  int reads = 0;
  EXPECT_EQ(ReadAt(1024, 4096, &reads), bytes_.substr(1024, 4096));
  EXPECT_EQ(test::ReadFile(Path()), bytes_);  // on the disk at once
  ASSERT_EQ(file_->Size(&size), kOsOk);
  EXPECT_EQ(size, 100008);
  EXPECT_EQ(env_.calls(FakeOp::kSize), 1);  // asked once while on
  EXPECT_EQ(ReadAt(100000, 8), "appended");

  // A failed write leaves the window unknown: it is read again.
  env_.FailOn(FakeOp::kWrite, "base.dat", kOsDiskFull);
  EXPECT_EQ(file_->WriteAt(1030, "x", 1), kOsDiskFull);
  env_.ClearFailures();
  EXPECT_EQ(ReadAt(1030, 6, &reads), "inside");
  EXPECT_EQ(reads, 1);
}

TEST_F(WindowedFileTest, TurnedOffItForgetsWhatItHeld) {
  file_->SetWindow(true);
  ASSERT_EQ(ReadAt(0, 100), bytes_.substr(0, 100));
  // Another program writes while the base is not locked.
  auto other = Open();
  ASSERT_EQ(other->WriteAt(50, "other", 5), kOsOk);
  file_->SetWindow(false);
  EXPECT_EQ(ReadAt(50, 5), "other");
  file_->SetWindow(true);
  EXPECT_EQ(ReadAt(48, 9), bytes_.substr(48, 2) + "other" + bytes_.substr(55, 2));
  ASSERT_EQ(file_->Seek(60), kOsOk);
  ASSERT_EQ(file_->Truncate(), kOsOk);
  int64_t size = 0;
  ASSERT_EQ(file_->Size(&size), kOsOk);
  EXPECT_EQ(size, 60);
  EXPECT_EQ(ReadAt(55, 10), bytes_.substr(55, 5));
}

}  // namespace
}  // namespace kes
