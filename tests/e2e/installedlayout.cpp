#include "installedlayout.h"

#include "commands.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTest>
#include <QXmlStreamReader>

#include <filesystem>
#include <system_error>

#ifndef ORVANE_SAMPLE_PICTURES
#error "ORVANE_SAMPLE_PICTURES must give the directory in which the build makes the sample pictures"
#endif

namespace {

const QString ProgramPath = QStringLiteral("usr/lib/orvane/orvane");
const QString LinkPath = QStringLiteral("usr/bin/orvane");
const QString EntryPath = QStringLiteral("usr/share/applications/org.orvane.Orvane.desktop");
const QString IconDirectory = QStringLiteral("usr/share/icons/hicolor/scalable/apps");
const QString MetainfoPath = QStringLiteral("usr/share/metainfo/org.orvane.Orvane.metainfo.xml");
const QString DocumentDirectory = QStringLiteral("usr/share/doc/orvane");
// The sizes at which the build renders the icon.
constexpr int IconSizes[] = {16, 24, 32, 48, 64, 128, 256};

// The validators look at local files only.
constexpr int ValidatorTimeoutMs = 60'000;

QString Under(const QString &root, const QString &path)
{
    return QDir(root).filePath(path);
}

QString ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString ProgramFault(const QFileInfo &file)
{
    if (file.isSymLink() || !file.isFile())
        return QStringLiteral("%1 is not a regular file").arg(file.filePath());
    return file.isExecutable() ? QString() : QStringLiteral("%1 cannot be run").arg(file.filePath());
}

QString SamplePictureFault(const QFileInfo &file)
{
    if (file.isSymLink() || !file.isFile())
        return QStringLiteral("%1 is not a regular file").arg(file.filePath());
    const QString made = QStringLiteral(ORVANE_SAMPLE_PICTURES "/") + file.fileName();
    QFile installed(file.filePath());
    QFile original(made);
    if (!installed.open(QIODevice::ReadOnly) || !original.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read %1 or %2").arg(file.filePath(), made);
    return installed.readAll() == original.readAll()
        ? QString()
        : QStringLiteral("%1 differs from the picture that the build made, %2").arg(file.filePath(), made);
}

// The link is relative, so that the tree still works where a package or DESTDIR moves it.
QString ProgramLinkFault(const QString &root, const QFileInfo &link)
{
    if (!link.isSymLink())
        return QStringLiteral("%1 is not a symbolic link").arg(link.filePath());
    std::error_code error;
    const std::filesystem::path target
        = std::filesystem::read_symlink(QFile::encodeName(link.filePath()).constData(), error);
    if (error)
        return QStringLiteral("cannot read the link %1: %2")
            .arg(link.filePath(), QString::fromStdString(error.message()));
    if (target.is_absolute())
        return QStringLiteral("%1 points to the absolute path %2")
            .arg(link.filePath(), QString::fromStdString(target));
    const QString program = QFileInfo(Under(root, ProgramPath)).canonicalFilePath();
    if (link.canonicalFilePath().isEmpty() || link.canonicalFilePath() != program) {
        return QStringLiteral("%1 points to %2, which resolves to \"%3\" and not to the program %4")
            .arg(link.filePath(), QString::fromStdString(target), link.canonicalFilePath(), program);
    }
    return QString();
}

QString ScalableIconFault(const QFileInfo &file)
{
    if (!file.isFile())
        return QStringLiteral("%1 is not a file").arg(file.filePath());
    QXmlStreamReader reader(ReadAll(file.filePath()));
    if (!reader.readNextStartElement() || reader.name() != QLatin1String("svg")
        || reader.namespaceUri() != QLatin1String("http://www.w3.org/2000/svg")) {
        return QStringLiteral("%1 is not an SVG picture: %2").arg(file.filePath(), reader.errorString());
    }
    return QString();
}

// The theme's directories are <size>/apps, such as 48x48/apps.
QString RenderedIconFault(const QFileInfo &file)
{
    const QString sizeDirectory = QFileInfo(file.path()).path().section(QLatin1Char('/'), -1);
    const QImage icon(file.filePath(), "PNG");
    if (icon.isNull())
        return QStringLiteral("%1 is not a PNG picture").arg(file.filePath());
    const QString size = QStringLiteral("%1x%2").arg(icon.width()).arg(icon.height());
    return size == sizeDirectory ? QString() : QStringLiteral("%1 measures %2").arg(file.filePath(), size);
}

// RFC 1952: the magic bytes, the method, the flags (bit 3 says a file name follows), four
// bytes of modification time, and the extra flags, 2 for the highest level.
QString CompressedFault(const QFileInfo &file)
{
    QFile compressed(file.filePath());
    if (!compressed.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read %1").arg(file.filePath());
    const QByteArray header = compressed.read(10);
    if (header.size() < 10 || header.at(0) != '\x1f' || header.at(1) != '\x8b' || header.at(2) != 8)
        return QStringLiteral("%1 is not compressed by gzip").arg(file.filePath());
    if (header.at(3) & 0x08)
        return QStringLiteral("%1 holds the name of the file that it was made from").arg(file.filePath());
    if (header.mid(4, 4) != QByteArray(4, '\0'))
        return QStringLiteral("%1 holds the time at which it was made").arg(file.filePath());
    if (header.at(8) != 2)
        return QStringLiteral("%1 is not compressed at the highest level").arg(file.filePath());
    return QString();
}

// A menu starts the entry's command from the PATH, where the installation puts only the link,
// and looks its icon up by name in the icon theme.
QString EntryNamesItsFilesFault(const QString &root)
{
    const QString entry = ReadAll(Under(root, EntryPath));
    const QString command = DesktopEntryValue(entry, QStringLiteral("Exec")).section(QLatin1Char(' '), 0, 0);
    const QString started = QFileInfo(Under(root, QStringLiteral("usr/bin/") + command)).canonicalFilePath();
    if (command.isEmpty() || started != QFileInfo(Under(root, ProgramPath)).canonicalFilePath())
        return QStringLiteral("the entry's command \"%1\" does not start the installed program").arg(command);
    const QString icon = DesktopEntryValue(entry, QStringLiteral("Icon"));
    if (icon.isEmpty()
        || !QFileInfo(Under(root, IconDirectory + QLatin1Char('/') + icon + QStringLiteral(".svg"))).isFile())
        return QStringLiteral("the entry's icon \"%1\" is not in %2").arg(icon, IconDirectory);
    return QString();
}

} // namespace

const QList<InstalledFile> &InstalledFiles()
{
    static const QList<InstalledFile> files = [] {
        QList<InstalledFile> files{
            {ProgramPath, InstalledKind::Program},
            {QStringLiteral("usr/lib/orvane/image1.bmp"), InstalledKind::SamplePicture},
            {QStringLiteral("usr/lib/orvane/image2.bmp"), InstalledKind::SamplePicture},
            {LinkPath, InstalledKind::ProgramLink},
            {EntryPath, InstalledKind::DesktopFile},
            {IconDirectory + QStringLiteral("/org.orvane.Orvane.svg"), InstalledKind::ScalableIcon},
            {MetainfoPath, InstalledKind::DesktopFile},
            {QStringLiteral("usr/share/man/man1/orvane.1.gz"), InstalledKind::Compressed},
            {DocumentDirectory + QStringLiteral("/changelog.gz"), InstalledKind::Compressed},
            {DocumentDirectory + QStringLiteral("/copyright"), InstalledKind::Document},
        };
        for (const int size : IconSizes) {
            files.append({QStringLiteral("usr/share/icons/hicolor/%1x%1/apps/org.orvane.Orvane.png").arg(size),
                          InstalledKind::RenderedIcon});
        }
        return files;
    }();
    return files;
}

void AddInstalledFileRows()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<InstalledKind>("kind");
    for (const InstalledFile &file : InstalledFiles())
        QTest::newRow(qPrintable(file.path)) << file.path << file.kind;
}

QString InstalledFileFault(const QString &root, const QString &path, InstalledKind kind)
{
    const QFileInfo file(Under(root, path));
    if (!file.exists() && !file.isSymLink())
        return QStringLiteral("%1 is missing").arg(file.filePath());
    switch (kind) {
    case InstalledKind::Program:
        return ProgramFault(file);
    case InstalledKind::SamplePicture:
        return SamplePictureFault(file);
    case InstalledKind::ProgramLink:
        return ProgramLinkFault(root, file);
    case InstalledKind::ScalableIcon:
        return ScalableIconFault(file);
    case InstalledKind::RenderedIcon:
        return RenderedIconFault(file);
    case InstalledKind::Compressed:
        return CompressedFault(file);
    case InstalledKind::DesktopFile:
    case InstalledKind::Document:
        return file.isFile() && file.size() > 0
            ? QString()
            : QStringLiteral("%1 is not a file with content").arg(file.filePath());
    }
    return QStringLiteral("unknown kind of file %1").arg(int(kind));
}

QStringList UnexpectedFiles(const QString &root)
{
    QStringList expected;
    for (const InstalledFile &file : InstalledFiles())
        expected << file.path;
    QStringList unexpected;
    // QDir::System lists broken links too.
    QDirIterator entries(root, QDir::Files | QDir::System | QDir::Hidden, QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QString path = QDir(root).relativeFilePath(entries.next());
        if (!expected.contains(path))
            unexpected << path;
    }
    return unexpected;
}

QString DesktopEntryValue(const QString &entry, const QString &key)
{
    bool inMainGroup = false;
    for (const QString &line : entry.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1Char('[')))
            inMainGroup = line.trimmed() == QLatin1String("[Desktop Entry]");
        else if (inMainGroup && line.section(QLatin1Char('='), 0, 0).trimmed() == key)
            return line.section(QLatin1Char('='), 1).trimmed();
    }
    return QString();
}

void AddDesktopCheckRows()
{
    QTest::addColumn<DesktopCheck>("check");
    QTest::newRow("desktop-file-validate passes the entry") << DesktopCheck::DesktopEntry;
    QTest::newRow("appstreamcli passes the metainfo") << DesktopCheck::Metainfo;
    QTest::newRow("appstreamcli passes the metainfo in the tree") << DesktopCheck::MetainfoInTree;
    QTest::newRow("the entry names the installed command and icon") << DesktopCheck::EntryNamesItsFiles;
}

QString DesktopCheckFault(const QString &root, DesktopCheck check)
{
    switch (check) {
    case DesktopCheck::DesktopEntry:
        return RunCommand(QStringLiteral("desktop-file-validate"), {Under(root, EntryPath)}, ValidatorTimeoutMs)
            .failure;
    case DesktopCheck::Metainfo:
        return RunCommand(QStringLiteral("appstreamcli"),
                          {QStringLiteral("validate"), QStringLiteral("--pedantic"), QStringLiteral("--no-net"),
                           Under(root, MetainfoPath)},
                          ValidatorTimeoutMs)
            .failure;
    case DesktopCheck::MetainfoInTree:
        return RunCommand(QStringLiteral("appstreamcli"),
                          {QStringLiteral("validate-tree"), QStringLiteral("--pedantic"), QStringLiteral("--no-net"), root},
                          ValidatorTimeoutMs)
            .failure;
    case DesktopCheck::EntryNamesItsFiles:
        return EntryNamesItsFilesFault(root);
    }
    return QStringLiteral("unknown check %1").arg(int(check));
}
