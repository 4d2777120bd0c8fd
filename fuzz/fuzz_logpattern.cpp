// AutoSerialFileLogger's file-name pattern: parsed at construction, then
// turned into file names. Every pattern is put under a fresh scratch folder,
// so the names asked about on disk stay inside it.
#include <AutoSerialFileLogger.h>

#include <QDir>
#include <QTemporaryDir>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // No hyphen in the folder name: the pattern parser looks for the last one.
    static QTemporaryDir scratch(QDir::tempPath() + QStringLiteral("/fuzzlogpattern.XXXXXX"));
    if (!scratch.isValid())
        std::abort();
    const QString pattern = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    if (pattern.contains(QLatin1String("..")))
        return 0;
    const QString full = scratch.path() + QLatin1Char('/') + pattern;

    AutoSerialFileLogger logger(full);
    const QString first = logger.getFileName();
    const QString second = logger.getFileName();
    // A plain name is the pattern every time; a serial one changes per call.
    if (!first.startsWith(scratch.path()) || (first == full) != (second == full))
        std::abort();
    return 0;
}
