/*
 * Composes one line of text from a state code, job times and mode flags, and drives the progress
 * bar beside it. Apart from SetProgress, which writes straight to the bar, the setters return
 * early when nothing they track has changed, store the new value and call UpdateText. UpdateText
 * rebuilds the whole line from the stored fields, so no setter needs to know what the others put
 * there.
 */
#include "machine/laserstatus.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>

#include <cmath>

#include "ui_laserstatus.h"

namespace {

// The line's words are translated in the status line's own context.
QString Word(const char* text, const char* comment)
{
    // Looked up on every call rather than cached, so the next UpdateText after a language change
    // gets the new words.
    return QCoreApplication::translate("CoreGui/laserstatus", text, comment);
}

QString StateWord(int state)
{
    switch (state) {
    case 0:
        return Word("Disconnected", "laser is not connected");
    case 1:
        return Word("Ready", "laser is connected and idle");
    case 2:
        return Word("Busy", "laser is busy or working");
    case 3:
        return Word("Framing", "laser is moving in a frame around the job");
    case 4:
        return Word("Paused", "a job is paused");
    default:
        return Word("Unknown", "laser status is unknown");
    }
}

QString TwoDigits(int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }

// Rounds halves away from zero, so 59.5 becomes 60; -1 stays -1 and keeps its meaning of no job.
int RoundToInt(float v) { return int(std::lround(double(v))); }

} // namespace

LaserStatus::LaserStatus(QWidget* parent) : QFrame(parent), ui(std::make_unique<Ui::LaserStatus>())
{
    ui->setupUi(this);
    // Controller text never reaches this label, but the line is plain text
    // all the same: nothing in it is read as markup.
    ui->lblStatus->setTextFormat(Qt::PlainText);
}

// Defined here because unique_ptr needs the complete Ui::LaserStatus to delete it, and the header
// only forward-declares that type.
LaserStatus::~LaserStatus() = default;

QLabel* LaserStatus::Label() const { return ui->lblStatus; }

QProgressBar* LaserStatus::Bar() const { return ui->progressBar; }

QString LaserStatus::Text() const { return ui->lblStatus->text(); }

void LaserStatus::SetState(int code)
{
    if (code == shownState)
        return;
    state = code;
    UpdateText();
}

void LaserStatus::SetProgress(float fraction)
{
    const int value = int(fraction * 1000.0f);
    if (value == progress)
        return;
    ui->progressBar->setValue(value);
    progress = value;
}

void LaserStatus::SetJobTimes(float elapsedSeconds, float remainingSeconds)
{
    const int e = RoundToInt(elapsedSeconds);
    if (e == shownElapsed)
        return;
    elapsed = e;
    // Taken only together with a new elapsed second, so both times on the line come from the same
    // call.
    remaining = RoundToInt(remainingSeconds);
    UpdateText();
}

void LaserStatus::SetPrintAndCut(bool active, bool scaled)
{
    if (active == printAndCut && scaled == printAndCutScaled)
        return;
    printAndCut = active;
    printAndCutScaled = scaled;
    // Only switching on clears the other tag; switching off leaves mirrorOutput as it was.
    if (active)
        mirrorOutput = false;
    UpdateText();
}

void LaserStatus::SetMirrorOutput(bool on)
{
    if (on == mirrorOutput)
        return;
    mirrorOutput = on;
    if (on)
        printAndCut = false;
    UpdateText();
}

void LaserStatus::SetAutoFeed(bool on)
{
    if (on == autoFeed)
        return;
    autoFeed = on;
    UpdateText();
}

void LaserStatus::SetReason(const QString& text)
{
    if (text == reason)
        return;
    reason = text;
    UpdateText();
}

void LaserStatus::UpdateText()
{
    const QString word = StateWord(state);
    // A paused job keeps its bar: it is part done.
    const bool wantBar = state == 2 || state == 4;
    // progressVisible starts true, so the first rebuild outside Busy and Paused hides the bar.
    if (wantBar != progressVisible) {
        ui->progressBar->setVisible(wantBar);
        progressVisible = wantBar;
    }

    QString line = word;
    // The two-argument arg() fills both places in one pass, so a "%1" inside the reason is not
    // substituted. A running job's time replaces this text below.
    if (state == 0 && !reason.isEmpty())
        line = QStringLiteral("%1: %2").arg(word, reason);
    if (elapsed != -1) {
        const int h = elapsed / 3600;
        // Minutes left after whole hours: 3725 s gives h = 1, m = 62 - 60 = 2, s = 5, shown as
        // 1:02:05.
        const int m = elapsed / 60 - 60 * h;
        const int s = elapsed % 60;
        if (h <= 0)
            line = QStringLiteral("%1 : %2:%3").arg(word).arg(m).arg(TwoDigits(s));
        else
            line = QStringLiteral("%1 : %2:%3:%4").arg(word).arg(h).arg(TwoDigits(m), TwoDigits(s));
        if (remaining != -1) {
            int value = remaining;
            QString sign;
            // The sign is split off first because division would put a minus in each part; -75
            // becomes "-" and 75, shown as -1:15.
            if (value < 0) {
                sign = QStringLiteral("-");
                value = -value;
            }
            const int rh = value / 3600;
            const int rm = value / 60 - 60 * rh;
            const int rs = value % 60;
            if (rh <= 0)
                line += QStringLiteral(" (%1%2:%3)").arg(sign).arg(rm).arg(TwoDigits(rs));
            else
                line += QStringLiteral(" (%1%2:%3:%4)").arg(sign).arg(rh).arg(TwoDigits(rm), TwoDigits(rs));
        }
    }
    // This tag and the mirror tag give way to the job time; the auto feed tag stays during a job.
    if (printAndCut && elapsed == -1) {
        line += QStringLiteral("    ") + Word("(Print & Cut)", "print and cut mode is enabled");
        if (!printAndCutScaled)
            line += QLatin1Char(' ') + Word("(Unscaled)", "print and cut scaling is disabled");
    }
    if (mirrorOutput && elapsed == -1)
        line += QStringLiteral("    ") + Word("(Mirror output)", "Mirrored output enabled for rotary");
    if (autoFeed)
        line += QStringLiteral("    ") + Word("(Auto Feed)", "automatic feed mode is enabled");
    ui->lblStatus->setText(line);
    shownState = state;
    shownElapsed = elapsed;
}
