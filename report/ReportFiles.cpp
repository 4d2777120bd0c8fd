#include "ReportFiles.h"

#include "LogFolder.h"
#include "ReportJson.h"
#include "ReportText.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>

namespace {
// Takes a name nobody holds: false when the file exists already.
bool claim(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::NewOnly);
}

bool writeFile(const QString &path, const QByteArray &data, QString *error)
{
    // Replaces only the empty file claim() made.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.commit())
        return true;
    if (error)
        *error = path + QStringLiteral(": ") + file.errorString();
    return false;
}
}

QString ReportFiles::baseName(const CheckReport &report)
{
    return QLatin1String(LogFolder::fileTag) + QStringLiteral("report-")
         + report.time.toString(QStringLiteral("yyMMdd-hhmmss"));
}

bool ReportFiles::write(CheckReport &report, const QString &folder, QString *error,
                        const CheckReport::ChartWriter &chart)
{
    const QString json = QStringLiteral(".json");
    const QString text = QStringLiteral(".txt");
    for (int n = 1; n <= maxNameTries; ++n) {
        const QString base = folder + baseName(report) + (n == 1 ? QString() : QStringLiteral("-%1").arg(n));
        if (!claim(base + json)) {
            if (QFile::exists(base + json))
                continue;
            // Not there and not creatable: the folder is the trouble.
            return writeFile(base + json, QByteArray(), error);
        }
        if (!claim(base + text)) {
            QFile::remove(base + json);
            continue;
        }
        report.savedAs = base;
        const QString png = base + QStringLiteral(".png");
        report.chartFile.clear();
        if (chart && !report.bandwidth.figures.samples.isEmpty() && claim(png)) {
            if (chart(report, png))
                report.chartFile = QFileInfo(png).fileName();
            else
                QFile::remove(png);
        }
        return writeFile(base + json, QJsonDocument(ReportJson::of(report)).toJson(), error)
            && writeFile(base + text, ReportText::of(report).toUtf8(), error);
    }
    if (error)
        *error = folder + baseName(report) + QStringLiteral(": no free report name");
    return false;
}
