#pragma once

#include "connections/connection.h"

#include <QByteArray>

#include <algorithm>
#include <deque>
#include <vector>

// A USB connection whose writes are recorded and whose reads are scripted,
// for the link operations of a board protocol: a write can be told to take
// fewer bytes (or none), a read to fail as a time-out does, or to hand in a
// reply in pieces.
class FakeUsbConnection : public Connection
{
public:
    bool open = true;
    // Every byte a write took, and the length each write was asked for.
    QByteArray written;
    std::vector<int> writeLengths;
    // Bytes each coming write takes (-1: all); an empty script takes all.
    std::deque<int> writeScript;
    // Each read takes the next step: bytes to append, or a failure.
    struct ReadStep
    {
        bool ok = true;
        QByteArray bytes;
    };
    std::deque<ReadStep> readScript; // empty: the read times out
    int reads = 0;

    void QueueRead(const QByteArray& bytes) { readScript.push_back(ReadStep{true, bytes}); }
    void QueueTimeout() { readScript.push_back(ReadStep{false, QByteArray()}); }

    int GetTypeKey() const override { return 5; }
    bool IsOpen() const override { return open; }
    bool OpenAndWait(int) override
    {
        open = true;
        return true;
    }
    void Open() override { open = true; }
    void Close() override { open = false; }
    int Write(const char* data, int length) override
    {
        writeLengths.push_back(length);
        int take = length;
        if (!writeScript.empty()) {
            if (writeScript.front() >= 0)
                take = std::min(length, writeScript.front());
            writeScript.pop_front();
        }
        written.append(data, take);
        return take;
    }
    bool Read(QByteArray& buffer) override
    {
        ++reads;
        if (readScript.empty())
            return false;
        const ReadStep step = readScript.front();
        readScript.pop_front();
        if (!step.ok)
            return false;
        buffer.append(step.bytes);
        return !step.bytes.isEmpty();
    }
    bool ReadLine(QByteArray&) override { return false; }
};
