#include "http/CookieStore.h"

#include <sqlite3.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>

#include "CookieDatabase.h"
#include "CookieText.h"
#include "Platform.h"
#include "text/UrlCodec.h"

namespace {

// Long enough to ride out another process's write transaction, which is short.
constexpr int kBusyTimeoutMs = 10000;
constexpr std::string_view kAppId = "trademark-search";
constexpr std::string_view kStoreFileName = "cookies.sqlite";

// The row id keeps the order in which cookies were first stored; an upsert keeps
// it. touched orders the cookies of a host by when they were last set, for
// removing the ones set longest ago.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS cookies("
    "id INTEGER PRIMARY KEY, host TEXT NOT NULL, name TEXT NOT NULL, value TEXT NOT NULL, "
    "touched INTEGER NOT NULL DEFAULT 0, UNIQUE(host, name))";
// Stores from before cookies were counted per host lack the column.
constexpr const char* kTouchedProbeSql = "SELECT touched FROM cookies LIMIT 0";
constexpr const char* kAddTouchedSql = "ALTER TABLE cookies ADD COLUMN touched INTEGER NOT NULL DEFAULT 0";
constexpr const char* kSelectSql = "SELECT name, value FROM cookies WHERE host = ?1 ORDER BY id";
constexpr const char* kLatestTouchSql = "SELECT COALESCE(MAX(touched), 0) FROM cookies";
constexpr const char* kUpsertSql =
    "INSERT INTO cookies(host, name, value, touched) VALUES(?1, ?2, ?3, ?4) "
    "ON CONFLICT(host, name) DO UPDATE SET value = excluded.value, touched = excluded.touched";
constexpr const char* kDeleteSql = "DELETE FROM cookies WHERE host = ?1 AND name = ?2";
constexpr const char* kEvictSql =
    "DELETE FROM cookies WHERE host = ?1 AND id NOT IN "
    "(SELECT id FROM cookies WHERE host = ?1 ORDER BY touched DESC, id DESC LIMIT ?2)";

struct DatabaseCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Database = std::unique_ptr<sqlite3, DatabaseCloser>;
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// Resets a prepared statement when its use ends, so that no statement keeps a read
// transaction open between calls.
class StatementUse {
  public:
    explicit StatementUse(const Statement& statement) : statement_(statement.get()) {}
    ~StatementUse() {
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
    }
    StatementUse(const StatementUse&) = delete;
    StatementUse& operator=(const StatementUse&) = delete;

    bool bind(int index, std::string_view text) {
        return sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) ==
               SQLITE_OK;
    }
    bool bind(int index, std::int64_t number) { return sqlite3_bind_int64(statement_, index, number) == SQLITE_OK; }
    int step() { return sqlite3_step(statement_); }
    Text column(int index) const {
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement_, index));
        return bytes ? Text(bytes, static_cast<std::size_t>(sqlite3_column_bytes(statement_, index))) : Text();
    }
    std::int64_t number(int index) const { return sqlite3_column_int64(statement_, index); }

  private:
    sqlite3_stmt* statement_;
};

bool execute(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

Statement prepare(sqlite3* db, const char* sql) {
    sqlite3_stmt* raw = nullptr;
    sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &raw, nullptr);
    return Statement(raw);
}

// One open store with its prepared statements, owned by one thread. A store
// opened for reading only has no writing statements.
struct Connection {
    std::filesystem::path path;
    Database db;
    Statement select, latestTouch, upsert, remove, evict, begin, commit, rollback;

    bool writable() const { return latestTouch && upsert && remove && evict && begin && commit && rollback; }
};

bool hasTouchedColumn(sqlite3* db) { return prepare(db, kTouchedProbeSql) != nullptr; }

bool isBusy(int result) {
    const int primary = result & 0xFF;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

// UTF-8 bytes, as SQLite takes file names (a Windows path's own text is UTF-16).
std::string utf8Bytes(const std::u8string& text) { return std::string(text.begin(), text.end()); }

// The store opened for reading and writing; nullopt when the file or its folder
// cannot be written (or the file cannot be made), and then busy tells whether
// that was only because another connection held the store at that moment (two
// threads setting up a new store at once).
std::optional<Connection> openWritable(const std::filesystem::path& path, bool& busy) {
    busy = false;
    std::error_code error;
    const bool existed = std::filesystem::exists(path, error);
    sqlite3* raw = nullptr;
    const int opened = sqlite3_open_v2(utf8Bytes(path.u8string()).c_str(), &raw,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    Connection connection{path, Database(raw), {}, {}, {}, {}, {}, {}, {}, {}};
    // A file the user made read-only opens for reading only.
    if (opened != SQLITE_OK || sqlite3_db_readonly(raw, "main") != 0) return std::nullopt;
    // Cookies are credentials: a store made here is the owner's alone. A file
    // that was there keeps the permissions its owner gave it.
    if (!existed) {
        std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                     error);
    }
    sqlite3* db = connection.db.get();
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    // WAL lets readers go on while another thread or process writes; NORMAL
    // syncing is durable across a crash of the program under WAL.
    if (!execute(db, "PRAGMA journal_mode=WAL") || !execute(db, "PRAGMA synchronous=NORMAL") || !execute(db, kSchema) ||
        (!hasTouchedColumn(db) && !execute(db, kAddTouchedSql))) {
        busy = isBusy(sqlite3_extended_errcode(db));
        return std::nullopt;
    }
    connection.select = prepare(db, kSelectSql);
    connection.latestTouch = prepare(db, kLatestTouchSql);
    connection.upsert = prepare(db, kUpsertSql);
    connection.remove = prepare(db, kDeleteSql);
    connection.evict = prepare(db, kEvictSql);
    // IMMEDIATE takes the write lock up front, so the busy time-out applies
    // instead of a deadlock between two readers upgrading at once.
    connection.begin = prepare(db, "BEGIN IMMEDIATE");
    connection.commit = prepare(db, "COMMIT");
    connection.rollback = prepare(db, "ROLLBACK");
    if (!connection.select || !connection.writable()) return std::nullopt;
    return connection;
}

// The path as a URI file name: its UTF-8 bytes with "/" between the folders,
// every byte but the unreserved ones and "/" as %XX. A path that starts with a
// drive ("C:/...", Windows only) gets the "/" a URI path starts with.
std::string fileUri(const std::filesystem::path& path) {
    const std::string bytes = (path.has_root_name() ? "/" : "") + utf8Bytes(path.generic_u8string());
    return "file:" + percentEncode(bytes, {.passes = [](unsigned char byte) {
                                       return isUnreservedUrlByte(byte) || byte == '/';
                                   }});
}

// The store opened for reading only. Reading a WAL store needs its shared-memory
// file, which a folder the user cannot write may not give; then the file is read
// as it stands (immutable), which is all a store nobody can write needs.
std::optional<Connection> openReadOnly(const std::filesystem::path& path) {
    for (const char* options : {"?mode=ro", "?mode=ro&immutable=1"}) {
        sqlite3* raw = nullptr;
        const int opened = sqlite3_open_v2((fileUri(path) + options).c_str(), &raw,
                                           SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
        Connection connection{path, Database(raw), {}, {}, {}, {}, {}, {}, {}, {}};
        if (opened != SQLITE_OK) continue;
        sqlite3_busy_timeout(raw, kBusyTimeoutMs);
        connection.select = prepare(raw, kSelectSql);
        if (!connection.select) continue;
        StatementUse probe(connection.select);
        const int probed = probe.bind(1, "") ? probe.step() : SQLITE_ERROR;
        if (probed == SQLITE_DONE || probed == SQLITE_ROW) return connection;
    }
    return std::nullopt;
}

std::optional<Connection> openConnection(const std::filesystem::path& path) {
    std::error_code error;
    // A folder made here is the owner's alone; one that was there is left as it is.
    const auto folder = path.parent_path();
    if (std::filesystem::create_directories(folder, error)) {
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all, error);
    }
    bool busy = false;
    if (auto connection = openWritable(path, busy)) return connection;
    // A busy store is tried again on the next call; only one that cannot be
    // written is opened for reading.
    if (busy) return std::nullopt;
    return openReadOnly(path);
}

// The calling thread's connection to the current environment's store, opened on
// first use and again when the store's path changes; null when it cannot be opened.
Connection* threadConnection() {
    thread_local std::optional<Connection> connection;
    const auto path = cookieStorePath();
    if (path.empty()) return nullptr;
    if (!connection || connection->path != path) {
        connection.reset();
        connection = openConnection(path);
    }
    return connection ? &*connection : nullptr;
}

bool runStep(const Statement& statement) {
    StatementUse use(statement);
    return use.step() == SQLITE_DONE;
}

}  // namespace

std::filesystem::path cookieStorePath() {
    const std::filesystem::path dataFolder = userDataFolder();
    if (dataFolder.empty()) return {};
    return dataFolder / kAppId / kStoreFileName;
}

Text storeHostKey(const Text& host) {
    Text key = trimText(host);
    key.erase(0, key.find_first_not_of('.'));
    return lowerText(key);
}

std::optional<std::vector<StoredCookie>> loadCookies(const Text& hostKey) {
    Connection* connection = threadConnection();
    if (!connection) return std::nullopt;
    StatementUse select(connection->select);
    if (!select.bind(1, hostKey)) return std::nullopt;
    std::vector<StoredCookie> cookies;
    for (;;) {
        const int result = select.step();
        if (result == SQLITE_DONE) return cookies;
        if (result != SQLITE_ROW) return std::nullopt;
        // A store written before cookies were checked may hold ones that no
        // server would take back.
        StoredCookie cookie{select.column(0), select.column(1)};
        if (acceptableCookie(cookie.name, cookie.value)) cookies.push_back(std::move(cookie));
    }
}

std::optional<std::int64_t> latestTouch(const Connection& connection) {
    StatementUse latest(connection.latestTouch);
    if (latest.step() != SQLITE_ROW) return std::nullopt;
    return latest.number(0);
}

bool saveCookies(const Text& hostKey, const std::vector<StoredCookie>& toSet, const std::vector<Text>& toRemove) {
    Connection* connection = threadConnection();
    if (!connection || !connection->writable()) return false;
    if (!runStep(connection->begin)) return false;
    std::optional<std::int64_t> touch = latestTouch(*connection);
    bool written = touch.has_value();
    for (const StoredCookie& cookie : toSet) {
        if (!written) break;
        const Text name = trimText(cookie.name);
        if (name.empty() || !acceptableCookie(name, cookie.value)) continue;
        StatementUse upsert(connection->upsert);
        written = upsert.bind(1, hostKey) && upsert.bind(2, name) && upsert.bind(3, cookie.value) &&
                  upsert.bind(4, ++*touch) && upsert.step() == SQLITE_DONE;
    }
    for (const Text& name : toRemove) {
        if (!written) break;
        StatementUse remove(connection->remove);
        written = remove.bind(1, hostKey) && remove.bind(2, trimText(name)) && remove.step() == SQLITE_DONE;
    }
    if (written && !toSet.empty()) {
        StatementUse evict(connection->evict);
        written =
            evict.bind(1, hostKey) && evict.bind(2, std::int64_t{kMaxCookiesPerHost}) && evict.step() == SQLITE_DONE;
    }
    if (written && runStep(connection->commit)) return true;
    runStep(connection->rollback);
    return false;
}

std::vector<StoredCookie> storedCookies(const Text& host) {
    const Text key = storeHostKey(host);
    if (key.empty()) return {};
    return loadCookies(key).value_or(std::vector<StoredCookie>{});
}

bool storeCookie(const Text& host, const Text& name, const Text& value) {
    const Text key = storeHostKey(host);
    if (key.empty() || trimText(name).empty() || !acceptableCookie(trimText(name), value)) return false;
    return saveCookies(key, {{name, value}}, {});
}

bool removeStoredCookie(const Text& host, const Text& name) {
    const Text key = storeHostKey(host);
    if (key.empty()) return false;
    return saveCookies(key, {}, {name});
}

struct CookieStoreWriter::Queue {
    struct Write {
        Text host;
        Text name;
        std::optional<Text> value;  // none: remove the cookie
    };

    std::mutex mutex;
    std::condition_variable_any changed;
    std::deque<Write> writes;
    std::uint64_t handedOver = 0;
    std::uint64_t done = 0;

    void add(Write write) {
        {
            const std::lock_guard lock(mutex);
            writes.push_back(std::move(write));
            ++handedOver;
        }
        changed.notify_all();
    }

    // The writer thread: each write in turn, until stopped with none left.
    void run(std::stop_token stop) {
        std::unique_lock lock(mutex);
        while (changed.wait(lock, stop, [this] { return !writes.empty(); }) || !writes.empty()) {
            const Write write = std::move(writes.front());
            writes.pop_front();
            lock.unlock();
            if (write.value) {
                storeCookie(write.host, write.name, *write.value);
            } else {
                removeStoredCookie(write.host, write.name);
            }
            lock.lock();
            ++done;
            changed.notify_all();
        }
    }
};

CookieStoreWriter::CookieStoreWriter()
    : queue_(std::make_unique<Queue>()), thread_([queue = queue_.get()](std::stop_token stop) { queue->run(stop); }) {}

CookieStoreWriter::~CookieStoreWriter() = default;

void CookieStoreWriter::store(const Text& host, const Text& name, const Text& value) {
    queue_->add({host, name, value});
}

void CookieStoreWriter::remove(const Text& host, const Text& name) { queue_->add({host, name, std::nullopt}); }

void CookieStoreWriter::waitUntilWritten() {
    std::unique_lock lock(queue_->mutex);
    const std::uint64_t target = queue_->handedOver;
    queue_->changed.wait(lock, [&] { return queue_->done >= target; });
}
