// Loading and saving the chat cache of 2,000 chats and 100,000 messages, against
// reading and writing the same number of bytes in the same run.
#include "bench/bench_support.h"
#include "chat/chat_cache.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>

namespace {

constexpr int kChats = 2'000;
constexpr int kMessagesPerChat = 50;

bench::ScratchPhone& phone() {
    static bench::ScratchPhone instance;
    return instance;
}

const std::vector<std::unique_ptr<threadly::Chat>>& chats() {
    static std::vector<std::unique_ptr<threadly::Chat>> list = [] {
        std::vector<std::unique_ptr<threadly::Chat>> out;
        std::uint64_t id = 1;
        for (int c = 0; c < kChats; ++c) {
            auto chat = std::make_unique<threadly::Chat>();
            chat->name = u"Correspondent " + std::u16string(1, static_cast<char16_t>(u'A' + c % 26));
            chat->number = u"+4477009" + std::u16string(5, static_cast<char16_t>(u'0' + c % 10));
            for (int m = 0; m < kMessagesPerChat; ++m, ++id) {
                std::uint8_t bytes[13] = {0x74, 0x0b, 0xef, 0xf3, 'M'};
                for (int i = 0; i < 8; ++i) bytes[5 + i] = static_cast<std::uint8_t>(id >> (56 - 8 * i));
                threadly::Message message;
                message.id = threadly::entry_id::copy_of(bytes, sizeof bytes);
                message.folder = static_cast<threadly::FolderIndex>(m % 4);
                chat->messages.push_back(std::move(message));
            }
            out.push_back(std::move(chat));
        }
        return out;
    }();
    return list;
}

std::string cache_file() { return phone().app_dir() + "/cache"; }

void BM_LoadCache(benchmark::State& state) {
    threadly::write_cache_file(cache_file(), chats());
    for (auto _ : state) {
        std::vector<std::unique_ptr<threadly::Chat>> loaded;
        if (!threadly::read_cache_file(cache_file(), loaded)) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(loaded.data());
    }
}
BENCHMARK(BM_LoadCache)->Unit(benchmark::kMillisecond);

void BM_ReadFileBytes(benchmark::State& state) {
    threadly::write_cache_file(cache_file(), chats());
    for (auto _ : state) {
        const int fd = ::open(cache_file().c_str(), O_RDONLY);
        std::string bytes(static_cast<std::size_t>(::lseek(fd, 0, SEEK_END)), '\0');
        if (::pread(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) state.SkipWithError("read");
        ::close(fd);
        benchmark::DoNotOptimize(bytes.data());
    }
}
BENCHMARK(BM_ReadFileBytes)->Unit(benchmark::kMillisecond);

// Both writes go to the file system unflushed, as the cache's does (its checksum, not a
// flush, guards it).
void BM_SaveCache(benchmark::State& state) {
    for (auto _ : state)
        if (!threadly::write_cache_file(cache_file(), chats())) state.SkipWithError("save failed");
}
BENCHMARK(BM_SaveCache)->Unit(benchmark::kMillisecond);

void BM_WriteSameBytes(benchmark::State& state) {
    const std::string bytes = threadly::cache_bytes(chats());
    const std::string path = phone().app_dir() + "/plain";
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) state.SkipWithError("write");
        ::close(fd);
    }
}
BENCHMARK(BM_WriteSameBytes)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    chats();
    return bench::run_with_ratios(argc, argv,
                                  {{"BM_LoadCache", "BM_ReadFileBytes", 4.0}, {"BM_SaveCache", "BM_WriteSameBytes", 3.0}});
}
