// Logs one line through an installed TeskBase and checks the file.
#include <LogSystem.h>
#include <ResponseCompound.h>
#include <SimpleFileLogger.h>

#include <QFile>

#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: teskbase_consumer <log file>\n");
        return 2;
    }
    const QString fileName = QString::fromLocal8Bit(argv[1]);

    SimpleFileLogger logger(fileName, false);
    LogSystem *system = LogSystem::getSysLogSystem();
    const int module = system->registerLoggedModule(QStringLiteral("Consumer"));
    system->setLogger(&logger);
    system->setLogLevel(LogSystem::MajorMsg);
    system->startLog();
    system->log(module, LogSystem::MajorMsg, QStringLiteral("consumer %d"), 42);
    system->stopLog();
    system->setLogger(nullptr);

    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return 1;
    const QList<QByteArray> lines = file.readAll().split('\n');
    const bool logged = lines.size() == 3 && lines.at(0).startsWith("------------------- Log file started at ")
        && lines.at(1).startsWith("MAJOR MSG     ") && lines.at(1).endsWith(" Consumer : consumer 42")
        && lines.at(2).isEmpty();

    ResponseCompoundSpec spec;
    spec.addYesNoSpec(ResponseYNSpec::YesOrNo);
    ResponseCompound answers(spec);
    answers.setYesNoResponse(0, 1);
    const bool answered = answers.getYesNoResponse(0).value == 1;

    std::printf("log line %s, response model %s\n", logged ? "ok" : "WRONG", answered ? "ok" : "WRONG");
    return logged && answered ? 0 : 1;
}
