// Hands each input to LoadPicture as a file, the way the program meets its pictures, and
// checks what the loader promises: a picture or a reason, never both or neither, never a
// picture beyond the size limit, and nothing written anywhere, neither on Qt's message channel
// nor on standard error or standard output, where a library writes what it has to say. The
// time and the memory that a load may take are bounded by scripts/fuzz, through libFuzzer's
// -timeout, -rss_limit_mb and -malloc_limit_mb.
#include <picturelimits.h>
#include <pictureloading.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <sanitizer/common_interface_defs.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QString g_path;
// Where standard output and standard error go while a load runs.
int g_written = -1;

// Ends the run with a finding, in the sanitizers' report, which goes where the fuzzer's own
// output goes whatever a load does with standard error.
[[noreturn]] void Finding(const QString &what)
{
    __sanitizer_report_error_summary(qPrintable(what));
    std::abort();
}

void Broken(const char *promise, const LoadedPicture &loaded)
{
    Finding(QStringLiteral("the loader broke its promise: %1 (failure: \"%2\", picture %3 x %4)")
                .arg(QLatin1String(promise), loaded.failure)
                .arg(loaded.picture.width())
                .arg(loaded.picture.height()));
}

// Any message on Qt's channel is a finding: the loader reports through its result alone.
void AbortOnMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    Finding(QStringLiteral("a message on Qt's channel during a load: ") + message);
}

// Standard output and standard error, as they are outside a load (the terminal, or what the
// fuzzer's -close_fd_mask leaves), kept while a load writes into g_written instead.
struct Streams
{
    int output = dup(STDOUT_FILENO);
    int error = dup(STDERR_FILENO);
};

Streams CatchWhatIsWritten()
{
    const Streams outside;
    std::fflush(stdout);
    std::fflush(stderr);
    if (outside.output < 0 || outside.error < 0 || ftruncate(g_written, 0) != 0 || lseek(g_written, 0, SEEK_SET) != 0
        || dup2(g_written, STDOUT_FILENO) < 0 || dup2(g_written, STDERR_FILENO) < 0)
        Finding(QStringLiteral("cannot catch what a load writes"));
    return outside;
}

void RestoreAndCheckWhatIsWritten(const Streams &outside)
{
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(outside.output, STDOUT_FILENO);
    dup2(outside.error, STDERR_FILENO);
    close(outside.output);
    close(outside.error);
    struct stat written{};
    if (fstat(g_written, &written) != 0 || written.st_size != 0) {
        QFile caught;
        caught.open(g_written, QIODevice::ReadOnly, QFileDevice::DontCloseHandle);
        caught.seek(0);
        Finding(QStringLiteral("a load wrote on standard output or standard error: ") + QString::fromLocal8Bit(caught.read(400)));
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // Qt finds its image format plugins through the application object.
    static QCoreApplication application(*argc, *argv);
    static QTemporaryDir directory;
    static QTemporaryFile written;
    if (!directory.isValid() || !written.open()) {
        std::fprintf(stderr, "cannot make a temporary directory and file\n");
        std::abort();
    }
    g_path = directory.filePath(QStringLiteral("image1.bmp"));
    g_written = written.handle();
    // The sanitizers' reports, a finding's among them, go to standard error as it is now, even
    // while a load writes elsewhere; with -close_fd_mask the fuzzer points them at its own copy.
    __sanitizer_set_report_fd(reinterpret_cast<void *>(std::intptr_t(dup(STDERR_FILENO))));
    qInstallMessageHandler(AbortOnMessage);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    {
        QFile file(g_path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || file.write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(g_path));
            std::abort();
        }
    }

    const Streams outside = CatchWhatIsWritten();
    const LoadedPicture loaded = LoadPicture(g_path);
    RestoreAndCheckWhatIsWritten(outside);

    if (loaded.picture.isNull() == loaded.failure.isEmpty())
        Broken("a picture or a reason, not both nor neither", loaded);
    if (qint64(loaded.picture.width()) * loaded.picture.height() > MaxPicturePixels)
        Broken("no picture over the size limit", loaded);
    if (!loaded.failure.isEmpty() && !loaded.failure.startsWith(QStringLiteral("Cannot load the picture ")))
        Broken("a reason that names the file", loaded);
    return 0;
}
