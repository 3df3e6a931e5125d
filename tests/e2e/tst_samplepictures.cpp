// The sample pictures and the user's own, in a build tree of the test's own: a copy of the
// sources is configured and built in a temporary directory, so that the test races no other
// test for the main build tree, and can change the sources. The build puts the samples beside
// the program only where they replace no picture of the user's, whatever rebuilds it; the
// install and the package always carry the samples, never the user's pictures.
#include "commands.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <filesystem>
#include <system_error>

#ifndef ORVANE_SOURCE_DIRECTORY
#error "ORVANE_SOURCE_DIRECTORY must give the directory of the sources to copy"
#endif
#ifndef ORVANE_CMAKE_COMMAND
#error "ORVANE_CMAKE_COMMAND must give the cmake to configure, build and install with"
#endif
#ifndef ORVANE_CPACK_COMMAND
#error "ORVANE_CPACK_COMMAND must give the cpack of that cmake"
#endif

namespace fs = std::filesystem;

namespace {

// A configure finds Qt; the whole program builds from nothing once; cpack's dpkg-shlibdeps reads
// every library that the program links. Generous, for a machine that runs many tests at once.
constexpr int ConfigureTimeoutMs = 120'000;
constexpr int BuildTimeoutMs = 600'000;
constexpr int ToolTimeoutMs = 180'000;

const QStringList PictureNames{QStringLiteral("image1.bmp"), QStringLiteral("image2.bmp")};

QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteAll(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// Tools must not take what the caller's environment may say of installing elsewhere.
QProcessEnvironment ToolEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DESTDIR"));
    return environment;
}

fs::path FileSystemPath(const QString &path)
{
    return fs::path(QFile::encodeName(path).constData());
}

// Copies the sources to target: everything at the top but what is hidden (.git) and build trees
// (the directories that hold a CMakeCache.txt); returns what went wrong, or an empty string.
QString CopySources(const QString &target)
{
    std::error_code error;
    fs::create_directories(FileSystemPath(target), error);
    for (const fs::directory_entry &entry : fs::directory_iterator(ORVANE_SOURCE_DIRECTORY, error)) {
        const fs::path name = entry.path().filename();
        if (name.string().starts_with('.') || fs::exists(entry.path() / "CMakeCache.txt"))
            continue;
        fs::copy(entry.path(), FileSystemPath(target) / name,
                 fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
        if (error)
            break;
    }
    if (!error)
        return QString();
    return QStringLiteral("cannot copy the sources from %1 to %2: %3")
        .arg(QStringLiteral(ORVANE_SOURCE_DIRECTORY), target, QString::fromStdString(error.message()));
}

// What to do to the build tree before it is built again.
enum class Rebuild {
    TouchSampleMaker, // the sample maker's source is newer than what was built from it
    ConfigureAgain,   // cmake runs again
    ChangeCompiler,   // every compile command changes, as after a compiler upgrade
    Clean,            // --target clean removes everything that the build made
};

} // namespace

Q_DECLARE_METATYPE(Rebuild)

class tst_SamplePictures : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void makesTheSamplesWhereThereAreNone();
    void keepsYourOwnPictures_data();
    void keepsYourOwnPictures();
    void replacesTheSamplesItMadeBefore();
    void installsTheSamples();
    void packagesTheSamples();

private:
    QString sourcePath(const QString &path) const { return m_work.filePath(QStringLiteral("source/") + path); }
    QString buildPath(const QString &path) const { return m_work.filePath(QStringLiteral("build/") + path); }
    QString besideProgram(const QString &name) const { return buildPath(QStringLiteral("app/") + name); }
    QString sampleMakerProgram() const { return besideProgram(QStringLiteral("make_sample_pictures")); }

    // Each runs cmake in the test's build tree; returns what went wrong, or an empty string.
    QString cmake(const QStringList &arguments, int timeoutMs) const;
    QString configure(const QStringList &settings = {}) const;
    QString build(const QString &target = QStringLiteral("sample_pictures")) const;

    // The pictures that the build's sample maker makes, by name.
    QHash<QString, QByteArray> samples(QString *failure) const;
    // Empty when directory holds the samples that the build makes; otherwise what differs.
    QString samplesFault(const QString &directory) const;

    QTemporaryDir m_work;
    QByteArray m_ownPicture;
};

void tst_SamplePictures::initTestCase()
{
    QVERIFY2(m_work.isValid(), qPrintable(m_work.errorString()));
    // A picture of the user's: a BMP as good as the samples, of other content and size.
    QImage own(120, 60, QImage::Format_RGB32);
    own.fill(qRgb(10, 200, 90));
    const QString ownPath = m_work.filePath(QStringLiteral("own.bmp"));
    QVERIFY(own.save(ownPath, "BMP"));
    m_ownPicture = ReadAll(ownPath);

    QString failure = CopySources(m_work.filePath(QStringLiteral("source")));
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    failure = configure();
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    failure = build();
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

QString tst_SamplePictures::cmake(const QStringList &arguments, int timeoutMs) const
{
    return RunCommand(QStringLiteral(ORVANE_CMAKE_COMMAND), arguments, timeoutMs, ToolEnvironment()).failure;
}

// Debug builds quickest, and the test needs no tests built: only the program and what installs
// with it.
QString tst_SamplePictures::configure(const QStringList &settings) const
{
    return cmake(QStringList{QStringLiteral("-S"), sourcePath(QString()), QStringLiteral("-B"), buildPath(QString()),
                             QStringLiteral("-G"), QStringLiteral("Ninja"), QStringLiteral("-DCMAKE_BUILD_TYPE=Debug"),
                             QStringLiteral("-DBUILD_TESTING=OFF")}
                     + settings,
                 ConfigureTimeoutMs);
}

QString tst_SamplePictures::build(const QString &target) const
{
    return cmake({QStringLiteral("--build"), buildPath(QString()), QStringLiteral("--target"), target},
                 BuildTimeoutMs);
}

QHash<QString, QByteArray> tst_SamplePictures::samples(QString *failure) const
{
    QHash<QString, QByteArray> made;
    const QTemporaryDir directory;
    *failure = directory.isValid()
        ? RunCommand(sampleMakerProgram(), {directory.path()}, ToolTimeoutMs).failure
        : directory.errorString();
    for (const QString &name : PictureNames)
        made.insert(name, ReadAll(QDir(directory.path()).filePath(name)));
    return made;
}

QString tst_SamplePictures::samplesFault(const QString &directory) const
{
    QString failure;
    const QHash<QString, QByteArray> made = samples(&failure);
    if (!failure.isEmpty())
        return failure;
    for (const QString &name : PictureNames) {
        const QString path = QDir(directory).filePath(name);
        if (ReadAll(path) != made.value(name))
            return QStringLiteral("%1 is not the sample that the build makes").arg(path);
    }
    return QString();
}

void tst_SamplePictures::makesTheSamplesWhereThereAreNone()
{
    const QString fault = samplesFault(buildPath(QStringLiteral("app")));
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

void tst_SamplePictures::keepsYourOwnPictures_data()
{
    QTest::addColumn<Rebuild>("rebuild");
    // Whether the sample maker is built anew, and so makes the samples anew.
    QTest::addColumn<bool>("rebuildsSampleMaker");

    QTest::newRow("the sample maker's source touched") << Rebuild::TouchSampleMaker << true;
    QTest::newRow("cmake run again") << Rebuild::ConfigureAgain << false;
    QTest::newRow("every compile command changed, as by a compiler upgrade") << Rebuild::ChangeCompiler << true;
    QTest::newRow("--target clean") << Rebuild::Clean << true;
}

// The user's own first picture stays through each rebuild, and the second, still the sample
// that the build put there, stays the sample.
void tst_SamplePictures::keepsYourOwnPictures()
{
    QFETCH(Rebuild, rebuild);
    QFETCH(bool, rebuildsSampleMaker);

    QVERIFY(WriteAll(besideProgram(QStringLiteral("image1.bmp")), m_ownPicture));
    const QDateTime builtBefore = QFileInfo(sampleMakerProgram()).lastModified();
    QString failure;
    switch (rebuild) {
    case Rebuild::TouchSampleMaker: {
        std::error_code error;
        fs::last_write_time(FileSystemPath(sourcePath(QStringLiteral("app/makesamplepictures.cpp"))),
                            fs::file_time_type::clock::now() + std::chrono::seconds(1), error);
        QVERIFY2(!error, error.message().c_str());
        break;
    }
    case Rebuild::ConfigureAgain:
        failure = configure();
        break;
    case Rebuild::ChangeCompiler:
        failure = configure({QStringLiteral("-DCMAKE_CXX_FLAGS=-DORVANE_ANOTHER_COMPILER")});
        break;
    case Rebuild::Clean:
        failure = build(QStringLiteral("clean"));
        break;
    }
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    failure = build();
    QVERIFY2(failure.isEmpty(), qPrintable(failure));

    QVERIFY2(ReadAll(besideProgram(QStringLiteral("image1.bmp"))) == m_ownPicture,
             "the build overwrote the user's image1.bmp");
    if (rebuildsSampleMaker)
        QVERIFY2(QFileInfo(sampleMakerProgram()).lastModified() > builtBefore, "the rebuild left the sample maker as it was");
    const QHash<QString, QByteArray> made = samples(&failure);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QVERIFY2(ReadAll(besideProgram(QStringLiteral("image2.bmp"))) == made.value(QStringLiteral("image2.bmp")),
             "image2.bmp, which the build put there, is no longer the sample");
}

// A sample maker that makes other samples, as after a change of its source, replaces the old
// sample beside the program, but not the user's picture.
void tst_SamplePictures::replacesTheSamplesItMadeBefore()
{
    QVERIFY(WriteAll(besideProgram(QStringLiteral("image1.bmp")), m_ownPicture));
    const QString makerSource = sourcePath(QStringLiteral("app/makesamplepictures.cpp"));
    QByteArray source = ReadAll(makerSource);
    const QByteArray size = "constexpr QSize PictureSize(100, 50);";
    QVERIFY2(source.contains(size), "the sample maker no longer gives the samples' size as the test expects");
    QVERIFY(WriteAll(makerSource, source.replace(size, "constexpr QSize PictureSize(100, 40);")));

    const QString failure = build();
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QCOMPARE(QImage(besideProgram(QStringLiteral("image2.bmp"))).size(), QSize(100, 40));
    QVERIFY2(ReadAll(besideProgram(QStringLiteral("image1.bmp"))) == m_ownPicture,
             "the build overwrote the user's image1.bmp");
}

// With the user's picture beside the program, installed from the same build tree.
void tst_SamplePictures::installsTheSamples()
{
    QVERIFY(WriteAll(besideProgram(QStringLiteral("image1.bmp")), m_ownPicture));
    QString failure = build(QStringLiteral("all"));
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    const QString prefix = m_work.filePath(QStringLiteral("installed/usr"));
    failure = cmake({QStringLiteral("--install"), buildPath(QString()), QStringLiteral("--prefix"), prefix},
                    ToolTimeoutMs);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    failure = samplesFault(prefix + QStringLiteral("/lib/orvane"));
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

// With the user's picture beside the program, packaged from the same build tree.
void tst_SamplePictures::packagesTheSamples()
{
    QVERIFY(WriteAll(besideProgram(QStringLiteral("image1.bmp")), m_ownPicture));
    const QString failure = build(QStringLiteral("all"));
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    const QString output = m_work.filePath(QStringLiteral("package"));
    CommandRun run = RunCommand(QStringLiteral(ORVANE_CPACK_COMMAND),
                                {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
                                 buildPath(QStringLiteral("CPackConfig.cmake")), QStringLiteral("-B"), output},
                                ToolTimeoutMs, ToolEnvironment(), m_work.path());
    QVERIFY2(run.failure.isEmpty(), qPrintable(run.failure));
    const QStringList packages = QDir(output).entryList({QStringLiteral("orvane_*.deb")}, QDir::Files);
    QCOMPARE(packages.size(), 1);
    const QString unpacked = m_work.filePath(QStringLiteral("unpacked"));
    run = RunCommand(QStringLiteral("dpkg-deb"),
                     {QStringLiteral("--extract"), QDir(output).filePath(packages.first()), unpacked}, ToolTimeoutMs);
    QVERIFY2(run.failure.isEmpty(), qPrintable(run.failure));
    const QString fault = samplesFault(unpacked + QStringLiteral("/usr/lib/orvane"));
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

QTEST_GUILESS_MAIN(tst_SamplePictures)

#include "tst_samplepictures.moc"
