/*
 * Saves the variable's old state before changing it and puts it back on destruction; guards on one
 * name must therefore end in reverse order.
 */
#pragma once

#include <QByteArray>

// Sets (or unsets, for null) an environment variable for one scope.
class EnvGuard
{
public:
    EnvGuard(const char* name, const char* value) : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name))
    {
        if (value)
            qputenv(name, value);
        else
            qunsetenv(name);
    }
    ~EnvGuard()
    {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;

private:
    // Only the pointer is kept: the name must outlive the guard.
    const char* name_;
    bool had_;
    QByteArray old_;
};
