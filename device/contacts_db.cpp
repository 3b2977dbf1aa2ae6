/*
 * Keeps the device's contacts in a SQLite database under the device root: a row in contacts per
 * contact and a row in contact_properties per non-empty text property, keyed by (oid, property).
 * Every public function goes through one per-process connection, guarded by its mutex and reopened
 * by open_shared whenever the root's path changes. Add, update and remove run in a transaction
 * that also appends to contact_changes, which watchers read through last_contact_change and
 * contact_changes_after. Telephone properties also store their last seven digits in an indexed
 * tail column, which contacts_find_by_number searches before match_length decides. Placed calls
 * and shown contacts are plain append-only logs in the same file.
 */
#include "device/contacts_db.h"

#include "device/problem.h"

#include "device/device_root.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>

namespace device {
namespace {

namespace cp = contact_property;

// The only property ids that add and update accept, through all_known; a map holding any other id
// fails the whole call before the database is touched.
constexpr std::uint32_t kTextProperties[] = {
    cp::kFileAs,       cp::kFirstName,   cp::kMiddleName,      cp::kLastName,      cp::kSuffix,
    cp::kNickName,     cp::kCompany,     cp::kDepartment,      cp::kJobTitle,      cp::kAssistantName,
    cp::kEmail1,       cp::kEmail2,      cp::kEmail3,          cp::kMobileTel,     cp::kBusinessTel,
    cp::kBusiness2Tel, cp::kHomeTel,     cp::kHome2Tel,        cp::kBusinessFax,   cp::kHomeFax,
    cp::kPagerNumber,  cp::kCarTel,      cp::kRadioTel,        cp::kCompanyMainTel, cp::kAssistantTel,
    cp::kWebPage,
};

// The subset that gets a tail when written and the only properties a number lookup will return.
constexpr std::uint32_t kTelephoneProperties[] = {
    cp::kMobileTel, cp::kBusinessTel, cp::kBusiness2Tel,    cp::kHomeTel,     cp::kHome2Tel, cp::kCarTel,
    cp::kRadioTel,  cp::kCompanyMainTel, cp::kAssistantTel, cp::kBusinessFax, cp::kHomeFax,  cp::kPagerNumber,
};

// A change log longer than this loses its oldest rows: a watcher that far behind has
// stopped reading anyway.
constexpr std::int64_t kChangeLogLength = 10000;

// Numbers agree in at least this many trailing digits to be the same number.
constexpr std::size_t kShortestMatch = 7;
// Comparison never looks past ten trailing digits, so prefixes differ freely: digits 14255550100
// and 4255550100 differ, but n = min(11, 10, 10) = 10 and both end in 4255550100, so they match at
// length 10.
constexpr std::size_t kFullNumber = 10;

// Keeps only ASCII digits; '+', spaces, dashes, brackets and letters are dropped.
std::u16string digits_of(std::u16string_view number) {
    std::u16string digits;
    for (char16_t c : number)
        if (c >= u'0' && c <= u'9') digits += c;
    return digits;
}

// The column a number lookup searches first: the last seven digits (all of them when
// fewer), empty for a text without digits.
std::u16string number_tail(std::u16string_view number) {
    const std::u16string digits = digits_of(number);
    // For example "425-555-0100" gives digits 4255550100 and tail 5550100.
    return digits.size() > kShortestMatch ? digits.substr(digits.size() - kShortestMatch) : digits;
}

// How many trailing digits of two numbers agree as the same number, 0 when they are
// not the same number.
std::size_t match_length(std::u16string_view a, std::u16string_view b) {
    const std::u16string da = digits_of(a), db = digits_of(b);
    if (da.empty() || db.empty()) return 0;
    // Identical digit strings match at their full length even below seven digits: "911" and
    // "9-1-1" give 3.
    if (da == db) return da.size();
    const std::size_t n = std::min({da.size(), db.size(), kFullNumber});
    // Different strings need seven digits on both sides: "5550100" against "4255550100" gives n =
    // 7, the last seven agree, so 7.
    if (n < kShortestMatch) return 0;
    if (da.compare(da.size() - n, n, db, db.size() - n, n) != 0) return 0;
    return n;
}

// Wall-clock milliseconds since the epoch, stored as created and time_ms.
std::int64_t now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// "Last, First" when both names are set, whichever one is set otherwise, else the company, which
// may itself be empty.
std::u16string file_as(const ContactProperties& properties) {
    auto get = [&](std::uint32_t id) {
        auto it = properties.find(id);
        return it == properties.end() ? std::u16string() : it->second;
    };
    const std::u16string first = get(cp::kFirstName), last = get(cp::kLastName);
    if (!first.empty() && !last.empty()) return last + u", " + first;
    if (!first.empty() || !last.empty()) return first + last;
    return get(cp::kCompany);
}

// One connection per process, reopened when the device root changes. Reading one
// contact is the hot path (enumeration reads every contact by itself), so its
// statement is prepared once per connection.
struct ContactsConnection {
    // Serialises every public function's use of db and read_contact within the process.
    std::mutex lock;
    std::string path;
    Database db;
    // Prepared on db, so it has to be released before db closes or reopens.
    std::unique_ptr<Statement> read_contact;
};

ContactsConnection& connection() {
    static ContactsConnection instance;
    return instance;
}

Database* open_shared(ContactsConnection& c) {
    const std::string path = contacts_database_path();
    // Reused only while it is open on the current path; a changed root closes it and opens the new
    // file.
    if (c.db.is_open() && c.path == path) return &c.db;
    // The prepared statement is finalised before the connection it belongs to is closed.
    c.read_contact.reset();
    c.db.close();
    if (!open_contacts_database(c.db, path)) {
        // On failure the problem is recorded and null returned; the next call tries to open again.
        set_problem(path + ": " + c.db.last_error());
        return nullptr;
    }
    c.path = path;
    return &c.db;
}

// The contact's properties; false when there is no such contact.
bool load_properties(Statement& st, std::uint32_t oid, ContactProperties& out) {
    // The LEFT JOIN yields one row with a null property for a contact without properties, so such
    // a contact still exists with an empty map. Resetting first clears any earlier step state;
    // resetting after releases the read.
    st.reset();
    st.bind(1, static_cast<std::int64_t>(oid));
    out.clear();
    bool exists = false;
    int rc;
    while ((rc = st.step()) == SQLITE_ROW) {
        exists = true;
        if (!st.column_is_null(0)) out[static_cast<std::uint32_t>(st.column_int(0))] = st.column_utf16(1);
    }
    st.reset();
    // An error partway through the rows fails the call even though rows were seen.
    return exists && rc == SQLITE_DONE;
}

Statement* read_contact_statement(ContactsConnection& c) {
    if (!c.read_contact)
        c.read_contact = std::make_unique<Statement>(
            c.db, "SELECT p.property, p.text FROM contacts c LEFT JOIN contact_properties p ON p.oid = c.oid"
                  " WHERE c.oid=?1");
    // A statement that failed to prepare is kept, so every later call gets null until the
    // connection is reopened.
    return c.read_contact->ok() ? c.read_contact.get() : nullptr;
}

bool write_property(Database& db, std::uint32_t oid, std::uint32_t property, const std::u16string& text) {
    // Empty text removes the property, so this path never stores an empty text.
    if (text.empty()) {
        Statement st(db, "DELETE FROM contact_properties WHERE oid=?1 AND property=?2");
        st.bind(1, static_cast<std::int64_t>(oid)).bind(2, static_cast<std::int64_t>(property));
        return st.run();
    }
    Statement st(db,
                 "INSERT INTO contact_properties (oid, property, text, tail) VALUES (?1, ?2, ?3, ?4)"
                 " ON CONFLICT (oid, property) DO UPDATE SET text=excluded.text, tail=excluded.tail");
    st.bind(1, static_cast<std::int64_t>(oid)).bind(2, static_cast<std::int64_t>(property)).bind_utf16(3, text);
    // Only telephone properties with at least one digit get a tail; NULL tails stay out of the
    // partial index.
    const std::u16string tail = is_telephone_property(property) ? number_tail(text) : std::u16string();
    if (tail.empty())
        st.bind_null(4);
    else
        st.bind_utf16(4, tail);
    return st.run();
}

// After the insert, rows more than kChangeLogLength behind it are pruned: a new sequence of 10500
// deletes sequences up to 500.
bool log_change(Database& db, std::uint32_t oid, ContactChange kind, bool from_sync) {
    Statement st(db, "INSERT INTO contact_changes (oid, kind, from_sync) VALUES (?1, ?2, ?3)");
    st.bind(1, static_cast<std::int64_t>(oid)).bind(2, static_cast<std::int64_t>(kind)).bind(3, from_sync ? 1 : 0);
    if (!st.run()) return false;
    Statement prune(db, "DELETE FROM contact_changes WHERE sequence <= ?1");
    prune.bind(1, db.last_insert_rowid() - kChangeLogLength);
    return prune.run();
}

// An empty map counts as all known.
bool all_known(const ContactProperties& properties) {
    return std::all_of(properties.begin(), properties.end(),
                       [](const auto& entry) { return is_contact_text_property(entry.first); });
}

}  // namespace

bool is_contact_text_property(std::uint32_t property) {
    return std::find(std::begin(kTextProperties), std::end(kTextProperties), property) != std::end(kTextProperties);
}

bool is_telephone_property(std::uint32_t property) {
    return std::find(std::begin(kTelephoneProperties), std::end(kTelephoneProperties), property) !=
           std::end(kTelephoneProperties);
}

// Follows root() on every call, which open_shared compares against its open path.
std::string contacts_database_path() { return root() + "/contacts.db"; }

bool open_contacts_database(Database& db, const std::string& path) {
    std::error_code ec;
    // A failure here is ignored; db.open reports it if the directory is still missing.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    if (!db.open(path)) return false;
    const bool ok = db.exec(
        "CREATE TABLE IF NOT EXISTS contacts (oid INTEGER PRIMARY KEY AUTOINCREMENT, created INTEGER NOT NULL);"
        "CREATE TABLE IF NOT EXISTS contact_properties (oid INTEGER NOT NULL, property INTEGER NOT NULL,"
        " text TEXT NOT NULL, tail TEXT, PRIMARY KEY (oid, property)) WITHOUT ROWID;"
        "CREATE INDEX IF NOT EXISTS contact_number_tails ON contact_properties (tail) WHERE tail IS NOT NULL;"
        "CREATE TABLE IF NOT EXISTS contact_changes (sequence INTEGER PRIMARY KEY AUTOINCREMENT,"
        " oid INTEGER NOT NULL, kind INTEGER NOT NULL, from_sync INTEGER NOT NULL);"
        "CREATE TABLE IF NOT EXISTS placed_calls (id INTEGER PRIMARY KEY, time_ms INTEGER NOT NULL,"
        " number TEXT NOT NULL);"
        "CREATE TABLE IF NOT EXISTS shown_contacts (id INTEGER PRIMARY KEY, time_ms INTEGER NOT NULL,"
        " oid INTEGER NOT NULL);");
    // Closing on a schema failure leaves is_open false, so open_shared retries on the next call.
    if (!ok) db.close();
    return ok;
}

std::uint32_t contacts_add(const ContactProperties& properties, bool from_sync) {
    // 0 means failure; no stored contact gets oid 0.
    if (!all_known(properties)) return 0;
    ContactsConnection& c = connection();
    std::lock_guard guard(c.lock);
    Database* db = open_shared(c);
    if (!db) return 0;
    // Every early return below leaves before commit.
    Transaction tx(*db);
    if (!tx.ok()) return 0;
    Statement add(*db, "INSERT INTO contacts (created) VALUES (?1)");
    add.bind(1, now_ms());
    if (!add.run()) return 0;
    const std::int64_t oid = db->last_insert_rowid();
    // Ids that do not fit a signed 32-bit value are refused rather than truncated.
    if (oid <= 0 || oid > 0x7FFFFFFF) return 0;  // object ids fit a signed 32-bit value
    const auto id = static_cast<std::uint32_t>(oid);
    ContactProperties stored = properties;
    // A computed file-as is stored only when the caller gave none; an empty result is then skipped
    // below.
    if (!properties.count(cp::kFileAs)) stored[cp::kFileAs] = file_as(properties);
    for (const auto& [property, text] : stored)
        if (!text.empty() && !write_property(*db, id, property, text)) return 0;
    if (!log_change(*db, id, ContactChange::Created, from_sync)) return 0;
    return tx.commit() ? id : 0;
}

bool contacts_update(std::uint32_t oid, const ContactProperties& changes, bool from_sync) {
    if (!all_known(changes)) return false;
    ContactsConnection& c = connection();
    std::lock_guard guard(c.lock);
    Database* db = open_shared(c);
    if (!db) return false;
    Transaction tx(*db);
    if (!tx.ok()) return false;
    // The stored properties are read inside the transaction so the recomputed file-as sees exactly
    // the state being changed; a missing contact fails here.
    ContactProperties current;
    Statement* read = read_contact_statement(c);
    if (!read || !load_properties(*read, oid, current)) return false;
    for (const auto& [property, text] : changes) {
        if (!write_property(*db, oid, property, text)) return false;
        if (text.empty())
            current.erase(property);
        else
            current[property] = text;
    }
    // Unless the changes set it themselves, file-as is recomputed from the merged properties,
    // replacing any file-as stored earlier.
    if (!changes.count(cp::kFileAs) && !write_property(*db, oid, cp::kFileAs, file_as(current))) return false;
    if (!log_change(*db, oid, ContactChange::Changed, from_sync)) return false;
    return tx.commit();
}

bool contacts_remove(std::uint32_t oid, bool from_sync) {
    ContactsConnection& c = connection();
    std::lock_guard guard(c.lock);
    Database* db = open_shared(c);
    if (!db) return false;
    Transaction tx(*db);
    if (!tx.ok()) return false;
    Statement st(*db, "DELETE FROM contacts WHERE oid=?1");
    st.bind(1, static_cast<std::int64_t>(oid));
    // Zero changed rows means no such contact: false, and nothing is logged.
    if (!st.run() || db->changes() == 0) return false;
    Statement props(*db, "DELETE FROM contact_properties WHERE oid=?1");
    props.bind(1, static_cast<std::int64_t>(oid));
    if (!props.run()) return false;
    if (!log_change(*db, oid, ContactChange::Deleted, from_sync)) return false;
    return tx.commit();
}

bool contacts_count(std::int32_t& count) {
    ContactsConnection& c = connection();
    std::lock_guard guard(c.lock);
    Database* db = open_shared(c);
    if (!db) return false;
    Statement st(*db, "SELECT COUNT(*) FROM contacts");
    if (st.step() != SQLITE_ROW) return false;
    // The count is narrowed to 32 bits.
    count = static_cast<std::int32_t>(st.column_int(0));
    return true;
}

std::vector<std::uint32_t> contact_oids() {
    std::vector<std::uint32_t> oids;
    ContactsConnection& c = connection();
    std::lock_guard guard(c.lock);
    Database* db = open_shared(c);
    if (!db) return oids;
    Statement st(*db, "SELECT oid FROM contacts ORDER BY oid");
    while (st.step() == SQLITE_ROW) oids.push_back(static_cast<std::uint32_t>(st.column_int(0)));
    return oids;
}

bool read_contacts(std::vector<StoredContact>& contacts) {
    contacts.clear();
    ContactsConnection& c = connection();
    std::lock_guard guard(c.lock);
    Database* db = open_shared(c);
    if (!db) return false;
    // Rolls back and empties the list, so a caller never sees a partial result.
    auto failed = [&] {
        set_problem(c.path + ": " + db->last_error());
        db->exec("ROLLBACK");
        contacts.clear();
        return false;
    };
    // One read transaction: a concurrent edit shows entirely or not at all.
    if (!db->exec("BEGIN")) return failed();
    {
        Statement ids(*db, "SELECT oid FROM contacts ORDER BY oid");
        int rc;
        // Contacts arrive in ascending oid order, which the merge below relies on.
        while ((rc = ids.step()) == SQLITE_ROW)
            contacts.push_back({static_cast<std::uint32_t>(ids.column_int(0)), {}});
        if (rc != SQLITE_DONE) return failed();
        Statement props(*db, "SELECT oid, property, text FROM contact_properties ORDER BY oid");
        std::size_t at = 0;
        // Both queries are ordered by oid, so at only moves forward: for contacts 3 and 7, a
        // property row for oid 5 advances at to contact 7 and is dropped, and rows for 7 then
        // attach to it.
        while ((rc = props.step()) == SQLITE_ROW) {
            const auto oid = static_cast<std::uint32_t>(props.column_int(0));
            while (at < contacts.size() && contacts[at].oid < oid) ++at;
            if (at < contacts.size() && contacts[at].oid == oid)
                contacts[at].properties[static_cast<std::uint32_t>(props.column_int(1))] = props.column_utf16(2);
        }
        if (rc != SQLITE_DONE) return failed();
    }
    // The reads are complete; the COMMIT result is not checked.
    db->exec("COMMIT");
    return true;
}

std::vector<StoredContact> contacts_all() {
    std::vector<StoredContact> contacts;
    // Failure yields an empty list, the same as having no contacts.
    read_contacts(contacts);
    return contacts;
}

bool contacts_get(std::uint32_t oid, StoredContact& out) {
    ContactsConnection& c = connection();
    std::lock_guard guard(c.lock);
    Database* db = open_shared(c);
    if (!db) return false;
    ContactProperties properties;
    Statement* read = read_contact_statement(c);
    if (!read || !load_properties(*read, oid, properties)) return false;
    out.oid = oid;
    out.properties = std::move(properties);
    return true;
}

bool phone_numbers_match(std::u16string_view a, std::u16string_view b) { return match_length(a, b) > 0; }

bool contacts_find_by_number(const std::u16string& number, std::uint32_t& oid, std::uint32_t& property) {
    // A number without digits has no tail and finds nothing.
    const std::u16string tail = number_tail(number);
    if (tail.empty()) return false;
    ContactsConnection& c = connection();
    std::lock_guard guard(c.lock);
    Database* db = open_shared(c);
    if (!db) return false;
    // Numbers that agree in their last seven digits (or all, when shorter) are the
    // only candidates; the full rule decides among them.
    Statement st(*db, "SELECT oid, property, text FROM contact_properties WHERE tail=?1 ORDER BY oid");
    st.bind_utf16(1, tail);
    std::size_t best = 0;
    while (st.step() == SQLITE_ROW) {
        const auto candidate = static_cast<std::uint32_t>(st.column_int(1));
        // Rows that carry a tail but not a telephone property are skipped.
        if (!is_telephone_property(candidate)) continue;
        const std::size_t length = match_length(number, st.column_utf16(2));
        // Strictly greater keeps the first of equal matches, which is the lowest oid because of
        // the ORDER BY.
        if (length > best) {
            best = length;
            // oid and property are written only on an improvement, so they stay untouched when the
            // result is false.
            oid = static_cast<std::uint32_t>(st.column_int(0));
            property = candidate;
        }
    }
    return best > 0;
}

bool record_placed_call(const std::u16string& number) {
    ContactsConnection& c = connection();
    std::lock_guard guard(c.lock);
    Database* db = open_shared(c);
    if (!db) return false;
    Statement st(*db, "INSERT INTO placed_calls (time_ms, number) VALUES (?1, ?2)");
    st.bind(1, now_ms()).bind_utf16(2, number);
    return st.run();
}

std::vector<PlacedCall> placed_calls() {
    std::vector<PlacedCall> calls;
    ContactsConnection& c = connection();
    std::lock_guard guard(c.lock);
    Database* db = open_shared(c);
    if (!db) return calls;
    Statement st(*db, "SELECT time_ms, number FROM placed_calls ORDER BY id");
    while (st.step() == SQLITE_ROW) calls.push_back({st.column_int(0), st.column_utf16(1)});
    return calls;
}

bool record_shown_contact(std::uint32_t oid) {
    ContactsConnection& c = connection();
    std::lock_guard guard(c.lock);
    Database* db = open_shared(c);
    if (!db) return false;
    Statement st(*db, "INSERT INTO shown_contacts (time_ms, oid) VALUES (?1, ?2)");
    st.bind(1, now_ms()).bind(2, static_cast<std::int64_t>(oid));
    return st.run();
}

std::vector<ShownContact> shown_contacts() {
    std::vector<ShownContact> shown;
    ContactsConnection& c = connection();
    std::lock_guard guard(c.lock);
    Database* db = open_shared(c);
    if (!db) return shown;
    Statement st(*db, "SELECT time_ms, oid FROM shown_contacts ORDER BY id");
    while (st.step() == SQLITE_ROW) shown.push_back({st.column_int(0), static_cast<std::uint32_t>(st.column_int(1))});
    return shown;
}

// Takes the caller's own connection rather than the shared one; 0 for an empty log.
std::int64_t last_contact_change(Database& db) {
    Statement st(db, "SELECT COALESCE(MAX(sequence), 0) FROM contact_changes");
    return st.step() == SQLITE_ROW ? st.column_int(0) : 0;
}

std::vector<ContactChangeRecord> contact_changes_after(Database& db, std::int64_t sequence) {
    std::vector<ContactChangeRecord> changes;
    // Only sequences strictly after the one given, so passing the last sequence seen returns just
    // the newer rows; rows already pruned are absent.
    Statement st(db, "SELECT sequence, oid, kind, from_sync FROM contact_changes WHERE sequence > ?1 ORDER BY sequence");
    st.bind(1, sequence);
    while (st.step() == SQLITE_ROW) {
        ContactChangeRecord record;
        record.sequence = st.column_int(0);
        record.oid = static_cast<std::uint32_t>(st.column_int(1));
        const std::int64_t kind = st.column_int(2);
        // Stored kinds outside 0 to 2 are skipped rather than cast.
        if (kind < 0 || kind > 2) continue;
        record.kind = static_cast<ContactChange>(kind);
        record.from_sync = st.column_int(3) != 0;
        changes.push_back(record);
    }
    return changes;
}

}  // namespace device
