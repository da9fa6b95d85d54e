#include "machine/framecontinuous.h"

#include <QDebug>
#include <QTimerEvent>

#include <cmath>

#include "controller/protocol.h"
#include "ui_framecontinuous.h"

namespace {
// Closer than this between two polls: the head has come to rest.
constexpr float kRestDistance = 0.1f;
constexpr int kTickMs = 20;
} // namespace

FrameContinuous::FrameContinuous(QWidget* parent, Protocol* framingProtocol, const JobOutputOptions& frameOptions,
                                 float frameSpeed, float framePower, bool laserOn, const QVector<Point2>& path)
    : QDialog(parent),
      ui(std::make_unique<Ui::FrameContinuous>()),
      protocol(framingProtocol),
      options(frameOptions),
      speed(frameSpeed),
      power(framePower),
      laser(laserOn),
      outline(path)
{
    ui->setupUi(this);
    // Every 20 ms rather than whenever the loop is idle: each tick asks the
    // machine for its position, and a busy loop would flood a serial line
    // with status requests and hold a core.
    startTimer(kTickMs, Qt::CoarseTimer);
}

FrameContinuous::~FrameContinuous() = default;

void FrameContinuous::timerEvent(QTimerEvent*)
{
    if (!protocol || !protocol->CanSend()) {
        close();
        return;
    }
    float x = 0.0f;
    float y = 0.0f;
    if (!protocol->QueryPositionXY(x, y))
        return;
    qDebug("Framing: head at %g, %g", double(x), double(y));
    const Point2 position(x, y);
    if (positionSeen && std::hypot(position.x - lastPosition.x, position.y - lastPosition.y) < kRestDistance) {
        // The laser is lit only when the frame was asked with it.
        if (protocol->ShowTightFrame(outline, options, speed, laser ? power : 0.0f, false, false))
            ++framesTraced;
    }
    lastPosition = position;
    positionSeen = true;
}
