#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

// What `cmake --install` puts where, for a system and a home prefix, and
// the documents it installs checked by the tools that read them: systemd,
// man, AppStream and the desktop-entry validator.
class TestInstall : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void userUnitFollowsPrefix_data();
    void userUnitFollowsPrefix();
    void programInstallHoldsNoDevelopmentFiles();
    void developmentComponent();
    void homeInstallRunsAndItsUnitVerifies();
    void manualPage();
    void metainfoAndDesktopEntry();

private:
    QTemporaryDir scratch;
    QString systemRoot;  // DESTDIR of an install for the prefix /usr
    QString home;        // a home folder with an install under ~/.local
};

namespace {
const QString buildDir = QStringLiteral(DORSEL_BUILD_DIR);
const QString cmake = QStringLiteral(DORSEL_CMAKE);

struct Run {
    int status = -1;
    QByteArray out;
    QByteArray err;
};

Run run(const QString &program, const QStringList &arguments, const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    Run result;
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return result;
    result.status = process.exitCode();
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

// `cmake --install` of the build tree; DESTDIR when `destdir` is given.
bool install(const QString &prefix, const QString &destdir = QString(), const QStringList &options = {})
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DESTDIR"));
    if (!destdir.isEmpty())
        env.insert(QStringLiteral("DESTDIR"), destdir);
    const Run r = run(cmake, QStringList{"--install", buildDir, "--prefix", prefix} + options, env);
    if (r.status != 0)
        qWarning().noquote() << r.out << r.err;
    return r.status == 0;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The files under `root` whose path relative to it matches `pattern`.
QStringList filesMatching(const QString &root, const QString &pattern)
{
    QStringList found;
    const QRegularExpression re(QRegularExpression::anchoredPattern(pattern));
    QDir dir(root);
    const QStringList all = [&] {
        QStringList paths;
        QProcess find;
        find.start(QStringLiteral("find"), {root, QStringLiteral("-mindepth"), QStringLiteral("1")});
        find.waitForFinished();
        for (const QByteArray &line : find.readAllStandardOutput().split('\n'))
            if (!line.isEmpty())
                paths << dir.relativeFilePath(QString::fromLocal8Bit(line));
        return paths;
    }();
    for (const QString &path : all)
        if (re.match(path).hasMatch())
            found << path;
    return found;
}

QString execStart(const QByteArray &unit)
{
    for (const QByteArray &line : unit.split('\n'))
        if (line.startsWith("ExecStart="))
            return QString::fromUtf8(line.mid(int(strlen("ExecStart="))));
    return QString();
}

const char *const unitName = "dorsel-diagnosis-tool.service";
}

void TestInstall::initTestCase()
{
    QVERIFY(scratch.isValid());
    systemRoot = scratch.filePath(QStringLiteral("root"));
    home = scratch.filePath(QStringLiteral("home"));
    QVERIFY(install(QStringLiteral("/usr"), systemRoot));
    QVERIFY(install(home + QStringLiteral("/.local")));
}

// systemd reads user units from /usr/lib/systemd/user and from
// share/systemd/user under /usr/local and ~/.local; the unit starts the
// program where that install put it.
void TestInstall::userUnitFollowsPrefix_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<bool>("withDestdir");
    QTest::addColumn<QString>("unitFolder");
    QTest::addColumn<QString>("program");

    const QString local = QStringLiteral("%1/.local").arg(home);
    QTest::newRow("/usr") << "/usr" << true << "usr/lib/systemd/user" << "/usr/bin/DorselDiagnosisTool";
    QTest::newRow("/usr/") << "/usr/" << true << "usr/lib/systemd/user" << "/usr/bin/DorselDiagnosisTool";
    QTest::newRow("/usr/local") << "/usr/local" << true << "usr/local/share/systemd/user"
                                << "/usr/local/bin/DorselDiagnosisTool";
    QTest::newRow("/opt/dorsel") << "/opt/dorsel" << true << "opt/dorsel/share/systemd/user"
                                 << "/opt/dorsel/bin/DorselDiagnosisTool";
    QTest::newRow("~/.local") << local << false << local.mid(1) + "/share/systemd/user"
                              << local + "/bin/DorselDiagnosisTool";
}

void TestInstall::userUnitFollowsPrefix()
{
    QFETCH(QString, prefix);
    QFETCH(bool, withDestdir);
    QFETCH(QString, unitFolder);
    QFETCH(QString, program);

    QString root = QStringLiteral("/");
    if (withDestdir) {
        root = scratch.filePath(QStringLiteral("unit-") + QString::number(qHash(prefix)));
        QVERIFY(install(prefix, root));
    }
    const QByteArray unit = readFile(QDir(root).filePath(unitFolder + QLatin1Char('/') + QLatin1String(unitName)));
    QVERIFY2(!unit.isEmpty(), qPrintable(unitFolder));
    // Options from a drop-in's environment (the metrics endpoint) follow.
    QCOMPARE(execStart(unit), program + QStringLiteral(" --serve $DORSEL_SERVE_OPTIONS"));
    // Nowhere else.
    const QString installRoot = withDestdir ? root : home;
    QCOMPARE(filesMatching(installRoot, QStringLiteral(".*/") + QLatin1String(unitName)).size(), 1);
}

void TestInstall::programInstallHoldsNoDevelopmentFiles()
{
    const QString usr = systemRoot + QStringLiteral("/usr");
    QCOMPARE(filesMatching(usr, QStringLiteral("bin/DorselDiagnosisTool")).size(), 1);
    QCOMPARE(filesMatching(usr, QStringLiteral("lib[^/]*(/[^/]+)?/libTeskBase\\.so\\.1")).size(), 1);
    QCOMPARE(filesMatching(usr, QStringLiteral("include.*")), QStringList());
    QCOMPARE(filesMatching(usr, QStringLiteral(".*/libTeskBase\\.so")), QStringList());
    QCOMPARE(filesMatching(usr, QStringLiteral(".*/cmake(/.*)?")), QStringList());
    QCOMPARE(filesMatching(usr, QStringLiteral("share/doc/libteskbase-dev.*")), QStringList());
    for (const char *file : {"share/applications/dorsel-diagnosis-tool.desktop",
                             "share/icons/hicolor/256x256/apps/dorsel-diagnosis-tool.png",
                             "share/metainfo/invalid.dorsel.DorselDiagnosisTool.metainfo.xml",
                             "share/man/man1/DorselDiagnosisTool.1.gz",
                             "share/doc/dorsel-diagnosis-tool/copyright",
                             "share/doc/dorsel-diagnosis-tool/changelog.gz"})
        QVERIFY2(QFile::exists(usr + QLatin1Char('/') + QLatin1String(file)), file);
}

// Headers and CMake package files come only when asked for.
void TestInstall::developmentComponent()
{
    const QString prefix = scratch.filePath(QStringLiteral("dev"));
    QVERIFY(install(prefix, QString(), {QStringLiteral("--component"), QStringLiteral("TeskBaseDev")}));
    QVERIFY(QFile::exists(prefix + QStringLiteral("/include/TeskBase/LogSystem.h")));
    QVERIFY(QFile::exists(prefix + QStringLiteral("/include/TeskBase/teskbase_export.h")));
    QCOMPARE(filesMatching(prefix, QStringLiteral("lib[^/]*(/[^/]+)?/cmake/TeskBase/TeskBaseConfig\\.cmake")).size(), 1);
    QCOMPARE(filesMatching(prefix, QStringLiteral("lib[^/]*(/[^/]+)?/libTeskBase\\.so")).size(), 1);
    QCOMPARE(filesMatching(prefix, QStringLiteral("bin.*")), QStringList());
}

// The program installed under ~/.local finds its library there, and the
// user unit that starts it passes systemd's own check.
void TestInstall::homeInstallRunsAndItsUnitVerifies()
{
    const QString local = home + QStringLiteral("/.local");
    const Run version = run(local + QStringLiteral("/bin/DorselDiagnosisTool"), {QStringLiteral("--version")});
    QCOMPARE(version.status, 0);
    QCOMPARE(version.out, QByteArray("DorselDiagnosisTool " DORSEL_PROJECT_VERSION "\n"));

    QTemporaryDir runtime;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    // As for a user with ~/.local/bin on the PATH: man finds the page the
    // unit names as its documentation.
    env.insert(QStringLiteral("PATH"), local + QStringLiteral("/bin:") + env.value(QStringLiteral("PATH")));
    const Run verify = run(QStringLiteral("systemd-analyze"),
                           {QStringLiteral("--user"), QStringLiteral("verify"),
                            local + QStringLiteral("/share/systemd/user/") + QLatin1String(unitName)},
                           env);
    QVERIFY2(verify.status == 0 && verify.err.isEmpty(), verify.out + verify.err);
}

// The page renders without a warning and tells every option --help lists.
void TestInstall::manualPage()
{
    const QString page = systemRoot + QStringLiteral("/usr/share/man/man1/DorselDiagnosisTool.1.gz");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("MANWIDTH"), QStringLiteral("80"));
    env.insert(QStringLiteral("MAN_KEEP_FORMATTING"), QString());
    const Run man = run(QStringLiteral("man"), {QStringLiteral("--warnings"), QStringLiteral("-l"), page}, env);
    QCOMPARE(man.status, 0);
    QVERIFY2(man.err.isEmpty(), man.err);
    const QString text = QString::fromUtf8(man.out).remove(QRegularExpression(QStringLiteral(".\b")));
    for (const char *heading : {"NAME", "SYNOPSIS", "OPTIONS", "PORTS", "FILES", "EXIT STATUS"})
        QVERIFY2(text.contains(QLatin1String("\n") + QLatin1String(heading) + QLatin1String("\n")), heading);
    for (const char *port : {"8557", "8558", "9527", "9528", "6970", "1900"})
        QVERIFY2(text.contains(QLatin1String(port)), port);
    QVERIFY(text.contains(QStringLiteral(DORSEL_PROJECT_VERSION)));

    const Run help = run(systemRoot + QStringLiteral("/usr/bin/DorselDiagnosisTool"), {QStringLiteral("--help")});
    QCOMPARE(help.status, 0);
    const QRegularExpression option(QStringLiteral("(?<![\\w-])--?[a-z][a-z-]*"));
    int options = 0;
    for (auto it = option.globalMatch(QString::fromUtf8(help.out)); it.hasNext(); ++options) {
        const QString name = it.next().captured();
        QVERIFY2(text.contains(name), qPrintable(name));
    }
    QVERIFY(options >= 7);
}

void TestInstall::metainfoAndDesktopEntry()
{
    const QString share = systemRoot + QStringLiteral("/usr/share/");
    const Run appstream = run(QStringLiteral("appstreamcli"),
                              {QStringLiteral("validate"), QStringLiteral("--no-net"),
                               share + QStringLiteral("metainfo/invalid.dorsel.DorselDiagnosisTool.metainfo.xml")});
    QVERIFY2(appstream.status == 0, appstream.out + appstream.err);
    const QByteArray metainfo = readFile(share + QStringLiteral("metainfo/invalid.dorsel.DorselDiagnosisTool.metainfo.xml"));
    QVERIFY(metainfo.contains("<release version=\"" DORSEL_PROJECT_VERSION "\""));

    const QString desktop = share + QStringLiteral("applications/dorsel-diagnosis-tool.desktop");
    const Run validate = run(QStringLiteral("desktop-file-validate"), {desktop});
    QVERIFY2(validate.status == 0 && validate.out.isEmpty(), validate.out + validate.err);
    QVERIFY(readFile(desktop).contains("\nKeywords="));
}

QTEST_GUILESS_MAIN(TestInstall)
#include "tst_install.moc"
