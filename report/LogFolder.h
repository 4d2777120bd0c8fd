#ifndef LOGFOLDER_H
#define LOGFOLDER_H

#include <QDateTime>
#include <QString>

// The program's log folder: where it is, making it, and clearing out the
// program's own log files once they are too old.
class LogFolder
{
public:
    // `path` ends in '/'.
    explicit LogFolder(const QString &path);

    // "Tesk/Log/Common/" under the user's documents folder, absolute.
    static QString documentsLogPath();

    QString path() const { return folder; }

    // Creates the folder and every missing parent, each for the owner
    // alone (0700), and makes the folder itself so if it was not.
    bool make() const;

    // Deletes this program's log files (names holding fileTag) whose last
    // change lies more than maxAgeDays calendar days before `now`. Hidden
    // files and subfolders are left alone.
    void purge(const QDateTime &now) const;

    // The pattern for AutoSerialFileLogger: dated, serially numbered files.
    QString logFilePattern() const;

    static constexpr int maxAgeDays = 30;
    static const char fileTag[];

private:
    QString folder;
};

#endif
