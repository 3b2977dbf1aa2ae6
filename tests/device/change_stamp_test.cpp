// The shared change counter survives what others do to its file: truncated, removed
// or never writable, it reads as "nothing to keep" instead of ending the process.
#include "device/change_stamp.h"
#include "tests/support/scratch_device.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

namespace device {
namespace {

TEST(ChangeStampTest, MovesForEveryWriterAndSurvivesItsFileBeingCutShort) {
    threadly::testing::ScratchDevice scratch;
    const std::string path = scratch.path("test.stamp");
    ChangeStamp reader, writer;
    ASSERT_TRUE(reader.map(path));
    ASSERT_TRUE(writer.map(path));
    EXPECT_EQ(std::filesystem::file_size(path), 8u);  // reserved when made

    const auto first = reader.read();
    ASSERT_TRUE(first.has_value());
    writer.bump();
    const auto second = reader.read();
    ASSERT_TRUE(second.has_value());
    EXPECT_NE(*second, *first);
    reader.bump();
    EXPECT_NE(*writer.read(), *second);

    // Another process truncates the file: no SIGBUS, nothing to keep, and the next
    // move brings the counter back.
    ASSERT_EQ(truncate(path.c_str(), 0), 0);
    EXPECT_FALSE(reader.read().has_value());
    writer.bump();
    EXPECT_TRUE(reader.read().has_value());
}

}  // namespace
}  // namespace device
