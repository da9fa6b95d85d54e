#include <QByteArray>

#include "app/runapplication.h"

int main(int argc, char** argv)
{
    StartupSeams seams;
    // Timing runs and checks of the real program may shorten the splash.
    bool ok = false;
    const int splashMs = qEnvironmentVariableIntValue("KX_SPLASH_MINIMUM_MS", &ok);
    if (ok && splashMs >= 0)
        seams.splashMinimum = std::chrono::milliseconds(splashMs);
    return RunApplication(argc, argv, seams);
}
