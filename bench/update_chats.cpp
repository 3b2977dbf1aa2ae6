// The reconcile pass on a store of 100,000 messages and 2,000 correspondents, each
// against the raw SQLite work it cannot do without, measured in the same run.
#include "bench/allocation_counter.h"
#include "bench/bench_support.h"
#include "chat/chat_engine.h"

#include <sqlite3.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>


namespace {

// The seeded store's size. Every case runs against the same store.
constexpr int kMessages = 100'000;
constexpr int kCorrespondents = 2'000;

// Every case calls this before its timed work.
bench::ScratchPhone& phone() { return bench::seeded_phone(kMessages, kCorrespondents); }

// A raw connection to the store, as a baseline would use it.
struct Raw {
    Raw() {
        // The store is opened read-only, so no baseline can change what the engine reads.
        sqlite3_open_v2(phone().database().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    }
    // The connection lasts as long as the Raw object in each case.
    ~Raw() { sqlite3_close(db); }
    sqlite3* db = nullptr;
};

// Calls phone() first so the seeded store exists, then runs one pass so the engine starts in step
// with the store.
std::unique_ptr<threadly::ChatEngine> synced_engine() {
    phone();
    auto engine = std::make_unique<threadly::ChatEngine>();
    engine->update_chats(false, false);
    return engine;
}

// ---- A pass when nothing changed ---------------------------------------------------

void BM_UnchangedPass(benchmark::State& state) {
    auto engine = synced_engine();
    engine->update_chats(false, false);  // the connections and buffers of a running program
    // The difference in the allocation count after the loop, divided by the number of passes,
    // gives the average per pass. The 1 guards the division when no iterations ran.
    const std::uint64_t before = bench::allocation_count();
    std::uint64_t passes = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(engine->update_chats(false, false));
        ++passes;
    }
    state.counters["allocs_per_pass"] =
        static_cast<double>(bench::allocation_count() - before) / static_cast<double>(passes ? passes : 1);
}
BENCHMARK(BM_UnchangedPass)->Unit(benchmark::kMicrosecond);

// Four prepared row-count queries: the least a pass over four folders can ask.
void BM_FourRowCountQueries(benchmark::State& state) {
    Raw raw;
    sqlite3_stmt* st = nullptr;
    // The statement is prepared once. Each round binds, steps, reads and resets it for each of
    // four folder ids.
    sqlite3_prepare_v2(raw.db, "SELECT row_count FROM folders WHERE id = ?1", -1, &st, nullptr);
    for (auto _ : state) {
        // Ids 8 to 11 are the four folders.
        for (int folder = 8; folder <= 11; ++folder) {
            sqlite3_bind_int(st, 1, folder);
            sqlite3_step(st);
            benchmark::DoNotOptimize(sqlite3_column_int(st, 0));
            sqlite3_reset(st);
        }
    }
    sqlite3_finalize(st);
}
BENCHMARK(BM_FourRowCountQueries)->Unit(benchmark::kMicrosecond);

// ---- The first full pass -----------------------------------------------------------

void BM_FirstFullPass(benchmark::State& state) {
    phone();
    for (auto _ : state) {
        // Removing app_dir/cache happens outside the timed region.
        state.PauseTiming();
        std::filesystem::remove(phone().app_dir() + "/cache");
        state.ResumeTiming();
        // The engine is constructed inside the timed region, so its construction counts along with
        // the first pass.
        threadly::ChatEngine engine;
        benchmark::DoNotOptimize(engine.update_chats(false, false));
    }
}
// Iterations(3) adds "/iterations:3" to the reported name, which is why main uses that suffix.
BENCHMARK(BM_FirstFullPass)->Unit(benchmark::kMillisecond)->Iterations(3);

// One scan reading the same columns of every message, recipients included.
void BM_RawScanOfAllMessages(benchmark::State& state) {
    Raw raw;
    for (auto _ : state) {
        std::size_t bytes = 0;
        sqlite3_stmt* st = nullptr;
        // Both statements are prepared inside the loop, so preparing them is timed on every
        // iteration, as it is for a pass that must read everything.
        sqlite3_prepare_v2(raw.db,
                           "SELECT id, flags, subject, message_class, sender_name, sender_address, delivery_time,"
                           " modification_time FROM messages ORDER BY folder, id",
                           -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW)
            for (int c = 0; c < 8; ++c) bytes += static_cast<std::size_t>(sqlite3_column_bytes(st, c));
        sqlite3_finalize(st);
        sqlite3_prepare_v2(raw.db, "SELECT message, name, address FROM recipients", -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW)
            for (int c = 0; c < 3; ++c) bytes += static_cast<std::size_t>(sqlite3_column_bytes(st, c));
        sqlite3_finalize(st);
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_RawScanOfAllMessages)->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- A pass after one new Inbox message --------------------------------------------

void BM_PassAfterOneNewMessage(benchmark::State& state) {
    // Each iteration adds one message outside the timing, then times only the pass that must find
    // it.
    auto engine = synced_engine();
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<device::StoredMessage> one(1);
        one[0].flags = 0;
        one[0].subject = u"new";
        one[0].message_class = device::kClassSms;
        one[0].sender_name = u"";
        // The last digit cycles with n. For example, n=3 gives "+44770012343", so ten different
        // senders repeat.
        one[0].sender_address = u"+4477001234" + std::u16string(1, static_cast<char16_t>(u'0' + n++ % 10));
        // n was already incremented, so the first message gets the base plus 1 and each later one
        // is 1 higher: delivery times strictly increase.
        one[0].delivery_time = 134'000'000'000'000'000LL + n;
        device::add_messages(one);
        state.ResumeTiming();
        benchmark::DoNotOptimize(engine->update_chats(false, false));
    }
}
BENCHMARK(BM_PassAfterOneNewMessage)->Unit(benchmark::kMillisecond)->Iterations(20);

// The Inbox's entry ids in order: what finding a new message cannot avoid.
void BM_RawScanOfInboxIds(benchmark::State& state) {
    Raw raw;
    sqlite3_stmt* st = nullptr;
    // The statement is prepared once. The reset after each scan lets the next iteration scan again
    // from the first row.
    sqlite3_prepare_v2(raw.db, "SELECT id FROM messages WHERE folder = 8 ORDER BY id", -1, &st, nullptr);
    for (auto _ : state) {
        std::int64_t sum = 0;
        while (sqlite3_step(st) == SQLITE_ROW) sum += sqlite3_column_int64(st, 0);
        sqlite3_reset(st);
        benchmark::DoNotOptimize(sum);
    }
    sqlite3_finalize(st);
}
BENCHMARK(BM_RawScanOfInboxIds)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
    // The names carry the "/iterations:N" suffix that the fixed iteration counts add, or they
    // would not match the registered cases.
    return bench::run_with_ratios(argc, argv,
                                  {{"BM_UnchangedPass", "BM_FourRowCountQueries", 2.0},
                                   {"BM_FirstFullPass/iterations:3", "BM_RawScanOfAllMessages/iterations:3", 5.0},
                                   {"BM_PassAfterOneNewMessage/iterations:20", "BM_RawScanOfInboxIds/iterations:20", 3.0}});
}
