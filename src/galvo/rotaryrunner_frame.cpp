/*
 * Projects the outline of one slice at a time while the rotary axis holds the part at that slice.
 * StepSegment stops the framing, turns the axis and starts the timer again; timerEvent then hands
 * the outline to the protocol and keeps the frame running. The protocol and the slices have to be
 * set before the first show, which starts framing the current slice. The waits during a move block
 * the calling thread, so no timer or key events are handled until they end.
 */
#include "galvo/rotaryrunner_frame.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QThread>
#include <QTimerEvent>

#include "controller/protocol.h"
#include "foundation/clock.h"
#include "document/shape.h"

namespace {

constexpr int kRfTickMs = 20;
constexpr qint64 kRfWaitMs = 5000;

// Waits while the condition holds, at most 5 s on the steady clock (which
// tests move on), looking every 10 ms.
template <typename Fn>
void RfWait(Fn&& busy)
{
    // Running out of time is not reported: the caller carries on as if the condition had cleared.
    const qint64 until = Clock::SteadyMs() + kRfWaitMs;
    while (busy() && Clock::SteadyMs() < until)
        QThread::msleep(10);
}

// A short pause on the same clock.
void RfPause(qint64 ms)
{
    const qint64 until = Clock::SteadyMs() + ms;
    while (Clock::SteadyMs() < until)
        QThread::msleep(1);
}

} // namespace

RotaryRunner_Frame::RotaryRunner_Frame(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("RotaryRunner_Frame"));
    setWindowTitle(tr("Rotary Framing"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    resize(259, 120);
    auto* layout = new QGridLayout(this);
    pbPrevSlice = new QPushButton(tr("Previous Slice"), this);
    pbPrevSlice->setObjectName(QStringLiteral("pbPrevSlice"));
    pbNextSlice = new QPushButton(tr("Next Slice"), this);
    pbNextSlice->setObjectName(QStringLiteral("pbNextSlice"));
    for (QPushButton* b : {pbPrevSlice, pbNextSlice}) {
        b->setMinimumHeight(50);
        // Buttons in a QDialog are auto-default, so Enter would otherwise press one and turn the
        // axis.
        b->setAutoDefault(false);
        // Arrow keys on a button step the slices instead of moving focus.
        b->installEventFilter(this);
    }
    lblStatus = new QLabel(tr("Framing slice 1 of 5"), this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setAlignment(Qt::AlignCenter);
    layout->addWidget(pbPrevSlice, 0, 0);
    layout->addWidget(pbNextSlice, 0, 1);
    layout->addWidget(lblStatus, 1, 0, 1, 2);
    // Slots are matched by object name, so the names must be set before this call.
    QMetaObject::connectSlotsByName(this);
}

// May still send StopFrame, so the protocol has to outlive the dialog.
RotaryRunner_Frame::~RotaryRunner_Frame() { EndFraming(); }

void RotaryRunner_Frame::SetProtocol(Protocol* p, const GalvoRotarySettings& s)
{
    protocol = p;
    settings = s;
}

// Drops slices with nothing to draw but leaves at least one, so a list that had entries never
// becomes empty: of three empty slices, the last remains. After an erase the index stays put,
// because the next slice has moved into its place.
void RotaryRunner_Frame::SetSlices(std::vector<FrameSlice> list)
{
    slices = std::move(list);
    for (size_t i = 0; i < slices.size() && slices.size() > 1;) {
        if (slices[i].outline.isEmpty())
            slices.erase(slices.begin() + long(i));
        else
            ++i;
    }
}

// Can be called repeatedly: without a running timer it does nothing, so StopFrame is sent once for
// each framing.
void RotaryRunner_Frame::EndFraming()
{
    if (!frameTimer)
        return;
    killTimer(frameTimer);
    frameTimer = 0;
    if (protocol)
        protocol->StopFrame();
}

void RotaryRunner_Frame::StepSegment(int delta)
{
    EndFraming();
    const int count = int(slices.size());
    if (count < 1)
        return;
    // Wraps both ways. C++ keeps the sign in a remainder, so with 5 slices a step back from 0
    // gives -1, and adding 5 makes it 4.
    current = ((current + delta) % count + count) % count;
    const int target = slices[size_t(current)].slice.steps;
    if (protocol && target != lastCommanded) {
        RfWait([this] { return protocol->IsJobRunning(); });
        // The target is an absolute place, unlike the relative moves of repeat marking. It is
        // remembered only if accepted, so a refused move is tried again on the next step to that
        // slice.
        if (protocol->MoveAxis(0, settings.minSpeed, settings.maxSpeed, settings.accelTime,
                               target, false)) {
            lastCommanded = target;
            // Gives the move time to begin; the wait below could otherwise find the axis still at
            // rest and end at once.
            RfPause(30);
            lblStatus->setText(tr("Framing segment %0 of %1").arg(current + 1).arg(count));
            RfWait([this] { return protocol->IsAxisMoving() || protocol->IsJobRunning(); });
        }
    }
    if (!frameTimer) {
        // Every 20 ms: often enough to keep the pointer moving, without
        // holding a core or flooding the board.
        frameTimer = startTimer(kRfTickMs, Qt::CoarseTimer);
        // No slice has this index, so the next tick loads the outline again after the path is
        // reset.
        shown = -1;
        if (protocol)
            protocol->ResetFramePath();
    }
}

void RotaryRunner_Frame::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!firstShow)
        return;
    firstShow = false;
    StepSegment(0);
}

void RotaryRunner_Frame::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != frameTimer) {
        QDialog::timerEvent(event);
        return;
    }
    if (!protocol || !protocol->IsConnected() || slices.empty())
        return;
    // The outline is loaded only when the slice changes, while RunFrame is called on each tick
    // that gets that far.
    if (current != shown) {
        protocol->SetFramePath(slices[size_t(current)].outline, 0, 0);
        shown = current;
    }
    if (protocol->IsExternalStopTriggered()) {
        close();
        return;
    }
    protocol->RunFrame();
}

void RotaryRunner_Frame::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down:
    case Qt::Key_PageDown:
        StepSegment(-1);
        return;
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_PageUp:
        StepSegment(+1);
        return;
    default:
        // Other keys keep their dialog meaning, such as Escape to close.
        QDialog::keyPressEvent(event);
    }
}

bool RotaryRunner_Frame::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Left || key == Qt::Key_Up || key == Qt::Key_Right || key == Qt::Key_Down) {
            keyPressEvent(static_cast<QKeyEvent*>(event));
            // Reporting the key as handled keeps the button from using it to move the focus.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
