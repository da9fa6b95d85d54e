#pragma once

#include <QByteArray>
#include <QIODevice>

// A write-only device that gathers what is written to it in a buffer of
// fixed size and passes each full buffer on to a target device with
// WriteFully. A writer that makes many small writes (an XML stream) so
// costs a few large writes, and a large document never has to be held in
// memory whole. The first failed write of the target ends the writing: every
// later write fails, and errorString() gives the target's reason ("File too
// large", "No space left on device").
class BufferedWriteDevice : public QIODevice
{
public:
    explicit BufferedWriteDevice(QIODevice& target, int bufferBytes = 256 * 1024);
    ~BufferedWriteDevice() override;

    // Passes on what is still buffered; false when the target refused it
    // (or an earlier write), with the reason in errorString().
    bool Flush();
    bool Failed() const { return failed_; }

    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 size) override;

private:
    bool Pass(const char* data, qint64 size);

    QIODevice& target_;
    QByteArray buffer_;
    int used_ = 0;
    bool failed_ = false;
};
