#include "Corvane.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QString>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

// Named locks are files in a private per-user folder, locked with flock():
// flock locks belong to the open file description, so two handles of one
// process exclude each other too, and the kernel drops the lock when the
// holder dies. The file name is a digest of the lock name, so no name can
// reach outside the folder. Lock files are never removed: removing one while
// another process has it open would let two holders in.

namespace {
QString fromUtf16(const char16_t *text)
{
    return text ? QString::fromUtf16(text) : QString();
}

// A folder of ours that only we can enter, and not a link to one.
bool privateFolderOfOurs(const QByteArray &folder)
{
    struct stat info;
    return lstat(folder.constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid()
        && (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

// Created 0700 when missing, refused when it is not a private folder of ours.
bool usableFolder(const QByteArray &folder)
{
    if (mkdir(folder.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    return privateFolderOfOurs(folder);
}

// Chosen by the user id alone, never by the environment: a session's
// process, a service and a cron job of one user must meet the same locks.
// The user's runtime folder when the system made one (private, cleared at
// logout), else a folder of our own in /tmp.
QByteArray lockFolder()
{
    const QByteArray user = QByteArray::number(qulonglong(geteuid()));
    const QByteArray runtime = "/run/user/" + user;
    if (privateFolderOfOurs(runtime) && usableFolder(runtime + "/tesk-locks"))
        return runtime + "/tesk-locks";
    const QByteArray shared = "/tmp/tesk-locks-" + user;
    return usableFolder(shared) ? shared : QByteArray();
}

QByteArray lockFile(const char16_t *name)
{
    const QByteArray folder = lockFolder();
    if (folder.isEmpty())
        return QByteArray();
    const QString text = fromUtf16(name);
    const QByteArray units(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    return folder + '/' + QCryptographicHash::hash(units, QCryptographicHash::Sha256).toHex() + ".lock";
}
}

std::int64_t osalFreeSpace(const char16_t *path)
{
    const QByteArray native = QFile::encodeName(fromUtf16(path));
    struct statvfs info;
    if (native.isEmpty() || statvfs(native.constData(), &info) != 0)
        return -1;
    return std::int64_t(info.f_bavail) * std::int64_t(info.f_frsize);
}

std::uintptr_t osalIpcLock(const char16_t *name)
{
    const QByteArray file = lockFile(name);
    if (file.isEmpty())
        return 0;
    const int fd = open(file.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return 0;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return 0;
    }
    // Handles are never 0, which means "not obtained".
    return std::uintptr_t(fd) + 1;
}

int osalIpcUnlock(std::uintptr_t handle)
{
    if (handle == 0)
        return -1;
    const int fd = int(handle - 1);
    flock(fd, LOCK_UN);
    return close(fd);
}
