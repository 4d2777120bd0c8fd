#ifndef REPORTFILES_H
#define REPORTFILES_H

#include "CheckReport.h"

#include <QString>

// Where a report is kept: its JSON, its text and its chart side by side in
// the report folder, under a name no other report holds.
class ReportFiles
{
public:
    // "DorselDiagnosisTool-report-yyMMdd-hhmmss": the log folder's purge
    // takes reports with the log files.
    static QString baseName(const CheckReport &report);

    // Writes <folder><name>.json and .txt, the name being baseName() or,
    // when a report holds that name already, the first free one of
    // baseName()-2, -3, ...; an existing file is never replaced. With a
    // `chart` writer and a measurement to draw, <name>.png first, which
    // the report then names. Sets the report's savedAs; false with `error`
    // set when the JSON or the text could not be written.
    static bool write(CheckReport &report, const QString &folder, QString *error = nullptr,
                      const CheckReport::ChartWriter &chart = {});
    static constexpr int maxNameTries = 100;
};

#endif
