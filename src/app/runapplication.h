#pragma once

#include <chrono>

// Values a test or a timing run may change; the defaults are the program's.
struct StartupSeams {
    // How long the splash stays up at least.
    std::chrono::milliseconds splashMinimum{1250};
};

// The whole start-up of the program: logging, the application object, the
// hand-over to a running copy, the splash, the main window and the event
// loop. Returns the process exit code.
int RunApplication(int argc, char** argv, const StartupSeams& seams = StartupSeams());

// The first-instance flag: false when another copy of this user was running
// when this one started (and "--forcenew" was not given).
bool IsFirstInstance();

// Registers the pictures compiled into the application library.
void RegisterAppResources();
