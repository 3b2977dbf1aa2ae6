// The conversation screen on the default phone's screen (480 x 640 at 192 dpi, the
// tests' skin at scale 1): opening a chat of 20,000 messages against one of 20 (set_chat, the
// frame's update and the whole screen drawn), which must cost about the same since
// only the rows on screen are read and laid out; and a fling through the long chat,
// each frame updated and drawn, against a memcpy of the frame.
#include "bench/allocation_counter.h"
#include "bench/bench_support.h"
#include "chat/chat_engine.h"
#include "device/message_admin.h"
#include "framework/vlist.h"
#include "framework/widget_types.h"
#include "screens/form_chat.h"
#include "skin/draw/render_surface.h"
#include "skin/file/properties.h"
#include "tests/screens/chat_skin.h"
#include "tools/threadly-skin/skin_compiler.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using threadly::VList;

constexpr int kWidth = 480, kHeight = 640;
constexpr double kFrame = 1.0 / 60;
constexpr std::int64_t kStart = 134'120'772'000'000'000LL;  // 2026-01-05 09:00 UTC
constexpr std::int64_t kMinute = 600'000'000LL;

const char16_t* const kTexts[] = {
    u"On my way, see you at the station :-)",
    u"Did you get the tickets? The link is www.example.org/tickets and the code is 4711.",
    u"ok",
    u"Running late, sorry! Call me on +49 170 1234567 when you can.",
    u"Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor incididunt ut labore.",
};

void add_chat(const std::u16string& number, int count) {
    std::vector<device::StoredMessage> batch;
    for (int i = 0; i < count; ++i) {
        device::StoredMessage m;
        m.message_class = device::kClassSms;
        if (i % 3 == 0) {
            m.folder = device::SmsFolder::SentItems;
            m.flags = device::kMsgFlagFromMe | device::kMsgFlagRead;
            m.recipients = {device::StoredRecipient{u"", number}};
        } else {
            m.flags = device::kMsgFlagRead;
            m.sender_name = u"";
            m.sender_address = number;
        }
        m.subject = kTexts[i % 5];
        m.delivery_time = kStart + i * 7 * kMinute;  // a few days' messages a week
        batch.push_back(std::move(m));
    }
    if (!device::add_messages(batch, true)) std::abort();
}

// The phone with a chat of 20 and one of 20,000, the engine having read them, and the
// form on the test skin.
struct Phone {
    Phone() {
        const std::vector<unsigned char> bytes = threadly::compile_skin(threadly::testing::kChatSkin);
        if (!properties.load_skin_bytes(bytes, scratch.app_dir(), 1)) std::abort();
        add_chat(u"5550020", 20);
        add_chat(u"5520000", 20000);
        engine = std::make_unique<threadly::ChatEngine>();
        engine->update_chats(false, false);
        engine->load_contacts();
        form = std::make_unique<threadly::FormChat>(properties, *engine);
        form->place(threadly::Point{0, 0}, threadly::Size{kWidth, kHeight});
    }
    threadly::Chat* chat(const std::u16string& number) {
        return engine->chats[engine->find_chat(threadly::chat_key(u"", number))].get();
    }
    // What a person waits for: the chat set, one frame updated and drawn.
    void open(threadly::Chat* chat) {
        form->set_chat(chat);
        frame();
    }
    void frame() {
        form->update(kFrame);
        threadly::fill_all(surface, 0);
        form->draw(surface, threadly::Point{0, 0});
        benchmark::DoNotOptimize(surface.bitmap().row(0));
    }

    bench::ScratchPhone scratch;
    threadly::WidgetTypes types;
    threadly::Properties properties;
    std::unique_ptr<threadly::ChatEngine> engine;
    std::unique_ptr<threadly::FormChat> form;
    threadly::RenderSurface surface{threadly::Size{kWidth, kHeight}};
};

Phone& phone() {
    static Phone instance;
    return instance;
}

// Opening the chat; the engine's copy of the texts read for rows is dropped between
// runs, so that every opening reads its rows' messages from the store again.
void open_chat(benchmark::State& state, const std::u16string& number) {
    Phone& p = phone();
    threadly::Chat* chat = p.chat(number);
    for (auto _ : state) {
        state.PauseTiming();
        for (threadly::Message& m : chat->messages) m.drop_details();
        state.ResumeTiming();
        p.open(chat);
    }
    state.counters["messages"] = static_cast<double>(chat->messages.size());
    state.counters["rows_made"] = static_cast<double>(p.form->list().items().size());
}

void BM_OpenChatOf20(benchmark::State& state) { open_chat(state, u"5550020"); }
BENCHMARK(BM_OpenChatOf20)->Unit(benchmark::kMicrosecond);

void BM_OpenChatOf20000(benchmark::State& state) { open_chat(state, u"5520000"); }
BENCHMARK(BM_OpenChatOf20000)->Unit(benchmark::kMicrosecond);

void BM_memcpyFrame(benchmark::State& state) { bench::memcpy_frame(state, kWidth, kHeight); }
BENCHMARK(BM_memcpyFrame)->Unit(benchmark::kMicrosecond);

// A whole frame while the long chat is flung at full speed, turned round at its ends.
void BM_FlingFrame(benchmark::State& state) {
    Phone& p = phone();
    p.open(p.chat(u"5520000"));
    VList& list = p.form->list();
    list.scroll_to(list.count() / 2);
    double direction = -1;
    std::int64_t rows_passed = 0;
    std::int32_t first = list.before();
    const std::uint64_t allocations = bench::allocation_count();
    for (auto _ : state) {
        if (list.after() == list.count() && list.over_bottom() >= 0) direction = 1;
        if (list.before() == -1 && list.over_top() >= 0) direction = -1;
        if (std::abs(list.velocity()) < 300) list.set_velocity(direction * VList::kMaxFling);
        p.frame();
        rows_passed += std::abs(list.before() - first);
        first = list.before();
    }
    state.counters["rows_passed_per_frame"] = static_cast<double>(rows_passed) / static_cast<double>(state.iterations());
    state.counters["allocs_per_frame"] =
        static_cast<double>(bench::allocation_count() - allocations) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FlingFrame)->Unit(benchmark::kMicrosecond);

// A frame with nothing moving: no allocation.
void BM_IdleFrame(benchmark::State& state) {
    Phone& p = phone();
    p.open(p.chat(u"5520000"));
    for (int i = 0; i < 120; ++i) p.frame();  // settled
    const std::uint64_t allocations = bench::allocation_count();
    for (auto _ : state) p.frame();
    state.counters["allocs_per_frame"] =
        static_cast<double>(bench::allocation_count() - allocations) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_IdleFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::run_with_ratios(argc, argv,
                                  {{"BM_OpenChatOf20000", "BM_OpenChatOf20", 3.0}, {"BM_FlingFrame", "BM_memcpyFrame", 0}});
}
