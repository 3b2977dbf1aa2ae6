#include "chat/backup_document.h"

#include "platform/text.h"

#include <pugixml.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <system_error>
#include <unistd.h>

namespace threadly {
namespace {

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
    if (!text || !*text) return false;
    bool negative = false;
    if (*text == '-') {
        negative = true;
        ++text;
    }
    if (!*text) return false;
    std::uint64_t value = 0;
    const std::uint64_t limit = negative ? 9223372036854775808ULL : 9223372036854775807ULL;
    for (; *text; ++text) {
        if (*text < '0' || *text > '9') return false;
        const unsigned digit = static_cast<unsigned>(*text - '0');
        if (value > (limit - digit) / 10) return false;
        value = value * 10 + digit;
    }
    out = negative ? static_cast<std::int64_t>(0 - value) : static_cast<std::int64_t>(value);
    return true;
}

bool read_int64(const pugi::xml_node& node, const char* name, std::int64_t& out) {
    const pugi::xml_attribute attribute = node.attribute(name);
    return attribute && parse_int64(attribute.value(), out);
}

bool read_int32(const pugi::xml_node& node, const char* name, std::int64_t& out) {
    return read_int64(node, name, out) && out >= std::numeric_limits<std::int32_t>::min() &&
           out <= std::numeric_limits<std::uint32_t>::max();
}

BackupReadResult read_document(const pugi::xml_document& doc, std::vector<BackupChat>& chats) {
    const pugi::xml_node html = doc.child("html");
    if (!html) return BackupReadResult::NoHtml;
    const pugi::xml_node body = html.child("body");
    if (!body) return BackupReadResult::NoBody;
    std::vector<BackupChat> result;
    for (pugi::xml_node section = body.first_child(); section; section = section.next_sibling()) {
        if (section.type() != pugi::node_element) continue;
        BackupChat chat;
        pugi::xml_node line = section.first_child();
        while (line && line.type() != pugi::node_element) line = line.next_sibling();
        if (!line) continue;
        chat.name = to_utf16(line.attribute("title").value());
        chat.number = to_utf16(line.attribute("number").value());
        for (line = line.next_sibling(); line; line = line.next_sibling()) {
            if (line.type() != pugi::node_element) continue;
            std::int64_t folder = 0, time_ms = 0, flags = 0;
            const pugi::xml_attribute body_text = line.attribute("body");
            if (!read_int32(line, "folder", folder) || !read_int64(line, "time", time_ms) || !body_text ||
                !read_int32(line, "flag", flags))
                continue;
            if (folder < Inbox || folder > Outbox) continue;
            BackupMessage message;
            // A time that does not fit a FILETIME counts as missing.
            if (!unix_ms_to_file_time_checked(time_ms, message.time)) continue;
            message.folder = static_cast<FolderIndex>(folder);
            message.text = to_utf16(body_text.value());
            message.flags = static_cast<std::uint32_t>(flags);
            chat.messages.push_back(std::move(message));
        }
        result.push_back(std::move(chat));
    }
    chats = std::move(result);
    return BackupReadResult::Ok;
}

class FileWriter final : public pugi::xml_writer {
public:
    explicit FileWriter(std::FILE* file) : file_(file) {}
    void write(const void* data, size_t size) override {
        if (ok_ && std::fwrite(data, 1, size, file_) != size) ok_ = false;
    }
    bool ok() const { return ok_; }

private:
    std::FILE* file_;
    bool ok_ = true;
};

}  // namespace

struct BackupWriter::Document {
    pugi::xml_document doc;
    pugi::xml_node body;
    pugi::xml_node section;
    bool section_empty = true;
    std::u16string last_date;
};

BackupWriter::BackupWriter() : doc_(std::make_unique<Document>()) {
    pugi::xml_node html = doc_->doc.append_child("html");
    html.append_attribute("xmlns") = "http://www.w3.org/1999/xhtml";
    pugi::xml_node head = html.append_child("head");
    pugi::xml_node meta = head.append_child("meta");
    meta.append_attribute("http-equiv") = "Content-Type";
    meta.append_attribute("content") = "text/html;charset=utf-16";
    head.append_child("title").text() = "Threadly backup";
    doc_->body = html.append_child("body");
}

BackupWriter::~BackupWriter() = default;

std::u16string backup_heading(const Chat& chat) {
    std::u16string heading;
    if (contains(chat.name, chat.number))
        heading = chat.name;
    else if (contains(chat.number, chat.name))
        heading = chat.number;
    else
        heading = chat.name + u" " + chat.number;
    return heading + u" " + chat.label;
}

void BackupWriter::begin_chat(const Chat& chat) {
    doc_->section = doc_->body.append_child("p");
    pugi::xml_node header = doc_->section.append_child("p");
    header.append_attribute("title") = to_utf8(chat.name).c_str();
    header.append_attribute("number") = to_utf8(chat.number).c_str();
    header.append_child("b").text() = to_utf8(backup_heading(chat)).c_str();
    doc_->section_empty = true;
    doc_->last_date.clear();
}

void BackupWriter::add_message(const Message& message) {
    if (!doc_->section) return;
    if (doc_->section_empty || message.date_text != doc_->last_date) {
        doc_->section.append_child("p").text() = to_utf8(message.date_text).c_str();
        doc_->last_date = message.date_text;
        doc_->section_empty = false;
    }
    pugi::xml_node line = doc_->section.append_child("p");
    line.append_attribute("folder") = static_cast<int>(message.folder);
    line.append_attribute("time") = static_cast<long long>(file_time_to_unix_ms(message.time));
    line.append_attribute("body") = to_utf8(message.text).c_str();
    line.append_attribute("flag") = static_cast<unsigned long long>(message.flags);
    const std::string shown = std::string(folder_marker(message.folder)) + " " + to_utf8(message.time_text) + " " +
                              to_utf8(message.text);
    line.text() = shown.c_str();
}

bool BackupWriter::save(const std::string& host_path) const {
    const std::string temporary = host_path + ".part";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) return false;
    FileWriter writer(file);
    doc_->doc.save(writer, "  ", pugi::format_default | pugi::format_write_bom | pugi::format_no_declaration,
                   pugi::encoding_utf16_le);
    bool ok = writer.ok() && std::fflush(file) == 0 && fsync(fileno(file)) == 0;
    ok = std::fclose(file) == 0 && ok;
    if (ok) ok = std::rename(temporary.c_str(), host_path.c_str()) == 0;
    if (!ok) std::remove(temporary.c_str());
    return ok;
}

BackupReadResult read_backup_buffer(const void* data, std::size_t size, std::vector<BackupChat>& chats) {
    pugi::xml_document doc;
    if (!doc.load_buffer(data, size, pugi::parse_default, pugi::encoding_auto)) return BackupReadResult::NotLoaded;
    return read_document(doc, chats);
}

BackupReadResult read_backup_file(const std::string& host_path, std::vector<BackupChat>& chats) {
    pugi::xml_document doc;
    if (!doc.load_file(host_path.c_str(), pugi::parse_default, pugi::encoding_auto)) return BackupReadResult::NotLoaded;
    return read_document(doc, chats);
}

}  // namespace threadly
