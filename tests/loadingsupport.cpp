#include "loadingsupport.h"

#include <QDir>
#include <QFile>

QString WrittenTo(const QTemporaryDir &directory, const QByteArray &content, const QString &name)
{
    const QString path = directory.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return QString();
    return path;
}

QString Failure(const QString &path, const QString &reason)
{
    return QStringLiteral("Cannot load the picture %1: %2").arg(QDir::toNativeSeparators(path), reason);
}

const QString Damaged = QStringLiteral("the picture is damaged (cut short or inconsistent).");
