#include <QByteArray>

#include "app/runapplication.h"

int main(int argc, char** argv)
{
    // The program draws everything with QPainter into raster buffers and
    // never uses OpenGL. Loading the X connection's GL integration brings in
    // the whole software renderer on machines without a GPU driver, about a
    // second of every start; it is skipped unless the user names one.
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "none");

    StartupSeams seams;
    // Timing runs and checks of the real program may shorten the splash.
    bool ok = false;
    const int splashMs = qEnvironmentVariableIntValue("KX_SPLASH_MINIMUM_MS", &ok);
    if (ok && splashMs >= 0)
        seams.splashMinimum = std::chrono::milliseconds(splashMs);
    return RunApplication(argc, argv, seams);
}
