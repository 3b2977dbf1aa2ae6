#include "chat/chat_cache.h"

#include "chat/chat_engine.h"
#include "chat/chat_keys.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>

namespace threadly {
namespace {

// One load, not eight byte loads: the checksum runs over every byte of the cache.
std::uint64_t load_le64(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    return v;
}

std::uint64_t rotate_left(std::uint64_t v, int bits) { return (v << bits) | (v >> (64 - bits)); }

// cache_checksum over bytes that arrive in pieces of any size (the writer's buffers).
// Each 8-byte word w moves the state h to rotl(h ^ w * kWordMul, 31) * kStateMul:
// for a fixed h that is one-to-one in w, and for a fixed w one-to-one in h, so a word
// that differs leaves a different state behind it whatever follows. The tail is
// padded with zeros and the length folded in at the end.
class Checksum {
public:
    // Four lanes take the 8-byte words of each 32-byte block in turn: four chains of
    // multiplies run side by side, so the sum keeps pace with reading the file.
    void add(const std::uint8_t* data, std::size_t size) {
        length_ += size;
        if (pending_ > 0) {
            while (pending_ < kBlock && size > 0) {
                partial_[pending_++] = *data++;
                --size;
            }
            if (pending_ < kBlock) return;
            block(partial_);
            pending_ = 0;
        }
        for (; size >= kBlock; data += kBlock, size -= kBlock) block(data);
        for (; size > 0; --size) partial_[pending_++] = *data++;
    }
    std::uint64_t value() const {
        std::uint64_t h = lanes_[0];
        for (int i = 1; i < 4; ++i) h = step(h, lanes_[i]);
        // The words of a last, short block, the last one padded with zeros.
        for (std::size_t at = 0; at < pending_; at += 8) {
            std::uint8_t word[8] = {};
            for (std::size_t i = 0; i < 8 && at + i < pending_; ++i) word[i] = partial_[at + i];
            h = step(h, load_le64(word));
        }
        // The length, then a final avalanche so that every input bit reaches every bit.
        h ^= static_cast<std::uint64_t>(length_) * kWordMul;
        h ^= h >> 33;
        h *= 0xFF51AFD7ED558CCDULL;
        h ^= h >> 33;
        h *= 0xC4CEB9FE1A85EC53ULL;
        h ^= h >> 33;
        return h;
    }

private:
    static constexpr std::size_t kBlock = 32;
    static constexpr std::uint64_t kWordMul = 0x9E3779B97F4A7C15ULL;
    static constexpr std::uint64_t kStateMul = 0xC2B2AE3D27D4EB4FULL;

    // One-to-one in the word and in the state: a change confined to one word always
    // changes the sum.
    static std::uint64_t step(std::uint64_t h, std::uint64_t w) { return rotate_left(h ^ (w * kWordMul), 31) * kStateMul; }
    void block(const std::uint8_t* p) {
        lanes_[0] = step(lanes_[0], load_le64(p));
        lanes_[1] = step(lanes_[1], load_le64(p + 8));
        lanes_[2] = step(lanes_[2], load_le64(p + 16));
        lanes_[3] = step(lanes_[3], load_le64(p + 24));
    }

    std::uint64_t lanes_[4] = {0x243F6A8885A308D3ULL, 0x13198A2E03707344ULL, 0xA4093822299F31D0ULL,
                               0x082EFA98EC4E6C89ULL};
    std::uint64_t length_ = 0;
    std::uint8_t partial_[kBlock] = {};
    std::size_t pending_ = 0;
};

// A writer with a 64 KiB buffer, passed on whenever it is full and once more at the
// end. Fields go straight into the buffer: a cache holds a hundred thousand of them.
// After the first failure every write fails.
class CacheWriter {
public:
    explicit CacheWriter(std::function<bool(const std::uint8_t*, std::size_t)> sink)
        : sink_(std::move(sink)), buffer_(new std::uint8_t[kBufferSize]) {}

    bool bytes(const void* data, std::size_t size) {
        const auto* p = static_cast<const std::uint8_t*>(data);
        while (ok_ && size > 0) {
            const std::size_t n = std::min(size, room());
            std::memcpy(buffer_.get() + used_, p, n);
            used_ += n;
            p += n;
            size -= n;
            if (used_ == kBufferSize) flush();
        }
        return ok_;
    }
    bool u8(std::uint8_t v) { return little_endian(v, 1); }
    bool i16(std::int32_t v) { return little_endian(static_cast<std::uint32_t>(v), 2); }
    bool i32(std::int32_t v) { return little_endian(static_cast<std::uint32_t>(v), 4); }
    // Below 128 code units one length byte; else minus k, then the length in k bytes.
    bool text(const std::u16string& s) {
        const std::size_t n = s.size();
        if (n < 128) {
            u8(static_cast<std::uint8_t>(n));
        } else {
            int k = 1;
            for (std::size_t rest = n; rest >= 128; rest >>= 8) ++k;
            u8(static_cast<std::uint8_t>(-k));
            for (int i = 0; i < k; ++i) u8(static_cast<std::uint8_t>(n >> (8 * i)));
        }
        for (std::size_t i = 0; ok_ && i < n;) {
            if (room() < 2) flush();
            const std::size_t units = std::min(n - i, room() / 2);
            std::uint8_t* out = buffer_.get() + used_;
            for (std::size_t j = 0; j < units; ++j) {
                const char16_t c = s[i + j];
                out[2 * j] = static_cast<std::uint8_t>(c & 0xFF);
                out[2 * j + 1] = static_cast<std::uint8_t>(c >> 8);
            }
            used_ += 2 * units;
            i += units;
        }
        return ok_;
    }
    // Passes on what is left, then the checksum of everything written before it.
    bool finish() {
        flush();
        if (!ok_) return false;
        std::uint8_t sum[kCacheChecksumSize];
        const std::uint64_t value = checksum_.value();
        for (std::size_t i = 0; i < kCacheChecksumSize; ++i) sum[i] = static_cast<std::uint8_t>(value >> (8 * i));
        ok_ = sink_(sum, sizeof sum);
        return ok_;
    }

private:
    static constexpr std::size_t kBufferSize = 64 * 1024;

    std::size_t room() const { return kBufferSize - used_; }
    bool little_endian(std::uint32_t v, int width) {
        if (room() < static_cast<std::size_t>(width)) flush();
        if (!ok_) return false;
        for (int i = 0; i < width; ++i) buffer_[used_++] = static_cast<std::uint8_t>(v >> (8 * i));
        return true;
    }
    void flush() {
        if (ok_ && used_ > 0) {
            checksum_.add(buffer_.get(), used_);
            ok_ = sink_(buffer_.get(), used_);
        }
        used_ = 0;
    }

    std::function<bool(const std::uint8_t*, std::size_t)> sink_;
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::size_t used_ = 0;
    bool ok_ = true;
    Checksum checksum_;
};

bool write_chats(CacheWriter& w, const std::vector<std::unique_ptr<Chat>>& chats) {
    w.i32(kCacheVersion);
    for (const auto& chat : chats) {
        if (chat->messages.empty()) continue;
        w.text(chat->name);
        w.text(chat->number);
        w.i32(chat->unread_count);
        w.i32(static_cast<std::int32_t>(chat->messages.size()));
        for (const Message& m : chat->messages) {
            w.i16(m.folder);
            w.i16(static_cast<std::int32_t>(m.id.size()));
            if (!w.bytes(m.id.data(), m.id.size())) return false;
        }
    }
    return w.finish();
}

// Reads little-endian fields, never past the end of the content. The content is either
// all in memory, or a file read through a window of 64 KiB that moves on as fields are
// taken (each byte read is added to a checksum): a cache of a million messages is
// parsed without a second copy of it in memory.
class CacheReader {
public:
    CacheReader(const std::uint8_t* data, std::size_t size) : window_(data), held_(size), content_left_(0) {}
    CacheReader(int fd, std::size_t content, Checksum& checksum)
        : fd_(fd), checksum_(&checksum), buffer_(kWindow), window_(buffer_.data()), content_left_(content) {}

    // Bytes of the content not yet taken.
    std::size_t left() const { return held_ - at_ + content_left_; }
    bool at_end() const { return left() == 0; }
    // True when a read of the file failed (the content is not all there).
    bool failed() const { return failed_; }

    // At least n bytes (or all that is left, if fewer) in the window from the position.
    void hold(std::size_t n) {
        if (held_ - at_ < n) refill(n);
    }
    // Reads what is left of the content into the checksum.
    void drain() {
        while (content_left_ > 0 && !failed_) {
            at_ = held_;
            refill(std::min(content_left_, buffer_.size()));
        }
    }

    // A signed value of `width` bytes, sign-extended.
    bool number(int width, std::int64_t& out) {
        hold(static_cast<std::size_t>(width));
        if (held_ - at_ < static_cast<std::size_t>(width)) return false;
        std::uint64_t v = 0;
        for (int i = 0; i < width; ++i) v |= static_cast<std::uint64_t>(window_[at_ + static_cast<std::size_t>(i)]) << (8 * i);
        at_ += static_cast<std::size_t>(width);
        const std::uint64_t sign = std::uint64_t{1} << (8 * width - 1);
        out = static_cast<std::int64_t>((v ^ sign) - sign);
        return true;
    }
    bool text(std::u16string& out) {
        std::int64_t n = 0;
        if (!number(1, n)) return false;
        if (n < 0) {
            const int k = static_cast<int>(-n);
            if (k > 4 || !number(k, n) || n <= 0) return false;
        }
        // The declared length must fit what is left before any room is made for it.
        if (static_cast<std::uint64_t>(n) > left() / 2) return false;
        const auto units = static_cast<std::size_t>(n);
        hold(2 * units);
        if (held_ - at_ < 2 * units) return false;
        out.resize(units);
        for (std::size_t i = 0; i < units; ++i, at_ += 2)
            out[i] = static_cast<char16_t>(window_[at_] | (window_[at_ + 1] << 8));
        return true;
    }
    // Bytes in the window from the position, and where they start.
    std::size_t held() const { return held_ - at_; }
    const std::uint8_t* here() const { return window_ + at_; }
    void skip(std::size_t n) { at_ += n; }  // n no more than held()

private:
    static constexpr std::size_t kWindow = 64 * 1024;

    void refill(std::size_t n) {
        n = std::min(n, left());
        if (held_ - at_ >= n || failed_) return;
        // Keep what is not taken yet at the start of the buffer, then read behind it.
        const std::size_t kept = held_ - at_;
        if (n > buffer_.size()) buffer_.resize(std::max(n, 2 * buffer_.size()));
        std::memmove(buffer_.data(), buffer_.data() + at_, kept);
        window_ = buffer_.data();
        at_ = 0;
        held_ = kept;
        const std::size_t wanted = std::min(buffer_.size() - held_, content_left_);
        std::size_t got = 0;
        while (got < wanted) {
            const ssize_t r = ::read(fd_, buffer_.data() + held_ + got, wanted - got);
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) break;
            got += static_cast<std::size_t>(r);
        }
        checksum_->add(buffer_.data() + held_, got);
        held_ += got;
        content_left_ -= got;
        if (got < wanted) {
            // The file is shorter than it said: what is missing cannot be read.
            failed_ = true;
            content_left_ = 0;
        }
    }

    int fd_ = -1;
    Checksum* checksum_ = nullptr;
    std::vector<std::uint8_t> buffer_;
    const std::uint8_t* window_;
    std::size_t held_ = 0;  // bytes in the window
    std::size_t at_ = 0;    // position in the window
    std::size_t content_left_;  // bytes of the content not read into the window yet
    bool failed_ = false;
};

// Each message: folder and id length, two 16-bit fields, then the id. A cache holds a
// hundred thousand of these: the id is taken in place, 16 bytes at once where that
// many can be read. 0, or the step that failed.
int read_messages(CacheReader& r, std::vector<Message>& messages) {
    for (Message& message : messages) {
        // The fields and an id of up to 16 bytes, with 16 bytes readable from its start.
        constexpr std::size_t kShort = 4 + 16;
        r.hold(kShort);
        if (r.held() < 4) {
            // A file cut inside these fields: which one is short decides the step.
            if (r.held() < 2) return 9;
            const auto folder = static_cast<std::int16_t>(r.here()[0] | (r.here()[1] << 8));
            return folder < 0 || folder >= kFolderCount ? 9 : 10;
        }
        const std::uint8_t* p = r.here();
        const auto folder = static_cast<std::int16_t>(p[0] | (p[1] << 8));
        const auto length = static_cast<std::int16_t>(p[2] | (p[3] << 8));
        if (folder < 0 || folder >= kFolderCount) return 9;
        if (length < 1) return 10;
        const auto size = static_cast<std::size_t>(length);
        if (size > kShort - 4 || r.held() < kShort) {
            r.hold(4 + size + 16);
            if (r.held() < 4 + size) return 11;
            p = r.here();
        }
        if (r.held() >= 4 + 16)
            message.id.set_from_readable16(p + 4, size);
        else
            message.id = entry_id(p + 4, size);
        message.folder = static_cast<FolderIndex>(folder);
        r.skip(4 + size);
    }
    return 0;
}

// The chats of the content, each appended once complete. 0, or the step that failed.
int read_chats(CacheReader& r, std::vector<std::unique_ptr<Chat>>& chats) {
    std::int64_t version = 0;
    if (!r.number(4, version) || version != kCacheVersion) return 3;
    while (!r.at_end()) {
        auto chat = std::make_unique<Chat>();
        if (!r.text(chat->name)) return 4;
        if (!r.text(chat->number)) return 5;
        normalise_name_and_number(chat->name, chat->number);
        chat->key = chat_key(chat->name, chat->number);
        if (chat->key.empty()) return 6;
        std::int64_t unread = 0, count = 0;
        if (!r.number(4, unread)) return 7;
        chat->unread_count = static_cast<std::int32_t>(unread);
        if (!r.number(4, count) || count < 1 || count > kCacheMaxMessages) return 8;
        // Each message takes at least five bytes: no room is made for more than fit.
        if (static_cast<std::uint64_t>(count) > r.left() / 5) return 8;
        chat->messages.resize(static_cast<std::size_t>(count));
        if (const int step = read_messages(r, chat->messages)) return step;
        chats.push_back(std::move(chat));
    }
    return 0;
}

bool fail(int step) {
    log() << u"load_cache" << step << u"\n";
    return false;
}

std::string cache_host_path() { return host_path(kCachePath); }

}  // namespace

std::uint64_t cache_checksum(const std::uint8_t* data, std::size_t size) {
    Checksum checksum;
    checksum.add(data, size);
    return checksum.value();
}

std::string cache_bytes(const std::vector<std::unique_ptr<Chat>>& chats) {
    std::string out;
    CacheWriter w([&](const std::uint8_t* data, std::size_t size) {
        out.append(reinterpret_cast<const char*>(data), size);
        return true;
    });
    write_chats(w, chats);
    return out;
}

bool parse_cache(const std::shared_ptr<const std::uint8_t[]>& data, std::size_t size,
                 std::vector<std::unique_ptr<Chat>>& chats) {
    // Nothing in a file whose checksum does not match is trusted, not even its version.
    if (size < kCacheChecksumSize) return fail(12);
    const std::size_t content = size - kCacheChecksumSize;
    if (cache_checksum(data.get(), content) != load_le64(data.get() + content)) return fail(12);
    CacheReader r(data.get(), content);
    if (const int step = read_chats(r, chats)) return fail(step);
    return true;
}

bool write_cache_file(const std::string& path, const std::vector<std::unique_ptr<Chat>>& chats) {
    if (const int refused = write_refused()) {
        errno = refused;
        return false;
    }
    std::string temp = path + ".XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) return false;
    CacheWriter w([fd](const std::uint8_t* data, std::size_t size) {
        while (size > 0) {
            const ssize_t n = ::write(fd, data, size);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            data += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    });
    bool ok = write_chats(w, chats);
    ok = ::fchmod(fd, 0644) == 0 && ok;
    // No fsync: the cache is written after every pass that adds a message, and a cache
    // that a crash leaves short or stale fails its checksum or is reconciled by the
    // next pass; the store, not the cache, keeps the messages.
    ok = ::close(fd) == 0 && ok;
    if (ok && std::rename(temp.c_str(), path.c_str()) == 0) return true;
    ::unlink(temp.c_str());
    return false;
}

void ChatEngine::save_cache() {
    log() << u"save_cache:" << static_cast<int>(chats.size()) << u"\n";
    const std::string path = cache_host_path();
    if (chats.empty()) {
        ::unlink(path.c_str());
        return;
    }
    if (!write_cache_file(path, chats)) {
        log() << u"save_cache failed\n";
        return;
    }
    log() << u"save_cache success:" << static_cast<int>(chats.size()) << u"\n";
}

bool read_cache_file(const std::string& path, std::vector<std::unique_ptr<Chat>>& chats) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(1);
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return fail(1);
    }
    const auto size = static_cast<std::size_t>(info.st_size);
    if (size < kCacheChecksumSize) {
        ::close(fd);
        return fail(12);
    }
    // The chats are parsed as the file is read, into a list of their own: until the
    // checksum at the end is seen to match, none of them is trusted.
    const std::size_t content = size - kCacheChecksumSize;
    Checksum checksum;
    CacheReader r(fd, content, checksum);
    std::vector<std::unique_ptr<Chat>> read;
    const int step = read_chats(r, read);
    r.drain();
    std::uint8_t stored[kCacheChecksumSize];
    const bool complete = !r.failed() && ::pread(fd, stored, sizeof stored, static_cast<off_t>(content)) ==
                                             static_cast<ssize_t>(sizeof stored);
    ::close(fd);
    if (!complete) return fail(2);
    if (checksum.value() != load_le64(stored)) return fail(12);
    for (auto& chat : read) chats.push_back(std::move(chat));
    return step == 0 || fail(step);
}

bool ChatEngine::load_cache() {
    const std::uint32_t start = tick_count();
    const std::size_t before = chats.size();
    if (!read_cache_file(cache_host_path(), chats)) return false;
    log() << u"load_cache success:" << static_cast<int>(chats.size() - before) << u" time:"
          << static_cast<int>(tick_count() - start) << u"\n";
    return true;
}

}  // namespace threadly
