/*
 * Builds and opens the ERP store. It writes the SQL for every catalogue table and for the audit
 * table, and the triggers that log each insert, update and delete there as JSON objects of the key
 * fields and of the whole row. CreateStore runs the table statements, then the caller's fill, then
 * the triggers, in one transaction, so rows loaded by fill leave no trail. StoreSession::Open
 * reconnects with the streaming options of the store's driver, and remembers each connection
 * string's dialect for the whole process so later sessions connect only once.
 */
#include "erp/store/store.h"

#include <map>
#include <mutex>
#include <optional>

#include "common/connection_string.h"
#include "common/error.h"
#include "common/text.h"
#include "localdb/bulk_inserter.h"

namespace qor::erp {
namespace {

// Hhmm fields are stored as plain integers, and both date kinds as timestamp.
std::string ColumnType(const FieldDef& f, localdb::Dialect dialect) {
  switch (f.type) {
    case FieldType::kText:
      // Text compares byte by byte in list ranges; PostgreSQL's "C" collation does that
      // whatever the database's locale, and lets the key's index serve those ranges.
      return "varchar(" + std::to_string(f.length) + ")" +
             (dialect == localdb::Dialect::kPostgres ? " COLLATE \"C\"" : "");
    case FieldType::kSmallInt:
      return "smallint";
    case FieldType::kInteger:
    case FieldType::kHhmm:
      return "integer";
    case FieldType::kDouble:
      return "double precision";
    case FieldType::kDateTime:
    case FieldType::kDate:
      return "timestamp";
  }
  // Reached only for a FieldType value that none of the cases above names.
  return "varchar(255)";
}

// Gives json_object('code', row.<quoted code>, ...) over all fields, or over the key fields only
// when keys_only is set; row is NEW or OLD inside a trigger.
std::string SqliteJsonObject(const TableDef& t, const char* row, bool keys_only) {
  std::string out = "json_object(";
  bool first = true;
  for (std::size_t i = 0; i < t.fields.size(); ++i) {
    if (keys_only && !t.IsKey(i)) continue;
    if (!first) out += ", ";
    first = false;
    out += SqlQuote(t.fields[i].code) + ", " + row + "." + localdb::QuoteName(t.fields[i].code);
  }
  return out + ")";
}

// One trail row: tm is the current Unix time in whole seconds, keyv the key fields' object and rec
// the whole row's object.
std::string SqliteTrailInsert(const TableDef& t, const char* act, const char* row) {
  return std::string("INSERT INTO ") + kAuditTable + " (tbl, tm, act, keyv, rec) VALUES (" +
         SqlQuote(t.table) + ", CAST(strftime('%s', 'now') AS INTEGER), " + SqlQuote(act) + ", " +
         SqliteJsonObject(t, row, true) + ", " + SqliteJsonObject(t, row, false) + ");";
}

constexpr const char* kPostgresCaptureFunction = R"sql(
CREATE OR REPLACE FUNCTION erp_audit_capture() RETURNS trigger LANGUAGE plpgsql AS $body$
DECLARE
  instant bigint := floor(extract(epoch FROM clock_timestamp()))::bigint;
  new_row jsonb;
  old_row jsonb;
  new_keys jsonb := '{}'::jsonb;
  old_keys jsonb := '{}'::jsonb;
  i integer;
BEGIN
  IF TG_OP <> 'DELETE' THEN new_row := to_jsonb(NEW); END IF;
  IF TG_OP <> 'INSERT' THEN old_row := to_jsonb(OLD); END IF;
  FOR i IN 0 .. TG_NARGS - 1 LOOP
    IF new_row IS NOT NULL THEN
      new_keys := new_keys || jsonb_build_object(TG_ARGV[i], new_row -> TG_ARGV[i]);
    END IF;
    IF old_row IS NOT NULL THEN
      old_keys := old_keys || jsonb_build_object(TG_ARGV[i], old_row -> TG_ARGV[i]);
    END IF;
  END LOOP;
  IF TG_OP = 'UPDATE' AND new_keys = old_keys THEN
    INSERT INTO erp_audit (tbl, tm, act, keyv, rec)
      VALUES (TG_TABLE_NAME, instant, 'U', new_keys::text, new_row::text);
    RETURN NULL;
  END IF;
  IF old_row IS NOT NULL THEN
    INSERT INTO erp_audit (tbl, tm, act, keyv, rec)
      VALUES (TG_TABLE_NAME, instant, 'D', old_keys::text, old_row::text);
  END IF;
  IF new_row IS NOT NULL THEN
    INSERT INTO erp_audit (tbl, tm, act, keyv, rec)
      VALUES (TG_TABLE_NAME, instant, 'I', new_keys::text, new_row::text);
  END IF;
  RETURN NULL;
END
$body$)sql";

// The driver's error, naming the store by its redacted connection string.
[[noreturn]] void ThrowCannotConnect(const std::string& connection_string, const Error& e) {
  // The number, SQLSTATE and native code stay the driver's, so callers can still tell the failure
  // apart; the string is parsed as given, without the environment's password.
  throw Error(e.number(), "ERP store",
              "Cannot connect to the ERP store " +
                  ConnectionString::Parse(connection_string).Redacted() + ": " + e.description(),
              e.sqlstate(), e.native());
}

// The dialects of the stores connected to so far, by connection string (as given, without the
// password from the environment), for the whole process: a later session connects once,
// straight away with its driver's streaming options.
std::mutex known_dialects_mutex;
// Entries are only added or overwritten, never removed, and a stale one is corrected in
// StoreSession::Open.
std::map<std::string, localdb::Dialect> known_dialects;

std::optional<localdb::Dialect> KnownDialect(const std::string& connection_string) {
  std::lock_guard<std::mutex> lock(known_dialects_mutex);
  auto it = known_dialects.find(connection_string);
  if (it == known_dialects.end()) return std::nullopt;
  return it->second;
}

void RememberDialect(const std::string& connection_string, localdb::Dialect dialect) {
  std::lock_guard<std::mutex> lock(known_dialects_mutex);
  known_dialects[connection_string] = dialect;
}

}  // namespace

std::string WithEnvironmentPassword(const std::string& connection_string) {
  return WithPasswordFromEnvironment(connection_string, kErpPasswordVariable);
}

// Options are added only where the string lacks them, so a user's own StepAPI, UseDeclareFetch or
// Fetch setting wins; any other dialect gets no options.
std::string WithStreaming(const std::string& connection_string, localdb::Dialect dialect) {
  ConnectionString cs = ConnectionString::Parse(connection_string);
  auto set_default = [&](const char* key, const char* value) {
    if (!cs.Has(key)) cs.Set(key, value);
  };
  if (dialect == localdb::Dialect::kSqlite) {
    set_default("StepAPI", "1");
  } else if (dialect == localdb::Dialect::kPostgres) {
    set_default("UseDeclareFetch", "1");
    set_default("Fetch", "1000");
  }
  return cs.ToString();
}

std::unique_ptr<localdb::Connection> ConnectStore(const std::string& connection_string) {
  auto connection = std::make_unique<localdb::Connection>();
  try {
    connection->Open(WithEnvironmentPassword(connection_string));
  } catch (const Error& e) {
    ThrowCannotConnect(connection_string, e);
  }
  return connection;
}

std::shared_ptr<StoreSession> StoreSession::Open(const std::string& connection_string) {
  auto session = std::make_shared<StoreSession>();
  localdb::Connection& connection = session->connection_;
  std::string full = WithEnvironmentPassword(connection_string);
  try {
    // Fast path: open straight away with the remembered driver's options.
    if (std::optional<localdb::Dialect> known = KnownDialect(connection_string)) {
      connection.Open(WithStreaming(full, *known), localdb::OpenMode::kExisting);
      // The dialect is known only once connected, so it must be checked after opening.
      if (connection.dialect() == *known) return session;
      connection.Close();  // the data source names another driver now
    }
    // The driver is known only once connected; reconnect with its streaming options so that
    // enumerations and readers keep memory flat.
    // A store is made by the simulator (ConnectStore); a session never creates an empty one.
    connection.Open(full, localdb::OpenMode::kExisting);
    // Remembered under the string as given, the same key KnownDialect looks up.
    RememberDialect(connection_string, connection.dialect());
    std::string streaming = WithStreaming(full, connection.dialect());
    // A reconnect happens only when the rebuilt string differs from the one just opened.
    if (streaming != full) {
      connection.Close();
      connection.Open(streaming, localdb::OpenMode::kExisting);
    }
  } catch (const Error& e) {
    ThrowCannotConnect(connection_string, e);
  }
  return session;
}

std::string ColumnList(const TableDef& table) {
  std::string out;
  for (const FieldDef& f : table.fields) {
    if (!out.empty()) out += ", ";
    out += localdb::QuoteName(f.code);
  }
  return out;
}

std::string KeyList(const TableDef& table) {
  std::string out;
  for (const std::string& k : table.keys) {
    if (!out.empty()) out += ", ";
    out += localdb::QuoteName(k);
  }
  return out;
}

// The audit table is dropped first and created last, after each catalogue table is dropped and
// created; key fields are NOT NULL and make up the composite primary key.
std::vector<std::string> StoreTableStatements(localdb::Dialect dialect) {
  std::vector<std::string> out;
  bool pg = dialect == localdb::Dialect::kPostgres;
  out.push_back(std::string("DROP TABLE IF EXISTS ") + kAuditTable);
  for (const TableDef& t : ErpCatalogue()) {
    out.push_back("DROP TABLE IF EXISTS " + t.table);
    std::string sql = "CREATE TABLE " + t.table + " (";
    for (std::size_t i = 0; i < t.fields.size(); ++i) {
      const FieldDef& f = t.fields[i];
      sql += localdb::QuoteName(f.code) + " " + ColumnType(f, dialect) +
             (t.IsKey(i) ? " NOT NULL" : "") + ", ";
    }
    out.push_back(sql + "PRIMARY KEY (" + KeyList(t) + "))");
  }
  out.push_back(std::string("CREATE TABLE ") + kAuditTable + " (" +
                (pg ? "seq bigserial PRIMARY KEY" : "seq INTEGER PRIMARY KEY AUTOINCREMENT") +
                ", tbl varchar(20) NOT NULL, tm bigint NOT NULL, act char(1) NOT NULL, "
                "keyv text NOT NULL, rec text NOT NULL)");
  // Serves reading one table's trail in time order.
  out.push_back(std::string("CREATE INDEX erp_audit_tbl_tm ON ") + kAuditTable + " (tbl, tm)");
  return out;
}

std::vector<std::string> AuditTriggerStatements(localdb::Dialect dialect) {
  std::vector<std::string> out;
  if (dialect == localdb::Dialect::kPostgres) {
    out.push_back(kPostgresCaptureFunction);
    for (const TableDef& t : ErpCatalogue()) {
      std::string args;
      // The key codes become the trigger's arguments, which the capture function reads as TG_ARGV.
      for (const std::string& k : t.keys) args += (args.empty() ? "" : ", ") + SqlQuote(k);
      out.push_back("CREATE TRIGGER " + t.table + "_audit AFTER INSERT OR UPDATE OR DELETE ON " +
                    t.table + " FOR EACH ROW EXECUTE FUNCTION erp_audit_capture(" + args + ")");
    }
    return out;
  }
  for (const TableDef& t : ErpCatalogue()) {
    std::string same_keys;
    for (const std::string& k : t.keys) {
      // IS rather than = so that the comparison always gives true or false, never NULL.
      same_keys += (same_keys.empty() ? "" : " AND ") + std::string("OLD.") +
                   localdb::QuoteName(k) + " IS NEW." + localdb::QuoteName(k);
    }
    out.push_back("CREATE TRIGGER " + t.table + "_audit_i AFTER INSERT ON " + t.table + " BEGIN " +
                  SqliteTrailInsert(t, "I", "NEW") + " END");
    // This WHEN and the one below are complements, so exactly one of the two update triggers fires
    // for each updated row.
    out.push_back("CREATE TRIGGER " + t.table + "_audit_u AFTER UPDATE ON " + t.table + " WHEN " +
                  same_keys + " BEGIN " + SqliteTrailInsert(t, "U", "NEW") + " END");
    // A change of key is logged as the old row's deletion followed by the new row's insertion, as
    // the PostgreSQL function does.
    out.push_back("CREATE TRIGGER " + t.table + "_audit_k AFTER UPDATE ON " + t.table +
                  " WHEN NOT (" + same_keys + ") BEGIN " + SqliteTrailInsert(t, "D", "OLD") + " " +
                  SqliteTrailInsert(t, "I", "NEW") + " END");
    out.push_back("CREATE TRIGGER " + t.table + "_audit_d AFTER DELETE ON " + t.table + " BEGIN " +
                  SqliteTrailInsert(t, "D", "OLD") + " END");
  }
  return out;
}

void CreateStore(localdb::Connection& connection,
                 const std::function<void(localdb::Connection&)>& fill) {
  // All tables, data and triggers are committed together only at Commit.
  localdb::Transaction transaction(connection);
  for (const std::string& sql : StoreTableStatements(connection.dialect())) {
    connection.Execute(sql);
  }
  // fill may be empty, which leaves the tables empty but still gives them their triggers.
  if (fill) fill(connection);
  for (const std::string& sql : AuditTriggerStatements(connection.dialect())) {
    connection.Execute(sql);
  }
  transaction.Commit();
}

// The inserter's columns follow catalogue order, the same order ColumnList gives.
std::unique_ptr<localdb::BulkInserter> MakeStoreInserter(localdb::Connection& connection,
                                                         const TableDef& table) {
  std::vector<std::string> fields;
  for (const FieldDef& f : table.fields) fields.push_back(f.code);
  return localdb::MakeBulkInserter(connection, table.table, fields);
}

}  // namespace qor::erp
