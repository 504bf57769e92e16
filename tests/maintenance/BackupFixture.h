#pragma once
// The backup tests' fixture: the account the server tools use, the backup
// folder's files, another program's dump and a spoilt copy of a backup; and
// a database on the test server owned by an ordinary login of its own.
#include "Fixture.h"

#include "maintenance/backup/Backup.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace mttest {

using namespace maintenance;

class BackupTest : public MaintenanceTest {
protected:
    // The account the server tools use in the tests.
    ServerAccount account() { return {db().settings().user, db().settings().password}; }
    QString path(const QString &name) { return QDir(backupFolder()).filePath(name); }
    // Another program's backup of the test's schema: pg_dump as it stands,
    // every object of the schema in it.
    void pgDump(const QString &name, const QStringList &extra = {})
    {
        const db::ConnectionSettings &s = sqlca().settings();
        const QSqlDatabase d = sqlca().database();
        QStringList args{QStringLiteral("--host=") + d.hostName(),
                         QStringLiteral("--port=") + QString::number(d.port() > 0 ? d.port() : 5432),
                         QStringLiteral("--username=") + s.user, QStringLiteral("--dbname=") + s.database,
                         QStringLiteral("--no-password"), QStringLiteral("--format=custom"),
                         QStringLiteral("--file=") + path(name)};
        if (!s.schema.isEmpty())
            args << QStringLiteral("--schema=") + s.schema;
        args << extra;
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PGPASSWORD"), s.password);
        p.setProcessEnvironment(env);
        p.start(postgresTool(QStringLiteral("pg_dump")), args);
        ASSERT_TRUE(p.waitForFinished(60000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    }
    // A copy of the backup `from` under `name`, changed by another program.
    void spoilCopy(const QString &name, const QStringList &statements, const QString &from = QStringLiteral("good"))
    {
        const QString file = path(name);
        QFile::remove(file);
        ASSERT_TRUE(QFile::copy(path(from), file));
        {
            QSqlDatabase edit = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("spoiler"));
            edit.setDatabaseName(file);
            ASSERT_TRUE(edit.open());
            for (const QString &sql : statements) {
                QSqlQuery q(edit);
                ASSERT_TRUE(q.exec(sql)) << sql.toStdString() << " " << q.lastError().text().toStdString();
            }
            edit.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("spoiler"));
    }
    QString staffNames()
    {
        db::Rows rows = sqlca().exec(QStringLiteral("SELECT xm FROM t_gzry ORDER BY xh"));
        QStringList names;
        while (rows.next())
            names << rows.text(0);
        return names.join(u',');
    }
};

// A database on the test server owned by an ordinary login of its own, as a
// client's database is; the superuser of the test server is the maintenance
// account. Both go away at the end.
class OwnedDatabase {
public:
    OwnedDatabase()
    {
        server = db::ConnectionSettings::fromServerText(qEnvironmentVariable("RUVO_TEST_PG")).value();
        const QString tag = QString::number(QCoreApplication::applicationPid());
        owner = QStringLiteral("ruvo_own_") + tag;
        psql(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(owner));
        psql(QStringLiteral("DROP ROLE IF EXISTS %1").arg(owner));
        ok = psql(QStringLiteral("CREATE ROLE %1 LOGIN").arg(owner))
            && psql(QStringLiteral("CREATE DATABASE %1 OWNER %1").arg(owner));
        settings = server;
        settings.user = owner;
        settings.password.clear();
        settings.database = owner;
    }
    ~OwnedDatabase()
    {
        psql(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(owner));
        psql(QStringLiteral("DROP ROLE IF EXISTS %1").arg(owner));
    }
    // Runs one statement as the superuser on the server's own database (or
    // on `database`).
    bool psql(const QString &sql, const QString &database = {})
    {
        QProcess p;
        p.start(postgresTool(QStringLiteral("psql")),
                {QStringLiteral("--host=") + server.servername.section(u':', 0, 0),
                 QStringLiteral("--port=") + server.servername.section(u':', 1), QStringLiteral("--username=") + server.user,
                 QStringLiteral("--dbname=") + (database.isEmpty() ? server.database : database), QStringLiteral("--no-psqlrc"),
                 QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-c"), sql});
        p.waitForFinished(60000);
        if (p.exitCode() != 0)
            ADD_FAILURE() << sql.toStdString() << ": " << p.readAllStandardError().toStdString();
        return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }
    ServerAccount superuser() const { return {server.user, server.password}; }

    db::ConnectionSettings server, settings;
    QString owner;
    bool ok = false;
};

} // namespace mttest
