#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class QWidget;

// How the Tarnix wizards reach the machine without knowing the main window:
// `send` hands machine text to the current protocol and answers its
// transfer result (0 done, 1 cancelled, 2 failed); `connected` answers
// whether the current connection is open. Either may be empty: nothing is
// then sent (a refusal) or nothing is connected.
struct TarnixMachineLink
{
    std::function<int(const QByteArray& data)> send;
    std::function<bool()> connected;

    bool Send(const QByteArray& data) const { return send && send(data) == 0; }
    bool Connected() const { return connected && connected(); }
};

// Told on a page that stays because the machine refused its commands.
void ShowTarnixRefusal(const QString& title, QWidget* parent);
