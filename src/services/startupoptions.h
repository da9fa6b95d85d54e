#pragma once

#include <QString>

// Options that start-up needs before the preferences file is read, kept in a
// small file of their own ("startup.json" in the settings folder).
namespace StartupOptions {

QString FilePath(const QString& settingsFolder);

// "ReuseSingleInstance": hand a file to a running copy instead of starting
// another. On when the file or the key is missing or unreadable.
bool ReadReuseSingleInstance(const QString& settingsFolder);

// Writes the option; false with `error` set when the file cannot be written.
bool WriteReuseSingleInstance(const QString& settingsFolder, bool on, QString* error = nullptr);

// "CommandPortAllAddresses": let the command port listen on every address of
// this host, so that programs on other hosts can drive the window. Its
// commands start the machine and carry no password, so it is off unless the
// file holds true.
bool ReadCommandPortAllAddresses(const QString& settingsFolder);
bool WriteCommandPortAllAddresses(const QString& settingsFolder, bool on, QString* error = nullptr);

} // namespace StartupOptions
