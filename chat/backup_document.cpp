/*
 * Writes and reads the XHTML backup. BackupWriter fills one open section tree in its Document, and
 * opening the next section prints the finished one to a spool. save() writes the pre-printed
 * document start, the spool, the open section and the end to a temporary file, then renames that
 * file over the target. Reading loads the whole file with pugixml and treats each element child of
 * body as a chat: its first element is the header, and every later element with a message
 * attribute is a message line. The attributes add_message writes are the ones read_message_line
 * needs, and one bad line fails the whole read.
 */
#include "chat/backup_document.h"

#include "platform/files.h"
#include "platform/text.h"

#include <pugixml.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <system_error>
#include <unistd.h>

namespace threadly {
namespace {

// Visible mark of a message's folder; a value outside the four folders gets an empty mark.
const char* folder_marker(FolderIndex folder) {
    switch (folder) {
        case Inbox: return "[->]";
        case SentItems: return "[<-]";
        case Drafts: return "[x]";
        case Outbox: return "[<<]";
    }
    return "";
}

bool contains(const std::u16string& text, const std::u16string& part) {
    return text.find(part) != std::u16string::npos;
}

// Strict decimal: an optional minus sign and digits, nothing else, no overflow.
bool parse_int64(const char* text, std::int64_t& out) {
    // Null text, empty text and a lone minus sign (checked after the sign is skipped) are refused.
    if (!text || !*text) return false;
    bool negative = false;
    if (*text == '-') {
        negative = true;
        ++text;
    }
    if (!*text) return false;
    std::uint64_t value = 0;
    // The negative limit is one more than the positive one, so -9223372036854775808 parses while
    // 9223372036854775808 does not.
    const std::uint64_t limit = negative ? 9223372036854775808ULL : 9223372036854775807ULL;
    for (; *text; ++text) {
        if (*text < '0' || *text > '9') return false;
        const unsigned digit = static_cast<unsigned>(*text - '0');
        // Checks that value*10+digit stays within the limit without overflowing. At value
        // 922337203685477580 with the positive limit, digit 7 passes because (limit-7)/10 equals
        // the value, and digit 8 fails.
        if (value > (limit - digit) / 10) return false;
        value = value * 10 + digit;
    }
    // The unsigned negation wraps modulo 2^64, so a magnitude of 2^63 ends as the smallest int64.
    out = negative ? static_cast<std::int64_t>(0 - value) : static_cast<std::int64_t>(value);
    return true;
}

bool read_int64(const pugi::xml_node& node, const char* name, std::int64_t& out) {
    const pugi::xml_attribute attribute = node.attribute(name);
    return attribute && parse_int64(attribute.value(), out);
}

// Accepts values from the int32 minimum up to the uint32 maximum, so a flag word written from a
// 32-bit unsigned value reads back. Callers check the folder range and the flag sign themselves.
bool read_int32(const pugi::xml_node& node, const char* name, std::int64_t& out) {
    return read_int64(node, name, out) && out >= std::numeric_limits<std::int32_t>::min() &&
           out <= std::numeric_limits<std::uint32_t>::max();
}

constexpr char kReportClassAttribute[] = "class";
constexpr char kGroupAttribute[] = "group";
constexpr char kSenderAttribute[] = "from";

// Two lowercase hex digits per byte, high nibble first: bytes 0x01 0xAB give "01ab".
std::string hex_of(const entry_id& id) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < id.size(); ++i) {
        out += kDigits[id.data()[i] >> 4];
        out += kDigits[id.data()[i] & 15];
    }
    return out;
}
// Indexed by report kind: read_message_line stores the index of the matching class string.
constexpr const char* kReportClasses[] = {"IPM.SMStext", "REPORT.IPM.SMStext.DR", "REPORT.IPM.SMStext.NDR"};

bool is_message_line(const pugi::xml_node& line) {
    return line.attribute("folder") || line.attribute("time") || line.attribute("body") || line.attribute("flag") ||
           line.attribute(kReportClassAttribute);
}

// One message line; false when it cannot be restored as it was written.
bool read_message_line(const pugi::xml_node& line, BackupMessage& message) {
    std::int64_t folder = 0, time_ms = 0, flags = 0;
    const pugi::xml_attribute body_text = line.attribute("body");
    // Folder, time, body and flag must all be present and valid. The flag must also be
    // non-negative, because it becomes a uint32.
    if (!read_int32(line, "folder", folder) || !read_int64(line, "time", time_ms) || !body_text ||
        !read_int32(line, "flag", flags) || flags < 0)
        return false;
    if (folder < Inbox || folder > Outbox) return false;
    if (!unix_ms_to_file_time_checked(time_ms, message.time)) return false;
    // No class attribute means a plain message; a class that is none of the three known strings
    // fails the line.
    message.report_kind = 0;
    if (const pugi::xml_attribute kind = line.attribute(kReportClassAttribute)) {
        message.report_kind = -1;
        for (int i = 0; i < 3; ++i)
            if (std::strcmp(kind.value(), kReportClasses[i]) == 0) message.report_kind = i;
        if (message.report_kind < 0) return false;
    }
    // group and from are optional. pugixml gives an empty string for a missing attribute, so a
    // message without them has an empty group and sender.
    message.group = line.attribute(kGroupAttribute).value();
    message.sender = to_utf16(line.attribute(kSenderAttribute).value());
    message.folder = static_cast<FolderIndex>(folder);
    message.text = to_utf16(body_text.value());
    message.flags = static_cast<std::uint32_t>(flags);
    return true;
}

// On any failure chats keeps its old contents: results collect in a local vector and are moved out
// only on Ok.
BackupReadResult read_document(const pugi::xml_document& doc, std::vector<BackupChat>& chats) {
    const pugi::xml_node html = doc.child("html");
    if (!html) return BackupReadResult::NoHtml;
    const pugi::xml_node body = html.child("body");
    if (!body) return BackupReadResult::NoBody;
    std::vector<BackupChat> result;
    std::size_t messages = 0;
    // Only element children of body are sections; text and comments between them are skipped.
    for (pugi::xml_node section = body.first_child(); section; section = section.next_sibling()) {
        if (section.type() != pugi::node_element) continue;
        BackupChat chat;
        pugi::xml_node line = section.first_child();
        while (line && line.type() != pugi::node_element) line = line.next_sibling();
        // A section with no element child is dropped; one with a header but no message line is
        // kept with no messages.
        if (!line) continue;
        chat.name = to_utf16(line.attribute("title").value());
        chat.number = to_utf16(line.attribute("number").value());
        for (line = line.next_sibling(); line; line = line.next_sibling()) {
            if (line.type() != pugi::node_element || !is_message_line(line)) continue;
            BackupMessage message;
            if (!read_message_line(line, message)) return BackupReadResult::BadLine;
            chat.messages.push_back(std::move(message));
        }
        messages += chat.messages.size();
        result.push_back(std::move(chat));
    }
    if (messages == 0) return BackupReadResult::NoMessages;
    chats = std::move(result);
    return BackupReadResult::Ok;
}

// Collects what pugixml prints into a string of bytes.
class StringWriter final : public pugi::xml_writer {
public:
    void write(const void* data, size_t size) override { bytes.append(static_cast<const char*>(data), size); }
    std::string bytes;
};

}  // namespace

// Only the open chat's section is a tree in memory: each finished section is printed
// at once (at the depth it has in the document) to a spool, an unlinked temporary
// file, so that a backup of a million messages does not hold a million nodes. save()
// writes the document's start, the spooled sections, the open one and the end.
struct BackupWriter::Document {
    // Indent depth passed to print, so a section printed on its own is indented as it would be
    // inside body.
    static constexpr unsigned kSectionDepth = 2;  // html, body, section
    static constexpr unsigned kFormat = pugi::format_default | pugi::format_no_declaration;

    pugi::xml_document section_doc;
    pugi::xml_node section;
    bool section_empty = true;
    std::u16string last_date;
    std::u16string number;  // of the section's chat

    std::string start, end;  // the document around its sections, UTF-16LE with the byte-order mark
    std::string empty;       // the whole document without a section
    // Opened at construction. When no temporary file could be created this is null, and
    // spool_memory holds the sections instead.
    std::FILE* spool = std::tmpfile();
    std::string spool_memory;  // when no temporary file could be made
    bool spooled_any = false;
    // Sticky: one short write to the spool makes every later save fail.
    bool spool_failed = false;

    Document() {
        // The document around its sections, printed once by pugixml itself, so that
        // what goes around the spooled sections is exactly what a whole tree would give.
        pugi::xml_document skeleton;
        pugi::xml_node html = skeleton.append_child("html");
        html.append_attribute("xmlns") = "http://www.w3.org/1999/xhtml";
        pugi::xml_node head = html.append_child("head");
        pugi::xml_node meta = head.append_child("meta");
        meta.append_attribute("http-equiv") = "Content-Type";
        meta.append_attribute("content") = "text/html;charset=utf-16";
        head.append_child("title").text() = "Threadly backup";
        pugi::xml_node body = html.append_child("body");
        StringWriter whole;
        skeleton.save(whole, "  ", kFormat | pugi::format_write_bom, pugi::encoding_utf16_le);
        empty = std::move(whole.bytes);
        // A placeholder child. A body with children prints differently from an empty one, which is
        // why the empty document is kept whole above.
        body.append_child("x");
        StringWriter marked;
        skeleton.save(marked, "  ", kFormat | pugi::format_write_bom, pugi::encoding_utf16_le);
        pugi::xml_document marker_doc;
        StringWriter marker;
        // The placeholder printed alone at section depth, with the same indentation and line end
        // it has in the whole document. Finding it splits the document into start (with the mark)
        // and end.
        marker_doc.append_child("x").print(marker, "  ", kFormat, pugi::encoding_utf16_le, kSectionDepth);
        const std::size_t at = marked.bytes.find(marker.bytes);
        start = marked.bytes.substr(0, at);
        end = marked.bytes.substr(at + marker.bytes.size());
    }
    ~Document() {
        if (spool) std::fclose(spool);
    }

    // The open section, as it stands in the document.
    std::string printed_section() const {
        StringWriter out;
        if (section) section.print(out, "  ", kFormat, pugi::encoding_utf16_le, kSectionDepth);
        return out.bytes;
    }
    void spool_section() {
        if (!section) return;
        const std::string bytes = printed_section();
        if (spool) {
            // On a short write the section is still counted as spooled and dropped; spool_failed
            // makes save report the loss.
            if (std::fwrite(bytes.data(), 1, bytes.size(), spool) != bytes.size()) spool_failed = true;
        } else {
            spool_memory += bytes;
        }
        spooled_any = true;
        // Resetting frees the finished tree, so memory holds one section at a time.
        section_doc.reset();
        section = pugi::xml_node();
    }
    void open_section() {
        spool_section();
        section = section_doc.append_child("p");
        section_empty = true;
        last_date.clear();
    }
    // The spooled sections, copied to the file; false when any of it failed.
    bool copy_spool(std::FILE* file) {
        if (!spool) return std::fwrite(spool_memory.data(), 1, spool_memory.size(), file) == spool_memory.size();
        // The spool's buffered writes must reach the file before rewinding to read them back.
        if (spool_failed || std::fflush(spool) != 0) return false;
        std::rewind(spool);
        char buffer[64 * 1024];
        std::size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, spool)) > 0)
            if (std::fwrite(buffer, 1, got, file) != got) return false;
        const bool read_all = !std::ferror(spool);
        // Puts the stream back at its end, so sections spooled after a save are appended and a
        // later save can copy the whole spool again.
        std::fseek(spool, 0, SEEK_END);  // later sections go after these
        return read_all;
    }
};

BackupWriter::BackupWriter() : doc_(std::make_unique<Document>()) {}

BackupWriter::~BackupWriter() = default;

std::u16string backup_heading(const Chat& chat) {
    std::u16string heading;
    // contains is true for an empty part. With an empty number the heading is the name. With name
    // "" and number "555", the first test fails and the second gives "555".
    if (contains(chat.name, chat.number))
        heading = chat.name;
    else if (contains(chat.number, chat.name))
        heading = chat.number;
    else
        heading = chat.name + u" " + chat.number;
    return heading + u" " + chat.label;
}

void BackupWriter::begin_chat(const Chat& chat) {
    doc_->open_section();
    pugi::xml_node header = doc_->section.append_child("p");
    header.append_attribute("title") = to_utf8(chat.name).c_str();
    header.append_attribute("number") = to_utf8(chat.number).c_str();
    header.append_child("b").text() = to_utf8(backup_heading(chat)).c_str();
    // Kept for add_message, which writes a from attribute only when an incoming message's sender
    // differs from this number.
    doc_->number = chat.number;
}

void BackupWriter::begin_unaddressed_drafts() {
    doc_->open_section();
    pugi::xml_node header = doc_->section.append_child("p");
    header.append_attribute("title") = "";
    header.append_attribute("number") = "";
    header.append_child("b").text() = "(no recipient)";
    doc_->number.clear();
}

void BackupWriter::add_message(const Message& message, bool in_several_chats, std::size_t recipient_position) {
    if (!doc_->section) return;
    // Example: two messages with date text D, then a third with E, give the lines D, m1, m2, E,
    // m3.
    if (doc_->section_empty || message.date_text() != doc_->last_date) {
        doc_->section.append_child("p").text() = to_utf8(message.date_text()).c_str();
        doc_->last_date = message.date_text();
        doc_->section_empty = false;
    }
    pugi::xml_node line = doc_->section.append_child("p");
    line.append_attribute("folder") = static_cast<int>(message.folder);
    line.append_attribute("time") = static_cast<long long>(file_time_to_unix_ms(message.time));
    line.append_attribute("body") = to_utf8(message.text()).c_str();
    line.append_attribute("flag") = static_cast<unsigned long long>(message.flags);
    // A message to several numbers stands in each of their chats: the lines share the
    // message's id, so that a restore makes one message of them again.
    if (in_several_chats)
        line.append_attribute(kGroupAttribute) = (hex_of(message.id) + "." + std::to_string(recipient_position)).c_str();
    // A report comes from the network, not from the chat's number.
    if (message.incoming() && message.sender().address != doc_->number)
        line.append_attribute(kSenderAttribute) = to_utf8(message.sender().address).c_str();
    // Reports only: a plain message needs no class, and readers of older files take a
    // line without one as a plain message.
    if (message.report_kind == DeliveryReport || message.report_kind == NonDeliveryReport)
        line.append_attribute(kReportClassAttribute) = kReportClasses[message.report_kind];
    // Visible text only: the folder mark, the time text and the body, separated by blanks. Reading
    // uses the attributes, not this text.
    const std::string shown = std::string(folder_marker(message.folder)) + " " + to_utf8(message.time_text()) + " " +
                              to_utf8(message.text());
    line.text() = shown.c_str();
}

bool BackupWriter::save(const std::string& host_path) const {
    // A refused write sets errno to the returned code; other failures leave errno as the failing
    // call set it.
    if (const int refused = write_refused()) {
        errno = refused;
        return false;
    }
    const std::string temporary = host_path + ".part";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) return false;
    bool ok;
    if (!doc_->spooled_any && !doc_->section) {
        ok = std::fwrite(doc_->empty.data(), 1, doc_->empty.size(), file) == doc_->empty.size();
    } else {
        const std::string open = doc_->printed_section();
        ok = std::fwrite(doc_->start.data(), 1, doc_->start.size(), file) == doc_->start.size() &&
             doc_->copy_spool(file) && std::fwrite(open.data(), 1, open.size(), file) == open.size() &&
             std::fwrite(doc_->end.data(), 1, doc_->end.size(), file) == doc_->end.size();
    }
    // Flush and fsync before the rename, so the renamed file's contents are on disk.
    ok = ok && std::fflush(file) == 0 && fsync(fileno(file)) == 0;
    // The file is closed even when writing failed, and a failing close also fails the save.
    ok = std::fclose(file) == 0 && ok;
    if (ok) ok = std::rename(temporary.c_str(), host_path.c_str()) == 0;
    // Any failure removes the partial file; the target is replaced only by the final rename.
    if (!ok) std::remove(temporary.c_str());
    return ok;
}

BackupReadResult read_backup_buffer(const void* data, std::size_t size, std::vector<BackupChat>& chats) {
    pugi::xml_document doc;
    // encoding_auto detects the UTF-16LE byte-order mark that save writes.
    if (!doc.load_buffer(data, size, pugi::parse_default, pugi::encoding_auto)) return BackupReadResult::NotLoaded;
    return read_document(doc, chats);
}

BackupReadResult read_backup_file(const std::string& host_path, std::vector<BackupChat>& chats) {
    pugi::xml_document doc;
    if (!doc.load_file(host_path.c_str(), pugi::parse_default, pugi::encoding_auto)) return BackupReadResult::NotLoaded;
    return read_document(doc, chats);
}

}  // namespace threadly
