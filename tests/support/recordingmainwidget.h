#pragma once

#include <QThread>
#include <QWidget>

#include <set>
#include <vector>

#include "foundation/laserevent.h"

// A stand-in main window that records every application event it receives:
// its id, its pointer (for events with one) and the thread it arrived on.
// It handles the ids it is told to and reports false for the others.
class RecordingMainWidget : public QWidget
{
public:
    struct Received
    {
        int id;
        void* arg;
        QThread* thread;
    };

    explicit RecordingMainWidget(std::set<int> handled = {}) : handled_(std::move(handled)) {}

    std::vector<Received> received;

    std::vector<int> Ids() const
    {
        std::vector<int> ids;
        for (const Received& r : received)
            ids.push_back(r.id);
        return ids;
    }

protected:
    bool event(QEvent* e) override
    {
        if (e->type() <= QEvent::User || e->type() > QEvent::User + 34)
            return QWidget::event(e);
        auto* withArg = dynamic_cast<LaserEvent_Arg*>(e);
        received.push_back({int(e->type()), withArg ? withArg->arg : nullptr, QThread::currentThread()});
        return handled_.count(int(e->type())) != 0;
    }

private:
    std::set<int> handled_;
};
