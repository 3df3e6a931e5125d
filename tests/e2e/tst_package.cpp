// Orvane's Debian package, as `cpack -G DEB` makes it from the build. The test makes it in a
// directory of its own and reads it with dpkg-deb: its files, their owner, its relations to
// other packages. On CI alone, as root, it also installs the package on the system, starts the
// installed program in an X server of the test's own, and removes the package again; a
// developer's machine is never touched.
#include "commands.h"
#include "desktop.h"
#include "installedlayout.h"
#include "reproduciblebuild.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/file.h>
#include <unistd.h>

#ifndef ORVANE_BUILD_DIRECTORY
#error "ORVANE_BUILD_DIRECTORY must give the build directory to package"
#endif
#ifndef ORVANE_CPACK_COMMAND
#error "ORVANE_CPACK_COMMAND must give the cpack of the cmake that configured the build"
#endif
#ifndef ORVANE_VERSION
#error "ORVANE_VERSION must give the version that the project declares"
#endif

namespace {

// dpkg-shlibdeps reads every library that the program links, which takes a while on a busy
// machine; apt-get may wait for another dpkg to finish.
constexpr int PackTimeoutMs = 180'000;
// Building the program anew, on a machine that runs other tests meanwhile.
constexpr int BuildTimeoutMs = 600'000;
constexpr int ToolTimeoutMs = 30'000;
// lintian unpacks the package and runs a hundred checks on it.
constexpr int LintianTimeoutMs = 300'000;
constexpr int AptLockTimeoutSeconds = 120;
constexpr int AptTimeoutMs = 240'000;
constexpr int LockTimeoutMs = 120'000;
constexpr int ShowTimeoutMs = 5'000;

const QString PackageName = QStringLiteral("orvane");
const QString InstalledProgram = QStringLiteral("/usr/lib/orvane/orvane");
const QString InstalledProgramDirectory = QStringLiteral("/usr/lib/orvane");

// Environments that the caller may have set up differently must not change what is built.
QProcessEnvironment ToolEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DESTDIR"));
    environment.insert(QStringLiteral("DEBIAN_FRONTEND"), QStringLiteral("noninteractive"));
    return environment;
}

CommandRun Apt(const QStringList &arguments)
{
    return RunCommand(QStringLiteral("apt-get"),
                      QStringList{QStringLiteral("-y"), QStringLiteral("-o"),
                                  QStringLiteral("DPkg::Lock::Timeout=%1").arg(AptLockTimeoutSeconds)}
                          + arguments,
                      AptTimeoutMs, ToolEnvironment());
}

// The package names in a relation field such as Depends, alternatives and version
// constraints aside: "a (>= 1), b | c:any" names a, b and c.
QStringList RelationNames(const QString &field)
{
    QStringList names;
    for (const QString &relation : field.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        for (const QString &alternative : relation.split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
            names << alternative.trimmed()
                         .section(QLatin1Char(' '), 0, 0)
                         .section(QLatin1Char('('), 0, 0)
                         .section(QLatin1Char(':'), 0, 0);
        }
    }
    return names;
}

// The Debian package that holds the shared library that executable loads as soname, found where
// the dynamic loader finds it (ldd) and asked of dpkg; empty, with the reason in failure, when
// there is none. The package's name differs between Debian releases: libqt6core6 on Debian 12
// is libqt6core6t64 from 13 on, for its 64-bit time.
QString PackageOfLinkedLibrary(const QString &executable, const QString &soname, QString *failure)
{
    const CommandRun ldd = RunCommand(QStringLiteral("ldd"), {executable}, ToolTimeoutMs);
    if (!ldd.failure.isEmpty()) {
        *failure = ldd.failure;
        return {};
    }
    // "\tlibQt6Core.so.6 => /lib/x86_64-linux-gnu/libQt6Core.so.6 (0x00007f...)"
    QString path;
    for (const QString &line : QString::fromLocal8Bit(ldd.standardOutput).split(QLatin1Char('\n'))) {
        const QStringList words = line.simplified().split(QLatin1Char(' '));
        if (words.size() >= 3 && words.at(0) == soname && words.at(1) == QLatin1String("=>"))
            path = words.at(2);
    }
    if (path.isEmpty()) {
        *failure = QStringLiteral("%1 does not load %2").arg(executable, soname);
        return {};
    }
    // dpkg knows a file by the path that its package installed it at, which on a system whose
    // /lib is a link to /usr/lib may be either.
    for (const QString &candidate : {path, QFileInfo(path).canonicalFilePath()}) {
        const CommandRun search
            = RunCommand(QStringLiteral("dpkg-query"), {QStringLiteral("--search"), candidate}, ToolTimeoutMs);
        // "libqt6core6t64:amd64: /usr/lib/x86_64-linux-gnu/libQt6Core.so.6.8.2"
        if (search.failure.isEmpty())
            return QString::fromLocal8Bit(search.standardOutput).section(QLatin1Char(':'), 0, 0);
    }
    *failure = QStringLiteral("no package holds %1").arg(path);
    return {};
}

// "Name: value" a line, a line that starts with a space continuing the value before it.
QHash<QString, QString> ControlFields(const QString &control)
{
    QHash<QString, QString> fields;
    QString name;
    for (const QString &line : control.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.startsWith(QLatin1Char(' ')) || line.startsWith(QLatin1Char('\t'))) {
            fields[name] += QLatin1Char('\n') + line.trimmed();
        } else {
            name = line.section(QLatin1Char(':'), 0, 0);
            fields[name] = line.section(QLatin1Char(':'), 1).trimmed();
        }
    }
    return fields;
}

// The package's state on the system, as dpkg keeps it: its status letters ("ii" when installed)
// and version, or nothing when dpkg has never heard of it.
struct SystemPackage
{
    QString status;
    QString version;
};

std::optional<SystemPackage> InstalledPackage()
{
    const CommandRun query
        = RunCommand(QStringLiteral("dpkg-query"),
                     {QStringLiteral("-W"), QStringLiteral("-f=${db:Status-Abbrev}|${Version}"), PackageName},
                     ToolTimeoutMs);
    if (!query.failure.isEmpty())
        return std::nullopt;
    const QString output = QString::fromLocal8Bit(query.standardOutput);
    return SystemPackage{output.section(QLatin1Char('|'), 0, 0).trimmed(), output.section(QLatin1Char('|'), 1)};
}

bool IsInstalled(const std::optional<SystemPackage> &package)
{
    // The second letter is the state: n for not installed, c for only configuration files left.
    return package && package->status.size() >= 2 && package->status.at(1) != QLatin1Char('n')
        && package->status.at(1) != QLatin1Char('c');
}

bool SameContent(const QString &a, const QString &b)
{
    QFile first(a);
    QFile second(b);
    return first.open(QIODevice::ReadOnly) && second.open(QIODevice::ReadOnly)
        && first.readAll() == second.readAll();
}

// Two runs of this test on one system, from two build directories, would install and remove
// the same package under each other; this holds them apart. The lock goes with the process.
class SystemInstallLock
{
public:
    SystemInstallLock()
        : m_fd(open("/run/lock/orvane-package-test.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0600))
    {
    }
    ~SystemInstallLock()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    SystemInstallLock(const SystemInstallLock &) = delete;
    SystemInstallLock &operator=(const SystemInstallLock &) = delete;

    bool acquire(int timeoutMs) const
    {
        return m_fd >= 0 && QTest::qWaitFor([this] { return flock(m_fd, LOCK_EX | LOCK_NB) == 0; }, timeoutMs);
    }

private:
    int m_fd;
};

// The package installed on the system for as long as this lives, removed again however the
// test ends.
class SystemInstallation
{
public:
    explicit SystemInstallation(const QString &package)
    {
        const CommandRun install = Apt({QStringLiteral("install"), package});
        m_failure = install.failure;
        m_installed = IsInstalled(InstalledPackage());
        if (m_failure.isEmpty() && !m_installed)
            m_failure = QStringLiteral("apt-get installed nothing:\n")
                + QString::fromLocal8Bit(install.standardOutput);
    }
    ~SystemInstallation()
    {
        if (m_installed) {
            if (const QString failure = remove(); !failure.isEmpty())
                qWarning().noquote() << "cannot remove the package again:" << failure;
        }
    }
    SystemInstallation(const SystemInstallation &) = delete;
    SystemInstallation &operator=(const SystemInstallation &) = delete;

    QString failure() const { return m_failure; }

    QString remove()
    {
        m_installed = false;
        return Apt({QStringLiteral("remove"), PackageName}).failure;
    }

private:
    QString m_failure;
    bool m_installed = false;
};

} // namespace

class tst_Package : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void holdsItsFiles_data();
    void holdsItsFiles();
    void holdsNothingElse();
    void everyEntryIsRootsUnderUsr();
    void passesTheDesktopChecks_data();
    void passesTheDesktopChecks();
    void controlNamesThePackage_data();
    void controlNamesThePackage();
    void controlNamesItsRelations_data();
    void controlNamesItsRelations();
    void controlDependsOnEveryLinkedLibrary_data();
    void controlDependsOnEveryLinkedLibrary();
    void executableIsStripped();
    void passesLintian();
    void twoBuildsMakeTheSamePackage();

    void installsRunsAndRemovesOnCi();

private:
    QString field(const QString &name) const { return m_control.value(name); }
    // Why the system holds an Orvane that this test must leave alone; empty when it holds none,
    // or only this very package, left behind by an earlier run that could not remove it.
    QString foreignInstallation();

    QTemporaryDir m_work;
    QString m_package;
    // The package's contents, unpacked.
    QString m_root;
    // The fields of its control file.
    QHash<QString, QString> m_control;
};

void tst_Package::initTestCase()
{
    QVERIFY2(m_work.isValid(), qPrintable(m_work.errorString()));
    const QString output = m_work.filePath(QStringLiteral("output"));
    // Packed by a builder whose umask keeps the group and others out of what they make, which
    // must not reach the package (everyEntryIsRootsUnderUsr); cpack takes the umask from this
    // process.
    const mode_t builderUmask = ::umask(077);
    const CommandRun pack = RunCommand(QStringLiteral(ORVANE_CPACK_COMMAND),
                                       {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
                                        QStringLiteral(ORVANE_BUILD_DIRECTORY "/CPackConfig.cmake"),
                                        QStringLiteral("-B"), output},
                                       PackTimeoutMs, ToolEnvironment(), m_work.path());
    ::umask(builderUmask);
    QVERIFY2(pack.failure.isEmpty(), qPrintable(pack.failure));
    const QStringList packages = QDir(output).entryList({QStringLiteral("orvane_*.deb")}, QDir::Files);
    QVERIFY2(packages.size() == 1,
             qPrintable(QStringLiteral("expected one package in %1, found: %2")
                            .arg(output, packages.join(QLatin1Char(' ')))));
    m_package = QDir(output).filePath(packages.first());

    m_root = m_work.filePath(QStringLiteral("root"));
    const CommandRun unpack = RunCommand(QStringLiteral("dpkg-deb"),
                                         {QStringLiteral("--extract"), m_package, m_root}, ToolTimeoutMs);
    QVERIFY2(unpack.failure.isEmpty(), qPrintable(unpack.failure));

    const CommandRun control
        = RunCommand(QStringLiteral("dpkg-deb"), {QStringLiteral("--field"), m_package}, ToolTimeoutMs);
    QVERIFY2(control.failure.isEmpty(), qPrintable(control.failure));
    m_control = ControlFields(QString::fromUtf8(control.standardOutput));
}

void tst_Package::holdsItsFiles_data()
{
    AddInstalledFileRows();
}

void tst_Package::holdsItsFiles()
{
    QFETCH(QString, path);
    QFETCH(InstalledKind, kind);
    const QString fault = InstalledFileFault(m_root, path, kind);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

void tst_Package::holdsNothingElse()
{
    const QStringList unexpected = UnexpectedFiles(m_root);
    QVERIFY2(unexpected.isEmpty(),
             qPrintable(QStringLiteral("packaged as well: ") + unexpected.join(QStringLiteral(", "))));
}

// Unpacked as ordinary files, the tree cannot show who owns its files; the listing does. A
// package's files belong to root, whoever built it, lie in /usr, which is the distribution's,
// and are open to everyone to read, whatever the umask under which it was packed.
void tst_Package::everyEntryIsRootsUnderUsr()
{
    const CommandRun list
        = RunCommand(QStringLiteral("dpkg-deb"), {QStringLiteral("--contents"), m_package}, ToolTimeoutMs);
    QVERIFY2(list.failure.isEmpty(), qPrintable(list.failure));
    const QStringList entries
        = QString::fromLocal8Bit(list.standardOutput).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY(!entries.isEmpty());
    for (const QString &entry : entries) {
        // mode owner/group size date time path [-> target]
        const QStringList columns = entry.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        QVERIFY2(columns.size() >= 6, qPrintable(entry));
        QVERIFY2(columns.at(1) == QLatin1String("root/root"),
                 qPrintable(QStringLiteral("not root's: ") + entry));
        const QString &path = columns.at(5);
        QVERIFY2(path == QLatin1String("./") || path.startsWith(QLatin1String("./usr/")),
                 qPrintable(QStringLiteral("outside /usr: ") + entry));
        const QString &mode = columns.at(0);
        const QStringList openModes{QStringLiteral("drwxr-xr-x"), QStringLiteral("-rwxr-xr-x"),
                                    QStringLiteral("-rw-r--r--"), QStringLiteral("lrwxrwxrwx")};
        QVERIFY2(openModes.contains(mode), qPrintable(QStringLiteral("not open to everyone: ") + entry));
    }
}

void tst_Package::passesTheDesktopChecks_data()
{
    AddDesktopCheckRows();
}

void tst_Package::passesTheDesktopChecks()
{
    QFETCH(DesktopCheck, check);
    const QString fault = DesktopCheckFault(m_root, check);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

void tst_Package::controlNamesThePackage_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");

    QTest::newRow("Package") << QStringLiteral("Package") << PackageName;
    QTest::newRow("Version: the project's") << QStringLiteral("Version") << QStringLiteral(ORVANE_VERSION);
    QTest::newRow("Section") << QStringLiteral("Section") << QStringLiteral("graphics");
}

void tst_Package::controlNamesThePackage()
{
    QFETCH(QString, name);
    QFETCH(QString, value);
    QCOMPARE(field(name), value);
}

void tst_Package::controlNamesItsRelations_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("package");

    // Loaded at run time, so no tool can find it: without a platform plugin nothing shows.
    QTest::newRow("Depends qt6-qpa-plugins") << QStringLiteral("Depends") << QStringLiteral("qt6-qpa-plugins");
    QTest::newRow("Recommends fonts-liberation")
        << QStringLiteral("Recommends") << QStringLiteral("fonts-liberation");
    // Qt's Wayland platform plugin; without it Qt on a Wayland desktop takes XWayland, if any.
    QTest::newRow("Recommends qt6-wayland") << QStringLiteral("Recommends") << QStringLiteral("qt6-wayland");
}

void tst_Package::controlNamesItsRelations()
{
    QFETCH(QString, name);
    QFETCH(QString, package);
    const QString value = field(name);
    QVERIFY2(RelationNames(value).contains(package),
             qPrintable(QStringLiteral("%1 does not name %2: %3").arg(name, package, value)));
}

void tst_Package::controlDependsOnEveryLinkedLibrary_data()
{
    QTest::addColumn<QString>("library");

    // The libraries that the program links, whose packages dpkg-shlibdeps names.
    QTest::newRow("libQt6Widgets.so.6") << QStringLiteral("libQt6Widgets.so.6");
    QTest::newRow("libQt6Gui.so.6") << QStringLiteral("libQt6Gui.so.6");
    QTest::newRow("libQt6Core.so.6") << QStringLiteral("libQt6Core.so.6");
    QTest::newRow("libpng16.so.16") << QStringLiteral("libpng16.so.16");
    QTest::newRow("libjpeg.so.62") << QStringLiteral("libjpeg.so.62");
    QTest::newRow("libgif.so.7") << QStringLiteral("libgif.so.7");
}

void tst_Package::controlDependsOnEveryLinkedLibrary()
{
    QFETCH(QString, library);
    QString failure;
    const QString package = PackageOfLinkedLibrary(QDir(m_root).filePath(QStringLiteral("usr/lib/orvane/orvane")), library, &failure);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    const QString depends = field(QStringLiteral("Depends"));
    QVERIFY2(RelationNames(depends).contains(package),
             qPrintable(QStringLiteral("Depends does not name %1, which holds %2: %3").arg(package, library, depends)));
}

void tst_Package::executableIsStripped()
{
    const CommandRun describe = RunCommand(
        QStringLiteral("file"),
        {QStringLiteral("--brief"), QDir(m_root).filePath(QStringLiteral("usr/lib/orvane/orvane"))},
        ToolTimeoutMs);
    QVERIFY2(describe.failure.isEmpty(), qPrintable(describe.failure));
    const QString description = QString::fromLocal8Bit(describe.standardOutput).trimmed();
    QVERIFY2(description.startsWith(QLatin1String("ELF ")) && description.endsWith(QLatin1String(", stripped")),
             qPrintable(description));
}

// Debian's checks of a package against its policy, the pedantic ones included. Of those, the
// program's two pictures lie in /usr/lib on purpose: the program looks for them beside itself.
void tst_Package::passesLintian()
{
    const CommandRun lintian = RunCommand(
        QStringLiteral("lintian"),
        {QStringLiteral("--pedantic"), QStringLiteral("--display-info"), QStringLiteral("--no-tag-display-limit"),
         m_package},
        LintianTimeoutMs);
    QVERIFY2(lintian.failure.isEmpty(), qPrintable(lintian.failure));
    // One tag a line: "<severity letter>: <package>: <tag> [<where>]".
    QStringList tags;
    for (const QString &line : QString::fromUtf8(lintian.standardOutput).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const bool picturesBesideTheProgram
            = line.startsWith(QLatin1String("P: orvane: image-file-in-usr-lib [usr/lib/orvane/image"));
        if (!picturesBesideTheProgram)
            tags << line;
    }
    QVERIFY2(tags.isEmpty(), qPrintable(QStringLiteral("lintian reports:\n") + tags.join(QLatin1Char('\n'))));
}

// As Debian's reproducible builds ask: the same commit makes the same package, wherever and
// whenever it is built.
// Both under the same umask: cpack (of CMake 3.25) gives the three members of the .deb's own
// archive the modes that the umask leaves, which dpkg ignores. The modes inside the package do
// not depend on it (everyEntryIsRootsUnderUsr).
void tst_Package::twoBuildsMakeTheSamePackage()
{
    const QString failure = BuildTwiceAndCompare({QStringLiteral("-DCMAKE_BUILD_TYPE=RelWithDebInfo")},
                                                 QStringLiteral("DEB"), QStringLiteral("orvane_*.deb"), 022,
                                                 BuildTimeoutMs);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

QString tst_Package::foreignInstallation()
{
    const std::optional<SystemPackage> installed = InstalledPackage();
    if (IsInstalled(installed)) {
        if (installed->status == QLatin1String("ii") && installed->version == field(QStringLiteral("Version"))
            && SameContent(InstalledProgram, QDir(m_root).filePath(QStringLiteral("usr/lib/orvane/orvane")))) {
            return QString();
        }
        return QStringLiteral(
                   "the package %1 %2 is on this system already (status %3), and it is not this build's")
            .arg(PackageName, installed->version, installed->status);
    }
    for (const InstalledFile &file : InstalledFiles()) {
        const QFileInfo onSystem(QLatin1Char('/') + file.path);
        if (onSystem.exists() || onSystem.isSymLink())
            return QStringLiteral("%1 is on this system already, but no package %2 holds it")
                .arg(onSystem.filePath(), PackageName);
    }
    return QString();
}

// The package as a user gets it: apt-get installs it with what it depends on, the program
// starts from the PATH and shows the sample pictures installed with it, and once it is removed
// nothing of it is left.
void tst_Package::installsRunsAndRemovesOnCi()
{
    if (geteuid() != 0)
        QSKIP("installing the package changes the system, which this test does only as root on CI");
    if (qgetenv("CI") != "true")
        QSKIP("installing the package changes the system, which this test does only when CI=true says that it "
              "runs on CI");
    const SystemInstallLock lock;
    QVERIFY2(lock.acquire(LockTimeoutMs), "another run holds /run/lock/orvane-package-test.lock");
    if (const QString reason = foreignInstallation(); !reason.isEmpty())
        QSKIP(qPrintable(reason));

    SystemInstallation installation(m_package);
    QVERIFY2(installation.failure().isEmpty(), qPrintable(installation.failure()));
    QCOMPARE(InstalledPackage().value_or(SystemPackage()).version, field(QStringLiteral("Version")));
    for (const InstalledFile &file : InstalledFiles()) {
        const QString fault = InstalledFileFault(QStringLiteral("/"), file.path, file.kind);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    {
        const QImage first(InstalledProgramDirectory + QStringLiteral("/image1.bmp"));
        const QImage second(InstalledProgramDirectory + QStringLiteral("/image2.bmp"));
        QVERIFY(!first.isNull() && !second.isNull());
        const QTemporaryDir elsewhere;
        QVERIFY2(elsewhere.isValid(), qPrintable(elsewhere.errorString()));
        RunningProgram program(QStringLiteral("/usr/bin/orvane"), elsewhere.path());
        QString failure;
        const std::optional<XWindows::WindowId> window
            = program.waitForWindow(QStringLiteral("Orvane"), &failure);
        QVERIFY2(window, qPrintable(failure));
        MainWindowOnScreen onScreen(*window, 1);
        failure = onScreen.waitForClientArea(first);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QImage blank(MainWindowLayout::Box, QImage::Format_RGB32);
        blank.fill(Qt::white);
        failure = onScreen.waitForBoxes(first, second, blank, ShowTimeoutMs);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        failure = program.closeAndWaitForSuccess(*window);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    const QString failure = installation.remove();
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QVERIFY(!IsInstalled(InstalledPackage()));
    for (const InstalledFile &file : InstalledFiles()) {
        const QFileInfo left(QLatin1Char('/') + file.path);
        QVERIFY2(!left.exists() && !left.isSymLink(), qPrintable(left.filePath() + QStringLiteral(" is left")));
    }
    QVERIFY2(!QFileInfo::exists(InstalledProgramDirectory),
             qPrintable(InstalledProgramDirectory + QStringLiteral(" is left")));
}

int main(int argc, char *argv[])
{
    return RunInOwnXServer(argc, argv, [&] {
        tst_Package test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "tst_package.moc"
