// Loading and saving the chat cache of 2,000 chats and 100,000 messages, against
// reading and writing the same number of bytes in the same run; loading and reading
// each in a new process, as the program loads its cache once as it starts.
#include "bench/bench_support.h"
#include "chat/chat_cache.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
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

// Loading the file, or only reading its bytes: the seconds it took, or -1 when it
// failed. What was read is not given back while the clock runs.
double load_once(const std::string& path) {
    static std::vector<std::unique_ptr<threadly::Chat>> loaded;
    const auto start = std::chrono::steady_clock::now();
    const bool ok = threadly::read_cache_file(path, loaded);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(loaded.data());
    return ok ? seconds : -1;
}
double read_once(const std::string& path) {
    static std::string bytes;
    const auto start = std::chrono::steady_clock::now();
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return -1;
    bytes.assign(static_cast<std::size_t>(::lseek(fd, 0, SEEK_END)), '\0');
    const bool ok = ::pread(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size());
    ::close(fd);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(bytes.data());
    return ok ? seconds : -1;
}

// Each load and each plain read runs in a new process of this program, which times it
// and prints the seconds: the cache is loaded once, at start-up, into a heap that has
// given nothing back yet. Loaded again and again in one process, each load would be
// timed against the free lists the last one left; in a forked child, against pages
// shared with the parent.
void run_in_new_process(benchmark::State& state, const char* what) {
    for (auto _ : state) {
        int pipe_ends[2];
        if (::pipe(pipe_ends) != 0) {
            state.SkipWithError("pipe");
            return;
        }
        const std::string path = cache_file();
        const pid_t child = ::fork();
        if (child == 0) {
            ::dup2(pipe_ends[1], 1);
            ::close(pipe_ends[0]);
            ::execl("/proc/self/exe", "bench_chat_cache", "--time-once", what, path.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        ::close(pipe_ends[1]);
        char text[64] = {};
        const ssize_t got = ::read(pipe_ends[0], text, sizeof text - 1);
        ::close(pipe_ends[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        const double seconds = got > 0 ? std::atof(text) : 0;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || seconds <= 0) {
            state.SkipWithError("the timing process failed");
            return;
        }
        state.SetIterationTime(seconds);
    }
}

void BM_LoadCache(benchmark::State& state) {
    threadly::write_cache_file(cache_file(), chats());
    run_in_new_process(state, "load");
}
BENCHMARK(BM_LoadCache)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(100);

void BM_ReadFileBytes(benchmark::State& state) {
    threadly::write_cache_file(cache_file(), chats());
    run_in_new_process(state, "read");
}
BENCHMARK(BM_ReadFileBytes)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(100);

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
    // The timing process of run_in_new_process: one load or read, its seconds printed.
    if (argc == 4 && std::string(argv[1]) == "--time-once") {
        const double seconds = std::string(argv[2]) == "load" ? load_once(argv[3]) : read_once(argv[3]);
        std::printf("%.9f\n", seconds);
        std::fflush(stdout);
        _exit(seconds > 0 ? 0 : 1);
    }
    chats();
    return bench::run_with_ratios(argc, argv,
                                  {{"BM_LoadCache/iterations:100/manual_time", "BM_ReadFileBytes/iterations:100/manual_time", 4.0},
                                   {"BM_SaveCache", "BM_WriteSameBytes", 3.0}});
}
