#ifndef MODULELOG_H
#define MODULELOG_H

#include <QString>

#include <atomic>

// A component's handle on the program log: the module name it logs under,
// its id in the log system (registered on first use, then kept), and one
// call per level the program uses. Each name is defined once, in ModuleLogs
// below, and shared by every class that logs under it.
class ModuleLog
{
public:
    explicit constexpr ModuleLog(const char *name) : module(name), id(unregistered) {}
    ModuleLog(const ModuleLog &) = delete;
    ModuleLog &operator=(const ModuleLog &) = delete;

    void critical(const QString &text) const;  // level 1
    void major(const QString &text) const;     // level 4
    void minor(const QString &text) const;     // level 6
    void write(int level, const QString &text) const;

    QString name() const { return QString::fromLatin1(module); }

private:
    int moduleId() const;

    static constexpr int unregistered = -2;

    const char *module;
    mutable std::atomic<int> id;
};

#endif
