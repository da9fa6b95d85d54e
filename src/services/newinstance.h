#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Starting the program again as a separate process: for another profile,
// for a new window, or on a temporary settings folder.

// The argument list of the new copy. With `keepArguments` the running copy's
// arguments (without the program) are kept, less every "--forcenew", every
// "--prefsdir" together with the folder that follows it (left alone, that
// folder would be opened as a project) and every "--restore" with its file
// (that work is this copy's now). Then "--forcenew", then "--prefsdir" and
// `settingsFolder` when one is given, then `extra`, and without
// `keepArguments` a non-empty `file` last.
QStringList NewInstanceArguments(const QStringList& runningArguments, const QString& settingsFolder,
                                 bool keepArguments, const QString& file, const QStringList& extra = {});

// Starts the running program's own file, detached, with NewInstanceArguments
// of this copy's arguments. False, with the reason, when the start failed;
// the running copy goes on in every case.
bool StartNewInstance(const QString& settingsFolder, bool keepArguments, const QString& file,
                      QString* error = nullptr, const QStringList& extra = {});

// How the process is started: the program, its arguments; returns whether
// it started. Tests install their own; an empty function restores
// QProcess::startDetached. Returns the starter installed before.
using InstanceStarter = std::function<bool(const QString& program, const QStringList& arguments)>;
InstanceStarter SetInstanceStarter(InstanceStarter starter);
