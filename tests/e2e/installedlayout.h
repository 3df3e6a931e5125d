#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

// What an installation of Orvane holds, as its install rules and its Debian package lay it
// out, with paths relative to the root that it is installed under: the prefix is <root>/usr,
// so that a tree installed by CMake, a package's contents and the system itself read alike.

enum class InstalledKind {
    Program,       // the executable, a regular file that can run
    SamplePicture, // a picture made by the build, installed beside the executable byte for byte
    ProgramLink,   // the name in the PATH: a relative symbolic link that resolves to the program
    ScalableIcon,  // an SVG picture
    RenderedIcon,  // a PNG picture of the size that its directory names, such as 48x48
    Compressed,    // compressed by gzip as Debian policy asks: at the highest level, with no name or time
    DesktopFile,   // another file that desktops read
    Document,      // a text for people to read
};
Q_DECLARE_METATYPE(InstalledKind)

struct InstalledFile
{
    QString path;
    InstalledKind kind;
};

const QList<InstalledFile> &InstalledFiles();

// Adds the columns "path" and "kind" and a row for every installed file, for a _data function.
void AddInstalledFileRows();

// Empty when root holds path as kind requires; otherwise what is wrong.
QString InstalledFileFault(const QString &root, const QString &path, InstalledKind kind);

// The files and links under root that belong to no installed file.
QStringList UnexpectedFiles(const QString &root);

// The value of key in the [Desktop Entry] group of a desktop entry's text; empty when it has none.
QString DesktopEntryValue(const QString &entry, const QString &key);

// What desktops check of the files that they read.
enum class DesktopCheck {
    DesktopEntry,       // desktop-file-validate passes the entry
    Metainfo,           // appstreamcli passes the metainfo file alone
    MetainfoInTree,     // appstreamcli passes it with what it refers to in the tree: the entry
    EntryNamesItsFiles, // the entry's command and icon are the installed ones
};
Q_DECLARE_METATYPE(DesktopCheck)

// Adds the column "check" and a row for every desktop check, for a _data function.
void AddDesktopCheckRows();

// Empty when the installation under root passes check; otherwise what is wrong.
QString DesktopCheckFault(const QString &root, DesktopCheck check);
