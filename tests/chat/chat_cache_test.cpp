/*
 * Tests the binary chat cache, where cache_bytes writes chats out, parse_cache and read_cache_file
 * read them back, and cache_checksum seals the content with eight trailing bytes. The helpers
 * build chats and seal content. They read the same bytes either from memory or from a temporary
 * file through the reader's moving window, so most format cases run on both paths. Damaged input
 * must fail, leave a numbered load_cache step as the last log line and yield no chats.
 * CacheFileTest then checks that a new engine loads the cache, that passes and chat removal write
 * it, and that a failed write keeps the old file.
 */
#include "chat/chat_cache.h"
#include "platform/text.h"
#include "tests/chat/engine_fixture.h"

#include <sys/resource.h>
#include <unistd.h>
#include <csignal>

#include <filesystem>
#include <fstream>

namespace threadly {
namespace {

using testing::EngineTest;

// Lets tests spell file contents byte by byte; values above 127 wrap into a signed char.
std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out += static_cast<char>(v);
    return out;
}

// Each id string becomes one message with that id in the given folder, with no text or time set.
std::unique_ptr<Chat> make_chat(std::u16string name, std::u16string number, std::vector<std::string> ids,
                                std::int32_t unread = 0, FolderIndex folder = Inbox) {
    auto chat = std::make_unique<Chat>();
    chat->name = std::move(name);
    chat->number = std::move(number);
    chat->unread_count = unread;
    for (const std::string& id : ids) {
        Message m;
        m.id = entry_id::copy_of(id.data(), id.size());
        m.folder = folder;
        chat->messages.push_back(m);
    }
    return chat;
}

std::vector<std::unique_ptr<Chat>> one(std::unique_ptr<Chat> chat) {
    std::vector<std::unique_ptr<Chat>> list;
    list.push_back(std::move(chat));
    return list;
}

bool parse(const std::string& data, std::vector<std::unique_ptr<Chat>>& chats) {
    // Allocates one spare byte beyond the data, but the length passed is data.size(), so
    // parse_cache sees only the data.
    std::shared_ptr<std::uint8_t[]> buffer(new std::uint8_t[data.size() + 1]);
    std::copy(data.begin(), data.end(), buffer.get());
    return parse_cache(buffer, data.size(), chats);
}

// The same bytes as a file, read as the engine reads its cache: through a window that
// moves on as the chats are parsed.
bool parse_file(const std::string& data, std::vector<std::unique_ptr<Chat>>& chats) {
    // A name of its own: the suites run side by side.
    std::string path = ::testing::TempDir() + "threadly-cache-test-XXXXXX";
    // mkstemp replaces the X's with a unique name and creates the file; the descriptor is closed
    // at once because the stream reopens the file by name.
    const int fd = ::mkstemp(path.data());
    if (fd < 0) return false;
    ::close(fd);
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << data;
    }
    const bool ok = read_cache_file(path, chats);
    // Removed whether or not the read succeeded, so repeated runs leave nothing in the temp
    // directory.
    std::filesystem::remove(path);
    return ok;
}

// Content followed by its checksum, as the cache file holds it.
std::string sealed(const std::string& content) {
    const std::uint64_t sum = cache_checksum(reinterpret_cast<const std::uint8_t*>(content.data()), content.size());
    std::string out = content;
    // Appends the sum least significant byte first: byte i carries bits 8i to 8i+7.
    for (int i = 0; i < 8; ++i) out += static_cast<char>(sum >> (8 * i));
    return out;
}

// The exact file for one chat with a single three-byte message id, as TheSmallestFile expects
// cache_bytes to produce; other tests splice it at fixed offsets to damage one field at a time.
const std::string kAnn = bytes({0x01, 0x00, 0x00, 0x00, 0x03, 0x41, 0x00, 0x6E, 0x00, 0x6E, 0x00, 0x03,
                                0x35, 0x00, 0x35, 0x00, 0x35, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00,
                                0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0xAA, 0xBB, 0xCC,
                                // the checksum of the 33 bytes before it
                                0xBD, 0xF6, 0x45, 0x1D, 0x14, 0x2E, 0x9F, 0xDD});
// The version and the chat record, without the checksum.
const std::string kAnnContent = kAnn.substr(0, 33);

TEST(ChatCache, TheSmallestFileByteForByteBothWays) {
    ASSERT_EQ(kAnn.size(), 41u);
    // Writing must give exactly these bytes, and parsing them must give the same chat back.
    EXPECT_EQ(cache_bytes(one(make_chat(u"Ann", u"555", {bytes({0xAA, 0xBB, 0xCC})}))), kAnn);
    std::vector<std::unique_ptr<Chat>> chats;
    ASSERT_TRUE(parse(kAnn, chats));
    ASSERT_EQ(chats.size(), 1u);
    EXPECT_EQ(chats[0]->name, u"Ann");
    EXPECT_EQ(chats[0]->number, u"555");
    EXPECT_EQ(chats[0]->key, u"555");
    // A parsed chat is linked to no contact yet, so contact_oid stays -1.
    EXPECT_EQ(chats[0]->contact_oid, -1);
    ASSERT_EQ(chats[0]->messages.size(), 1u);
    EXPECT_EQ(chats[0]->messages[0].id, entry_id::copy_of("\xAA\xBB\xCC", 3));
    EXPECT_EQ(chats[0]->messages[0].folder, Inbox);
    // Messages come back as ids and folders only; read_message_if_needed fills them from the store
    // later.
    EXPECT_FALSE(chats[0]->messages[0].filled());
}

TEST(ChatCache, LongNamesUseMultiByteLengths) {
    struct Case {
        std::size_t length;
        std::string prefix;
    } cases[] = {{127, bytes({0x7F})}, {128, bytes({0xFE, 0x80, 0x00})}, {200, bytes({0xFE, 0xC8, 0x00})},
                 {32767, bytes({0xFE, 0xFF, 0x7F})}, {40000, bytes({0xFD, 0x40, 0x9C, 0x00})}};
    for (const Case& c : cases) {
        // Each é is one UTF-16 unit, so the name takes two bytes per character.
        const std::u16string name(c.length, u'é');
        const std::string data = cache_bytes(one(make_chat(name, u"555", {"x"})));
        // The length prefix comes straight after the four version bytes; it grows from one byte to
        // three and then four as the name passes 127 and 32767 characters.
        EXPECT_EQ(data.substr(4, c.prefix.size()), c.prefix) << c.length;
        // Only the prefix and the name vary with the length; the other terms stay fixed here, and
        // the last 8 bytes are the checksum.
        EXPECT_EQ(data.size(), 4 + c.prefix.size() + 2 * c.length + 7 + 8 + 5 + 8) << c.length;
        std::vector<std::unique_ptr<Chat>> chats;
        ASSERT_TRUE(parse(data, chats)) << c.length;
        EXPECT_EQ(chats.at(0)->name, name);
    }
}

TEST(ChatCache, ChatsWithoutMessagesAreLeftOutAndLettersComeBackAsTheName) {
    std::vector<std::unique_ptr<Chat>> list;
    list.push_back(make_chat(u"Empty", u"111", {}));
    // A nameless chat whose number is letters only; it comes back with the letters as its name and
    // an empty number.
    list.push_back(make_chat(u"", u"Orvano", {"id"}, 3, SentItems));
    std::vector<std::unique_ptr<Chat>> chats;
    // The chat without messages is not written, so only one chat is parsed.
    ASSERT_TRUE(parse(cache_bytes(list), chats));
    ASSERT_EQ(chats.size(), 1u);
    EXPECT_EQ(chats[0]->name, u"Orvano");
    EXPECT_EQ(chats[0]->number, u"");
    EXPECT_EQ(chats[0]->key, u"Orvano");
    // The unread count and each message's folder survive the round trip.
    EXPECT_EQ(chats[0]->unread_count, 3);
    EXPECT_EQ(chats[0]->messages[0].folder, SentItems);
}

// A cached message costs its 40 bytes and nothing more: the id lives in the record,
// not in a buffer of its own or of the file's.
TEST(ChatCache, LoadedIdsLiveInTheirMessage) {
    std::vector<std::unique_ptr<Chat>> list;
    list.push_back(make_chat(u"A", u"5550001", {"first", "second"}));
    std::vector<std::unique_ptr<Chat>> chats;
    ASSERT_TRUE(parse(cache_bytes(list), chats));
    for (const Message& m : chats[0]->messages) {
        const auto* record = reinterpret_cast<const std::uint8_t*>(&m);
        EXPECT_GE(m.id.data(), record);
        // The id's bytes must lie inside the Message object itself.
        EXPECT_LE(m.id.data() + m.id.size(), record + sizeof(Message));
        EXPECT_FALSE(m.has_details());
    }
    // The second id is intact, so the ids of neighbouring messages do not overwrite each other.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(chats[0]->messages[1].id.data()), 6), "second");
}

using ChatCacheLog = testing::PhoneTest;

TEST_F(ChatCacheLog, BrokenFilesFailAtTheirStep) {
    // The chat record alone, without the four version bytes.
    const std::string ann_chat = kAnnContent.substr(4);
    struct Case {
        const char* what;
        std::string data;
        int step;
    } cases[] = {
        {"empty", "", 3},
        {"short version", bytes({1, 0}), 3},
        {"version 2", bytes({2, 0, 0, 0}) + ann_chat, 3},
        {"name cut", bytes({1, 0, 0, 0, 3, 0x41, 0}), 4},
        {"length of 5 bytes", bytes({1, 0, 0, 0, 0xFB, 1, 0, 0, 0, 0}), 4},
        {"zero multi-byte length", bytes({1, 0, 0, 0, 0xFE, 0, 0}), 4},
        {"length beyond the data", bytes({1, 0, 0, 0, 0xFC, 0xFF, 0xFF, 0xFF, 0x7F, 0x41, 0}), 4},
        {"number cut", bytes({1, 0, 0, 0, 0, 5, 0x35, 0}), 5},
        {"no key", bytes({1, 0, 0, 0, 0, 0}) + ann_chat.substr(14), 6},
        {"unread cut", kAnnContent.substr(0, 20), 7},
        {"no messages", kAnnContent.substr(0, 22) + bytes({0, 0, 0, 0}), 8},
        {"too many messages", kAnnContent.substr(0, 22) + bytes({0x21, 0x4E, 0, 0}) + kAnnContent.substr(26), 8},
        {"more messages than bytes", kAnnContent.substr(0, 22) + bytes({2, 0, 0, 0}) + kAnnContent.substr(26), 8},
        {"folder 4", kAnnContent.substr(0, 26) + bytes({4, 0}) + kAnnContent.substr(28), 9},
        {"length 0", kAnnContent.substr(0, 28) + bytes({0, 0}) + kAnnContent.substr(30), 10},
        {"id cut", kAnnContent.substr(0, 32), 11},
        {"second chat cut", kAnnContent + ann_chat.substr(0, 10), 5},
    };
    // Each case damages one field; the step expected is where parsing gives up, and a cut second
    // chat fails at step 5, so the first chat's success does not carry over.
    for (const Case& c : cases) {
        // parse and parse_file share a signature, so each case runs both in memory and through the
        // file window.
        for (auto* read : {parse, parse_file}) {
            std::vector<std::unique_ptr<Chat>> chats;
            // With a checksum that matches: the damage is inside what it vouches for.
            EXPECT_FALSE(read(sealed(c.data), chats)) << c.what;
            const std::string log = log_text(), line = "load_cache" + std::to_string(c.step) + "\n";
            // Compares the tail of the log; the min keeps substr in range when the log is shorter
            // than the expected line.
            EXPECT_EQ(log.substr(log.size() - std::min(log.size(), line.size())), line) << c.what;
        }
    }
}

TEST_F(ChatCacheLog, AFileWhoseChecksumDoesNotMatchIsNotUsed) {
    struct Case {
        const char* what;
        std::string data;
    } cases[] = {
        {"empty file", ""},
        {"shorter than a checksum", kAnn.substr(0, 7)},
        {"without a checksum (the layout before it)", kAnnContent},
        {"checksum cut", kAnn.substr(0, 40)},
        {"two files' bytes", kAnn + kAnn},
        {"a byte more", kAnn + bytes({0})},
    };
    // Every case fails at step 12, the checksum, and leaves chats empty; the last two cases show
    // that the checksum must be the final eight bytes exactly.
    for (const Case& c : cases) {
        for (auto* read : {parse, parse_file}) {
            std::vector<std::unique_ptr<Chat>> chats;
            EXPECT_FALSE(read(c.data, chats)) << c.what;
            EXPECT_TRUE(chats.empty()) << c.what;
            const std::string log = log_text(), line = "load_cache12\n";
            EXPECT_EQ(log.substr(log.size() - std::min(log.size(), line.size())), line) << c.what;
        }
    }
    // Any one byte changed anywhere, to any other value, is found.
    for (std::size_t at = 0; at < kAnn.size(); ++at) {
        for (int flip : {0x01, 0x80, 0xFF, 0x5A}) {
            std::string damaged = kAnn;
            // A nonzero XOR always changes the byte, so every one of the four flips is a real
            // change.
            damaged[at] = static_cast<char>(damaged[at] ^ flip);
            std::vector<std::unique_ptr<Chat>> chats;
            EXPECT_FALSE(parse(damaged, chats)) << "byte " << at << " ^ " << flip;
            EXPECT_TRUE(chats.empty());
        }
    }
}

TEST(ChatCache, ChecksumTakesTheBytesInPiecesOfAnySize) {
    // A cache larger than the writer's 64 KiB buffer: its checksum is taken over the
    // buffers one by one, and they need not end at a whole word.
    std::vector<std::unique_ptr<Chat>> list;
    for (int i = 0; i < 300; ++i) {
        std::vector<std::string> ids;
        // Id lengths run from 1 to 13 in a shifting pattern, so fields fall at varied offsets
        // relative to buffer and window ends.
        for (int k = 0; k < 40; ++k) ids.push_back(std::string(1 + (i + k) % 13, static_cast<char>('a' + k % 26)));
        list.push_back(make_chat(u"Name " + std::u16string(static_cast<std::size_t>(i % 7), u'x'),
                                 to_utf16(std::to_string(5550000 + i)), ids));
    }
    const std::string data = cache_bytes(list);
    // More than twice 64 KiB, so the writer's checksum spans at least three buffers.
    ASSERT_GT(data.size(), 2u * 64 * 1024);
    // The written trailer equals the one-shot checksum of everything before it, so summing piece
    // by piece gives the same value.
    EXPECT_EQ(data, sealed(data.substr(0, data.size() - 8)));
    std::vector<std::unique_ptr<Chat>> chats;
    ASSERT_TRUE(parse(data, chats));
    EXPECT_EQ(chats.size(), list.size());
    // Read from a file through its window: fields that straddle two reads, and a
    // name longer than the window.
    list.push_back(make_chat(std::u16string(100'000, u'n'), u"5551234", {"long"}));
    const std::string longer = cache_bytes(list);
    std::vector<std::unique_ptr<Chat>> from_file;
    ASSERT_TRUE(parse_file(longer, from_file));
    ASSERT_EQ(from_file.size(), list.size());
    // Writing out what was read gives the same bytes, so nothing is lost at window edges.
    EXPECT_EQ(cache_bytes(from_file), longer);
    // Damage in the middle of a long file: the checksum, read to its end, tells.
    std::string damaged = longer;
    // A single flipped bit in the middle must fail, because the checksum is checked only after the
    // last byte.
    damaged[longer.size() / 2] = static_cast<char>(damaged[longer.size() / 2] ^ 0x10);
    from_file.clear();
    EXPECT_FALSE(parse_file(damaged, from_file));
    EXPECT_TRUE(from_file.empty());
}

class CacheFileTest : public EngineTest {
protected:
    void write(const std::string& data) {
        std::ofstream out(cache_path(), std::ios::binary | std::ios::trunc);
        out << data;
    }
    std::string read() const {
        std::ifstream in(cache_path(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // A new engine, as the program's next start makes it.
    void restart() {
        engine.reset();
        // Construction of the new engine loads the cache, which the tests check straight after.
        engine = std::make_unique<ChatEngine>();
    }
};

TEST_F(CacheFileTest, EveryBrokenStepIsLoggedAndTheEngineStartsEmpty) {
    const std::string ann_chat = kAnnContent.substr(4);
    struct Case {
        std::string data;
        const char* line;
    } cases[] = {
        {sealed(""), "load_cache3\n"},
        {sealed(bytes({2, 0, 0, 0}) + ann_chat), "load_cache3\n"},
        {sealed(kAnnContent + ann_chat.substr(0, 20)), "load_cache8\n"},  // the last chat is cut: no chats at all
        {sealed(kAnnContent.substr(0, 28) + bytes({0, 0}) + kAnnContent.substr(30)), "load_cache10\n"},
        {kAnnContent + ann_chat, "load_cache12\n"},  // written before the checksum
        {"", "load_cache12\n"},
    };
    for (const Case& c : cases) {
        write(c.data);
        restart();
        EXPECT_TRUE(engine->chats.empty()) << c.line;
        // Each failed step is followed by "load_cache failed", and the engine starts with no
        // chats.
        EXPECT_NE(log_text().find(std::string(c.line) + "load_cache failed\n"), std::string::npos) << c.line;
    }
    std::filesystem::remove(cache_path());
    restart();
    // With no file at all, loading stops at step 1.
    EXPECT_NE(log_text().find("load_cache1\nload_cache failed\n"), std::string::npos);
    // The whole content plus a second copy of the chat record, sealed again, loads as two chats.
    write(sealed(kAnnContent + kAnnContent.substr(4)));
    restart();
    EXPECT_EQ(engine->chats.size(), 2u);
    EXPECT_NE(log_text().find("load_cache success:2"), std::string::npos);
}

TEST_F(CacheFileTest, PassesWriteTheCacheAndTheNextStartReconcilesIt) {
    const std::string a = deliver(u"+15550000001", u"a", 1);
    deliver(u"+15550000002", u"b", 2);
    ASSERT_TRUE(engine->update_chats(false, false));
    // The pass that built chats wrote the cache and logged the chat count twice, before and after
    // the write.
    EXPECT_NE(log_text().find("save_cache:2\nsave_cache success:2\n"), std::string::npos);
    const std::string saved = read();
    // The file holds exactly what cache_bytes gives for the engine's current chats.
    EXPECT_EQ(saved, cache_bytes(engine->chats));

    // Deleted from the store behind the engine's back, so the cache still lists it.
    ASSERT_TRUE(device::delete_message(a));
    restart();
    ASSERT_EQ(engine->chats.size(), 2u);
    // Chats loaded from the cache hold unfilled messages, ids only.
    EXPECT_FALSE(engine->chats[0]->messages[0].filled());
    // Returns false because nothing new was found, although the deleted message was removed from
    // its chat.
    EXPECT_FALSE(engine->update_chats(false, false));  // erases the deleted one; nothing new
    EXPECT_TRUE(chat(u"5550000001")->messages.empty());

    // remove_chat writes it too; the last chat gone, the file goes.
    engine->remove_chat(u"5550000001");
    engine->remove_chat(u"5550000002");
    // With no chats left, saving removes the file instead of writing an empty cache.
    EXPECT_FALSE(std::filesystem::exists(cache_path()));
    EXPECT_NE(log_text().find("save_cache:0\n"), std::string::npos);
}

TEST_F(CacheFileTest, FailedWriteLeavesThePreviousCache) {
    deliver(u"+15550000001", u"a", 1);
    ASSERT_TRUE(engine->update_chats(false, false));
    const std::string before = read();
    ASSERT_FALSE(before.empty());
    // Three hundred copies of the message make the cache outgrow the 100-byte limit set below.
    for (int i = 0; i < 300; ++i) engine->chats[0]->messages.push_back(engine->chats[0]->messages[0]);
    // The child can write no file longer than 100 bytes.
    auto save_with_small_files = [&] {
        // Exceeding RLIMIT_FSIZE raises SIGXFSZ, which would kill the child; ignoring it makes the
        // write fail instead.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        limit.rlim_cur = limit.rlim_max = 100;
        // EXPECT_EXIT runs the lambda in a child process, so this limit never reaches the test
        // process.
        setrlimit(RLIMIT_FSIZE, &limit);
        engine->save_cache();
        // The exit code carries the child's own check that the file was unchanged back to the
        // parent.
        std::exit(read() == before ? 0 : 1);
    };
    EXPECT_EXIT(save_with_small_files(), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(read(), before);
    for (const auto& entry : std::filesystem::directory_iterator(device.app_dir()))
        EXPECT_EQ(entry.path().filename(), "cache");  // no temporary file left behind
}

}  // namespace
}  // namespace threadly
