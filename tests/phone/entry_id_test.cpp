// Entry ids kept in place (up to 15 bytes) and elsewhere (longer): copies, moves,
// order, and taking bytes from a buffer read in bulk.
#include "phone/message.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace threadly {
namespace {

std::string bytes_of(const entry_id& id) {
    return id.empty() ? std::string() : std::string(reinterpret_cast<const char*>(id.data()), id.size());
}

TEST(EntryId, EveryLengthSurvivesCopiesMovesAndBulkReads) {
    for (std::size_t length : {0u, 1u, 13u, 14u, 15u, 16u, 17u, 40u, 300u}) {
        SCOPED_TRACE(length);
        std::string bytes(length, '\0');
        for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>(0xF0 - i);
        const entry_id id = entry_id::copy_of(bytes.data(), bytes.size());
        EXPECT_EQ(id.size(), length);
        EXPECT_EQ(id.empty(), length == 0);
        EXPECT_EQ(bytes_of(id), bytes);

        entry_id copy = id;
        EXPECT_EQ(copy, id);
        entry_id moved = std::move(copy);
        EXPECT_EQ(bytes_of(moved), bytes);
        EXPECT_TRUE(copy.empty());  // NOLINT: a moved-from id is empty
        entry_id assigned = entry_id::copy_of("x", 1);
        assigned = moved;
        EXPECT_EQ(bytes_of(assigned), bytes);
        assigned = entry_id::copy_of(std::string(20, 'y').data(), 20);  // over an id elsewhere or in place
        EXPECT_EQ(assigned.size(), 20u);
        assigned = std::move(moved);
        EXPECT_EQ(bytes_of(assigned), bytes);

        // From a buffer with at least 16 readable bytes, over an id of any kind.
        std::string buffer = bytes + std::string(16, '\x7F');
        entry_id bulk = entry_id::copy_of(std::string(33, 'z').data(), 33);
        bulk.set_from_readable16(reinterpret_cast<const std::uint8_t*>(buffer.data()), length);
        EXPECT_EQ(bytes_of(bulk), bytes);
        EXPECT_EQ(bulk, id);
    }
}

TEST(EntryId, ShorterIdsComeFirstThenBytewise) {
    std::vector<entry_id> ordered;
    for (const std::string& bytes : {std::string(), std::string("\xFF"), std::string("\x00\x01", 2),
                                     std::string("\x00\x02", 2), std::string(15, 'a'), std::string(15, 'b'),
                                     std::string(16, 'a'), std::string(16, 'a') /* the same again */, std::string(17, '\0')})
        ordered.push_back(entry_id::copy_of(bytes.data(), bytes.size()));
    for (std::size_t i = 0; i + 1 < ordered.size(); ++i) {
        SCOPED_TRACE(i);
        if (i == 6) {
            EXPECT_EQ(compare(ordered[i], ordered[i + 1]), 0);
            continue;
        }
        EXPECT_LT(compare(ordered[i], ordered[i + 1]), 0);
        EXPECT_GT(compare(ordered[i + 1], ordered[i]), 0);
    }
}

}  // namespace
}  // namespace threadly
