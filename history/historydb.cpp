#include "historydb.h"

#include "linkstore.h"
#include "sqlitefile.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QUrlQuery>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace {

const QStringList kRowTables{u"nodes"_s, u"urls"_s, u"answers"_s, u"dead_urls"_s, u"dead_views"_s};

// A run's holder as its row names it, with the row's other columns from `first` on.
LeaseHolder holderAt(const QSqlQuery& q, int first)
{
    return {q.value(first).toString(), q.value(first + 1).toString(), q.value(first + 2).toLongLong(),
            q.value(first + 3).toLongLong()};
}

const QString kHolderColumns = u"owner, owner_host, owner_pid, heartbeat"_s;

} // namespace

HistoryDb::HistoryDb(const QString& path) : connection_(u"kelvara-history-"_s + QUuid::createUuid().toString())
{
    if (isPostgresAddress(path)) {
        openPostgres(QUrl(path));
        return;
    }
    path_ = path.isEmpty() ? SqliteFile::DefaultPath(&error_) : path;
    if (!error_.isEmpty()) {
        return;
    }
    if (!QSqlDatabase::isDriverAvailable(u"QSQLITE"_s)) {
        error_ = u"the SQLite driver of Qt (libqt6sql6-sqlite) is not installed"_s;
        return;
    }
    error_ = SqliteFile::Refusal(path_);
    if (error_.isEmpty()) {
        error_ = SqliteFile::Secure(path_, path.isEmpty());
    }
    if (!error_.isEmpty()) {
        return;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, connection_);
    db.setDatabaseName(path_);
    db.setConnectOptions(SqliteFile::ConnectOptions());
    if (!db.open()) {
        error_ = explain(db.lastError());
        return;
    }
    QString why;
    if (!SqliteFile::Configure(db, &why)) {
        error_ = why;
        return;
    }
    if (createSchema()) {
        storeLate();
    }
    SqliteFile::WaitForLocks(db, SqliteFile::kBriefLockWaitMs);
}

bool HistoryDb::isPostgresAddress(const QString& location)
{
    return location.startsWith(u"postgresql://"_s) || location.startsWith(u"postgres://"_s);
}

// postgresql://user:password@host:port/database?sslmode=require: the parameters go to libpq as they are.
void HistoryDb::openPostgres(const QUrl& address)
{
    if (!QSqlDatabase::isDriverAvailable(u"QPSQL"_s)) {
        error_ = u"the PostgreSQL driver of Qt (libqt6sql6-psql) is not installed"_s;
        return;
    }
    postgres_ = true;
    path_ = address.toString(QUrl::RemovePassword);
    QSqlDatabase db = QSqlDatabase::addDatabase(u"QPSQL"_s, connection_);
    db.setHostName(address.host());
    db.setPort(address.port(5432));
    db.setUserName(address.userName());
    db.setPassword(address.password());
    db.setDatabaseName(address.path().mid(1));
    QStringList options{u"connect_timeout=10"_s};
    for (const auto& [key, value] : QUrlQuery(address).queryItems(QUrl::FullyDecoded)) {
        options << key + u'=' + value;
    }
    db.setConnectOptions(options.join(u';'));
    if (!db.open()) {
        error_ = db.lastError().text();
        return;
    }
    // "Already exists" notices of the layout statements would go to standard error on every start.
    exec(u"SET client_min_messages = warning"_s);
    // Machines that start at the same moment would otherwise race to create the same tables.
    bool ok = db.transaction() && exec(u"SELECT pg_advisory_xact_lock(7461727)"_s) &&
              exec(u"CREATE TABLE IF NOT EXISTS kelvara_layout(version INTEGER NOT NULL)"_s);
    QSqlQuery q(db);
    ok = ok && q.exec(u"SELECT version FROM kelvara_layout"_s);
    const int layout = ok && q.next() ? q.value(0).toInt() : 0;
    if (ok && layout != 0 && layout != SqliteFile::kLayout) {
        fail(u"the history was written by another version of Kelvara (layout "_s + QString::number(layout) + u')');
    }
    ok = ok && isOpen() && createTables() &&
         (layout != 0 ||
          exec(u"INSERT INTO kelvara_layout(version) VALUES("_s + QString::number(SqliteFile::kLayout) + u')'));
    if (!(ok && db.commit())) {
        fail(db.lastError().text());
        db.rollback();
    }
}

// A statement of the SQLite layout as PostgreSQL takes it: run numbers of 64 bits that it makes itself,
// bytes as BYTEA, and a row number for the dead URLs, which SQLite keeps by itself.
QString HistoryDb::dialect(QString statement) const
{
    if (!postgres_) {
        return statement;
    }
    return statement.replace(u"id INTEGER PRIMARY KEY"_s, u"id BIGSERIAL PRIMARY KEY"_s)
        .replace(u"dead_urls(run INTEGER"_s, u"dead_urls(rowid BIGSERIAL, run INTEGER"_s)
        .replace(u"run INTEGER NOT NULL"_s, u"run BIGINT NOT NULL"_s)
        .replace(u"qtime INTEGER"_s, u"qtime BIGINT"_s)
        .replace(u"owner_pid INTEGER"_s, u"owner_pid BIGINT"_s)
        .replace(u"heartbeat INTEGER"_s, u"heartbeat BIGINT"_s)
        .replace(u" BLOB"_s, u" BYTEA"_s);
}

HistoryDb::~HistoryDb()
{
    {
        QSqlDatabase db = QSqlDatabase::database(connection_, false);
        if (db.isOpen()) {
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(connection_);
}

void HistoryDb::fail(const QString& why)
{
    if (error_.isEmpty()) {
        error_ = why.isEmpty() ? u"unknown database error"_s : why;
    }
}

QSqlDatabase HistoryDb::database() const
{
    return QSqlDatabase::database(connection_, false);
}

QSqlDatabase HistoryDb::openCopy(const QString& name) const
{
    QSqlDatabase db = QSqlDatabase::cloneDatabase(connection_, name);
    if (db.open()) {
        QSqlQuery(db).exec(postgres_ ? u"SET client_min_messages = warning"_s : u"PRAGMA synchronous=NORMAL"_s);
    }
    return db;
}

QString HistoryDb::explain(const QSqlError& error) const
{
    if (postgres_) {
        return error.text();
    }
    return SqliteFile::Explain(error, path_);
}

bool HistoryDb::isBusy(const QSqlError& error)
{
    return SqliteFile::IsBusy(error);
}

QString HistoryDb::resumableCondition()
{
    return u"state IN ("_s + QString::number(Running) + u", "_s + QString::number(Paused) + u')';
}

bool HistoryDb::exec(const QString& statement)
{
    if (!isOpen()) {
        return false;
    }
    QSqlQuery q(database());
    if (!q.exec(dialect(statement))) {
        fail(explain(q.lastError()));
        return false;
    }
    return true;
}

bool HistoryDb::createSchema()
{
    QSqlDatabase db = database();
    bool ok = true;
    const int layout = SqliteFile::Layout(db, &ok);
    if (!ok) {
        fail(explain(db.lastError()));
        return false;
    }
    if (layout != 0 && layout != SqliteFile::kLayout) {
        return migrate(layout);
    }
    return createTables() && (layout == SqliteFile::kLayout || SqliteFile::SetLayout(db, SqliteFile::kLayout));
}

bool HistoryDb::createTables()
{
    // A damaged file fails on the first statement that reads it: that is where it is found out.
    return exec(u"CREATE TABLE IF NOT EXISTS runs(id INTEGER PRIMARY KEY, site TEXT NOT NULL, site_key TEXT NOT NULL,"
                u" settings TEXT NOT NULL, compare_key TEXT NOT NULL, started TEXT NOT NULL, finished TEXT,"
                u" state INTEGER NOT NULL, pass_nodes INTEGER NOT NULL DEFAULT 0, batch INTEGER NOT NULL DEFAULT 0,"
                u" home TEXT, scan_resources INTEGER NOT NULL DEFAULT 0, panels TEXT, resume TEXT,"
                u" owner TEXT, owner_host TEXT, owner_pid INTEGER, heartbeat INTEGER, held BLOB)"_s) &&
           exec(u"CREATE INDEX IF NOT EXISTS runs_site ON runs(site_key, id)"_s) &&
           exec(u"CREATE TABLE IF NOT EXISTS nodes(run INTEGER NOT NULL, tree INTEGER NOT NULL, idx INTEGER NOT NULL,"
                u" key INTEGER, parent INTEGER, text TEXT, status INTEGER, depth INTEGER, url TEXT, site INTEGER,"
                u" probed INTEGER, qtime INTEGER, stext TEXT, anchor TEXT, kind INTEGER, bold INTEGER, red INTEGER,"
                u" request TEXT, http_status INTEGER, content_dead INTEGER, PRIMARY KEY(run, tree, idx))"_s) &&
           exec(u"CREATE TABLE IF NOT EXISTS urls(run INTEGER NOT NULL, list INTEGER NOT NULL, row INTEGER NOT NULL,"
                u" url TEXT, data INTEGER, PRIMARY KEY(run, list, row))"_s) &&
           exec(u"CREATE TABLE IF NOT EXISTS answers(run INTEGER NOT NULL, url TEXT NOT NULL, data BLOB NOT NULL,"
                u" PRIMARY KEY(run, url))"_s) &&
           exec(u"CREATE TABLE IF NOT EXISTS dead_urls(run INTEGER NOT NULL, url TEXT NOT NULL)"_s) &&
           exec(u"CREATE INDEX IF NOT EXISTS dead_urls_run ON dead_urls(run)"_s) &&
           // A table of its own rather than a column: files and shared databases stay readable by the
           // versions before it, which leave it alone.
           exec(u"CREATE TABLE IF NOT EXISTS dead_views(run INTEGER NOT NULL PRIMARY KEY, data BLOB NOT NULL)"_s);
}

// The first layout: no holders, a site key that kept the default port and the scheme's case, a
// comparison key that held the repeats setting, and dropped runs left as rows.
bool HistoryDb::migrate(int from)
{
    QSqlDatabase db = database();
    if (from != 1 || !db.transaction()) {
        fail(explain(db.lastError()));
        return false;
    }
    bool ok = true;
    for (const char* column :
         {"owner TEXT", "owner_host TEXT", "owner_pid INTEGER", "heartbeat INTEGER", "held BLOB"}) {
        ok = ok && exec(u"ALTER TABLE runs ADD COLUMN "_s + QLatin1StringView(column));
    }
    ok = ok && createTables() && rekey();
    for (const QString& table : kRowTables) {
        ok = ok && exec(u"DELETE FROM "_s + table + u" WHERE run IN (SELECT id FROM runs WHERE state = "_s +
                        QString::number(Dropped) + u')');
    }
    ok = ok && exec(u"DELETE FROM runs WHERE state = "_s + QString::number(Dropped)) &&
         SqliteFile::SetLayout(db, SqliteFile::kLayout);
    if (!ok || !db.commit()) {
        const QSqlError error = db.lastError();
        db.rollback();
        fail(explain(error));
        return false;
    }
    return true;
}

bool HistoryDb::rekey()
{
    QSqlQuery q(database());
    if (!q.exec(u"SELECT id, site, settings FROM runs"_s)) {
        fail(explain(q.lastError()));
        return false;
    }
    QSqlQuery set(database());
    set.prepare(u"UPDATE runs SET site_key = ?, compare_key = ? WHERE id = ?"_s);
    while (q.next()) {
        set.addBindValue(siteKey(q.value(1).toString()));
        set.addBindValue(comparisonKey(parseSettings(q.value(2).toString())));
        set.addBindValue(q.value(0));
        if (!set.exec()) {
            fail(explain(set.lastError()));
            return false;
        }
    }
    return true;
}

qint64 HistoryDb::createRun(const QString& site, const CheckSettings& settings, RunLease& lease, bool* busy)
{
    *busy = false;
    if (!isOpen()) {
        return 0;
    }
    storeLate();
    // A new check of the site replaces its unfinished one that nobody holds; one that a live program
    // writes is its business.
    QSqlQuery old(database());
    old.prepare(u"SELECT id, "_s + kHolderColumns + u" FROM runs WHERE site_key = ? AND "_s + resumableCondition());
    old.addBindValue(siteKey(site));
    if (!old.exec()) {
        *busy = isBusy(old.lastError());
        busyReason_ = explain(old.lastError());
        return 0;
    }
    while (old.next()) {
        const LeaseHolder holder = holderAt(old, 1);
        if (!holder.isAlive()) {
            dropRun(old.value(0).toLongLong(), holder.owner);
        }
    }
    const LeaseHolder& me = lease.me();
    QSqlQuery q(database());
    q.prepare(u"INSERT INTO runs(site, site_key, settings, compare_key, started, state, "_s + kHolderColumns +
              u") VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s);
    for (const QVariant& v :
         {QVariant(site), QVariant(siteKey(site)), QVariant(settingsText(settings)), QVariant(comparisonKey(settings)),
          QVariant(QDateTime::currentDateTimeUtc().toString(Qt::ISODate)), QVariant(int(Running)), QVariant(me.owner),
          QVariant(me.host), QVariant(me.pid), QVariant(RunLease::now())}) {
        q.addBindValue(v);
    }
    if (!q.exec()) {
        *busy = isBusy(q.lastError());
        busyReason_ = explain(q.lastError());
        if (!*busy) {
            fail(busyReason_);
        }
        return 0;
    }
    const qint64 id = q.lastInsertId().toLongLong();
    lease.adopt(id);
    return id;
}

HistoryDb::Stored HistoryDb::storeFinished(const FinishedCheck& check, bool orNew, QSqlError* error)
{
    QSqlDatabase db = database();
    if (!isOpen() || !db.transaction()) {
        *error = db.lastError();
        return Stored::Failed;
    }
    bool ok = true;
    const auto step = [&ok, error](QSqlQuery& q) {
        ok = ok && q.exec();
        if (!ok && !error->isValid()) {
            *error = q.lastError();
        }
        return ok;
    };
    *error = {};
    if (orNew) {
        QSqlQuery seen(db);
        seen.prepare(u"SELECT 1 FROM runs WHERE site_key = ? AND finished = ?"_s);
        seen.addBindValue(siteKey(check.site));
        seen.addBindValue(check.finished);
        if (step(seen) && seen.next()) {
            db.rollback();
            return Stored::Ok;
        }
    }
    // Finished once: a second finish of the run, or one by a program that lost it, changes nothing.
    QSqlQuery done(db);
    done.prepare(u"UPDATE runs SET state = ?, finished = ?, settings = ?, compare_key = ?, held = NULL, owner = NULL,"
                 u" owner_host = NULL, owner_pid = NULL, heartbeat = NULL WHERE id = ? AND owner = ? AND "_s +
                 resumableCondition());
    for (const QVariant& v : {QVariant(int(Finished)), QVariant(check.finished), QVariant(settingsText(check.settings)),
                              QVariant(comparisonKey(check.settings)), QVariant(check.run), QVariant(check.owner)}) {
        done.addBindValue(v);
    }
    qint64 run = check.run;
    if (step(done) && done.numRowsAffected() != 1) {
        if (!orNew) {
            db.rollback();
            return Stored::Lost;
        }
        QSqlQuery add(db);
        add.prepare(u"INSERT INTO runs(site, site_key, settings, compare_key, started, finished, state)"
                    u" VALUES(?, ?, ?, ?, ?, ?, ?)"_s);
        for (const QVariant& v : {QVariant(check.site), QVariant(siteKey(check.site)),
                                  QVariant(settingsText(check.settings)), QVariant(comparisonKey(check.settings)),
                                  QVariant(check.finished), QVariant(check.finished), QVariant(int(Finished))}) {
            add.addBindValue(v);
        }
        run = step(add) ? add.lastInsertId().toLongLong() : 0;
    }
    // Named placeholders: binding by position makes the SQL module format a name for every value.
    QSqlQuery dead(db);
    dead.prepare(u"INSERT INTO dead_urls(run, url) VALUES(:run, :url)"_s);
    dead.bindValue(u":run"_s, run);
    for (const QString& url : check.dead) {
        dead.bindValue(u":url"_s, url);
        step(dead);
    }
    if (!check.view.isEmpty()) {
        // Only the last finished check of a site is shown again: the views of its earlier checks give their
        // room back.
        QSqlQuery earlier(db);
        earlier.prepare(u"DELETE FROM dead_views WHERE run IN (SELECT id FROM runs WHERE site_key = ?)"_s);
        earlier.addBindValue(siteKey(check.site));
        QSqlQuery view(db);
        view.prepare(u"INSERT INTO dead_views(run, data) VALUES(?, ?)"_s);
        view.addBindValue(run);
        view.addBindValue(check.view);
        step(earlier);
        step(view);
    }
    if (ok && db.commit()) {
        return Stored::Ok;
    }
    if (ok) {
        *error = db.lastError();
    }
    db.rollback();
    return Stored::Failed;
}

bool HistoryDb::keepLate(const FinishedCheck& check, QString* where)
{
    if (postgres_) {
        *where = u"the history server cannot be written"_s;
        return false;
    }
    QString why;
    *where = LateFinishes::Keep(path_, check, &why);
    if (where->isEmpty()) {
        *where = why;
        return false;
    }
    return true;
}

void HistoryDb::storeLate()
{
    if (postgres_) {
        return;
    }
    for (const LateFinishes::Kept& kept : LateFinishes::Waiting(path_)) {
        QSqlError error;
        if (!isOpen() || storeFinished(kept.check, true, &error) != Stored::Ok) {
            return; // kept for the next program that opens the history
        }
        QFile::remove(kept.file);
    }
}

HistoryDb::Unfinished HistoryDb::unfinished(const QString& site)
{
    Unfinished found;
    if (!isOpen()) {
        return found;
    }
    QSqlQuery q(database());
    q.prepare(u"SELECT id, "_s + kHolderColumns + u" FROM runs WHERE site_key = ? AND "_s + resumableCondition() +
              u" ORDER BY id DESC"_s);
    q.addBindValue(siteKey(site));
    if (!q.exec()) {
        fail(explain(q.lastError()));
        return found;
    }
    // A run found "running" with nobody alive holding it was cut short (a crash, a power cut): its last
    // batch is a stop point too.
    while (q.next() && (found.resumable == 0 || found.busyRun == 0)) {
        const LeaseHolder holder = holderAt(q, 1);
        if (holder.isAlive()) {
            if (found.busyRun == 0) {
                found.busyRun = q.value(0).toLongLong();
                found.busy = holder;
            }
        } else if (found.resumable == 0) {
            found.resumable = q.value(0).toLongLong();
        }
    }
    return found;
}

bool HistoryDb::hasRuns(const QString& site)
{
    if (!isOpen()) {
        return false;
    }
    QSqlQuery q(database());
    q.prepare(u"SELECT 1 FROM runs WHERE site_key = ?"_s);
    q.addBindValue(siteKey(site));
    return q.exec() && q.next();
}

bool HistoryDb::dropRun(qint64 id, const QString& holder)
{
    QSqlDatabase db = database();
    const bool outer = !db.transaction(); // already inside the caller's transaction
    QSqlQuery q(db);
    // The row goes first, under the hold it was seen with: the rows of a run another program took
    // meanwhile are never touched.
    q.prepare(u"DELETE FROM runs WHERE id = ? AND COALESCE(owner, '') = COALESCE(?, '')"_s);
    q.addBindValue(id);
    q.addBindValue(holder);
    bool ok = q.exec() && q.numRowsAffected() == 1;
    for (const QString& table : kRowTables) {
        QSqlQuery rows(db);
        rows.prepare(u"DELETE FROM "_s + table + u" WHERE run = ?"_s);
        rows.addBindValue(id);
        ok = ok && rows.exec();
    }
    if (!outer && !(ok ? db.commit() : db.rollback())) {
        db.rollback();
        return false;
    }
    return ok;
}

bool HistoryDb::forgetSite(const QString& site)
{
    if (!isOpen()) {
        return false;
    }
    QSqlQuery q(database());
    q.prepare(u"SELECT id, "_s + kHolderColumns + u" FROM runs WHERE site_key = ?"_s);
    q.addBindValue(siteKey(site));
    if (!q.exec()) {
        fail(explain(q.lastError()));
        return false;
    }
    bool all = true;
    while (q.next()) {
        const LeaseHolder holder = holderAt(q, 1);
        all = !holder.isAlive() && dropRun(q.value(0).toLongLong(), holder.owner) && all;
    }
    compact();
    return all;
}

void HistoryDb::compact()
{
    if (isOpen() && !postgres_) {
        SqliteFile::Compact(database());
    }
}

void HistoryDb::tidy(const QSqlDatabase& db, const QString& site) const
{
    QSqlDatabase connection = db;
    if (!isOpen() || !connection.transaction()) {
        return;
    }
    bool ok = true;
    for (const QString& table : {u"nodes"_s, u"urls"_s, u"answers"_s}) {
        QSqlQuery rows(db);
        rows.prepare(u"DELETE FROM "_s + table +
                     u" WHERE run IN (SELECT id FROM runs WHERE site_key = ? AND state = ?)"_s);
        rows.addBindValue(siteKey(site));
        rows.addBindValue(int(Finished));
        ok = ok && rows.exec();
    }
    if (!ok || !connection.commit()) {
        connection.rollback();
        return;
    }
    if (!postgres_) {
        SqliteFile::Compact(db);
    }
}

void HistoryDb::prune(const QString& site)
{
    if (!isOpen()) {
        return;
    }
    QSqlQuery q(database());
    q.prepare(u"SELECT id, state, "_s + kHolderColumns + u" FROM runs WHERE site_key = ? ORDER BY id DESC"_s);
    q.addBindValue(siteKey(site));
    if (!q.exec()) {
        return; // pruned at the next check
    }
    int kept = 0;
    bool dropped = false;
    while (q.next()) {
        const LeaseHolder holder = holderAt(q, 2);
        // A dropped row holds nothing and is not counted; a run a live program writes is never dropped.
        if (q.value(1).toInt() != Dropped && (kept < kKeptRuns || holder.isAlive())) {
            ++kept;
            continue;
        }
        dropped = dropRun(q.value(0).toLongLong(), holder.owner) || dropped;
    }
    // Versions that do not know the views drop runs without them.
    QSqlQuery orphans(database());
    if (orphans.exec(u"DELETE FROM dead_views WHERE run NOT IN (SELECT id FROM runs)"_s) &&
        orphans.numRowsAffected() > 0) {
        dropped = true;
    }
    if (dropped) {
        compact();
    }
}

QString HistoryDb::settingsText(const CheckSettings& s)
{
    QJsonArray exclusions;
    for (const QRegularExpression& re : s.exclusions) {
        exclusions.append(re.pattern());
    }
    const QJsonObject o{
        {u"depth"_s, s.depth},         {u"subdomains"_s, s.subdomains},     {u"noRepeats"_s, s.noRepeats},
        {u"linkText"_s, s.linkText},   {u"timeout"_s, s.timeout},           {u"parallel"_s, s.parallel},
        {u"resources"_s, s.resources}, {u"contentCheck"_s, s.contentCheck}, {u"exclusions"_s, exclusions}};
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

CheckSettings HistoryDb::parseSettings(const QString& text)
{
    const QJsonObject o = QJsonDocument::fromJson(text.toUtf8()).object();
    CheckSettings s;
    s.depth = o.value(u"depth"_s).toInt(s.depth);
    s.subdomains = o.value(u"subdomains"_s).toBool(s.subdomains);
    s.noRepeats = o.value(u"noRepeats"_s).toBool(s.noRepeats);
    s.linkText = o.value(u"linkText"_s).toBool(s.linkText);
    s.timeout = o.value(u"timeout"_s).toInt(s.timeout);
    s.parallel = o.value(u"parallel"_s).toInt(s.parallel);
    s.resources = o.value(u"resources"_s).toBool(s.resources);
    s.contentCheck = o.value(u"contentCheck"_s).toBool(s.contentCheck);
    for (const QJsonValue& v : o.value(u"exclusions"_s).toArray()) {
        s.exclusions << QRegularExpression(v.toString());
    }
    return s;
}

QString HistoryDb::comparisonKey(const CheckSettings& s)
{
    // The parallel setting, the shown link texts and the shown repeats change neither which URLs are
    // found nor a verdict. Keys were first kept with a parallel setting of 64, and kept checks must still
    // compare.
    CheckSettings judged = s;
    judged.parallel = 64;
    judged.linkText = false;
    judged.noRepeats = true;
    return settingsText(judged);
}

QString HistoryDb::siteKey(const QString& site)
{
    // One key however the site is typed: the host in lower case and ACE form, no default port, no
    // trailing "/". The scheme is left out: a site that moved to https is the same site.
    const QUrl home(LinkStore::homeUrl(site.trimmed()), QUrl::TolerantMode);
    const QString host = home.host().toLower();
    const QByteArray ace = QUrl::toAce(host);
    const int port = home.port();
    const bool defaultPort = port == -1 || (port == 80 && home.scheme().compare(u"http", Qt::CaseInsensitive) == 0) ||
                             (port == 443 && home.scheme().compare(u"https", Qt::CaseInsensitive) == 0);
    QString key = ace.isEmpty() ? host : QString::fromLatin1(ace);
    if (!defaultPort) {
        key += u':' + QString::number(port);
    }
    QString path = home.adjusted(QUrl::NormalizePathSegments).path(QUrl::FullyEncoded);
    while (path.endsWith(u'/')) {
        path.chop(1);
    }
    return key + path + (home.hasQuery() ? u'?' + home.query(QUrl::FullyEncoded) : QString());
}
