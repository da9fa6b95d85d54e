#pragma once

#include "support/controllerpeer.h"

#include <QMap>
#include <QSet>

#include <mutex>

// The Tarnix 2 / Pro controller: "ok" for every line (an empty one too),
// "?" answered by the Pro's status line, and the card's shell commands on
// the same link: "ls" of "/jobs", "cat" of a file, "upbin <path>" followed
// by the file as hexadecimal text ended by 0x1A, "upload <path>" followed by
// the text itself, 0x1A and a line feed, "mv", "rm" and "reset". Files live
// in a map by full path. A command can be told to go unanswered, which the
// protocol then sees as refused.
class TarnixPeer : public ControllerPeer
{
public:
    TarnixPeer() : ControllerPeer(248) {}
    ~TarnixPeer() override { StopAnswering(); }

    void PutFile(const QByteArray& path, const QByteArray& content)
    {
        std::lock_guard<std::mutex> lock(filesMutex);
        files.insert(path, content);
    }
    QByteArray File(const QByteArray& path) const
    {
        std::lock_guard<std::mutex> lock(filesMutex);
        return files.value(path);
    }
    bool HasFile(const QByteArray& path) const
    {
        std::lock_guard<std::mutex> lock(filesMutex);
        return files.contains(path);
    }
    // The raw bytes that came after the last "upbin"/"upload" line, end mark
    // included.
    QByteArray LastTransfer() const
    {
        std::lock_guard<std::mutex> lock(filesMutex);
        return lastTransfer;
    }
    // Lines starting with this get no answer at all.
    void Ignore(const QByteArray& prefix)
    {
        std::lock_guard<std::mutex> lock(filesMutex);
        ignored.insert(prefix);
    }
    // A "cat" answered by this many bytes of text in lines of 1000.
    void SetEndlessCat(int bytes) { endlessCat.store(bytes); }

protected:
    QList<QByteArray> Answer(const QByteArray& line) override
    {
        std::lock_guard<std::mutex> lock(filesMutex);
        for (const QByteArray& prefix : ignored) {
            if (line.startsWith(prefix))
                return {};
        }
        if (line == "ls /jobs") {
            QList<QByteArray> out;
            bool any = false;
            for (auto it = files.constBegin(); it != files.constEnd(); ++it) {
                if (it.key().startsWith("/jobs/")) {
                    out << it.key().mid(6) + "\r\n";
                    any = true;
                }
            }
            if (!any && !folders.contains("/jobs"))
                out << "Could not open directory /jobs\r\n";
            out << "ok\r\n";
            return out;
        }
        if (line.startsWith("cat ")) {
            if (endlessCat.load() > 0) {
                QList<QByteArray> out;
                const QByteArray row(998, 'x');
                for (int sent = 0; sent < endlessCat.load(); sent += 1000)
                    out << row + "\r\n";
                out << "ok\r\n";
                return out;
            }
            const QByteArray path = line.mid(4);
            if (!files.contains(path))
                return {"File not found: " + path + "\r\n", "ok\r\n"};
            QList<QByteArray> out;
            for (const QByteArray& row : files.value(path).split('\n'))
                out << row + "\r\n";
            out << "ok\r\n";
            return out;
        }
        if (line.startsWith("upbin ")) {
            transferPath = line.mid(6);
            transferHex = true;
            lastTransfer.clear();
            binary.store(true);
            return {"ok\r\n"};
        }
        if (line.startsWith("upload "))
            return {};   // taken by the byte filter; answered once the text has come
        if (line == "mkdir /jobs") {
            folders.insert("/jobs");
            return {"ok\r\n"};
        }
        if (line.startsWith("mv ")) {
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() == 3 && files.contains(parts[1]))
                files.insert(parts[2], files.take(parts[1]));
            return {"ok\r\n"};
        }
        if (line.startsWith("rm ")) {
            files.remove(line.mid(3));
            return {"ok\r\n"};
        }
        return {"ok\r\n"};
    }
    // While a transfer runs every byte is the file's, up to the end mark
    // (and, for "upload", the line feed after it).
    // The text of "upload" follows its line at once, before the line is
    // answered: the line is recognised as it arrives.
    bool IsRealtimeByte(char c) const override
    {
        if (binary.load() || swallowLineFeed.load())
            return true;
        if (c == '\n') {
            if (arriving.startsWith("upload ")) {
                std::lock_guard<std::mutex> lock(filesMutex);
                transferPath = arriving.mid(7);
                transferHex = false;
                lastTransfer.clear();
                binary.store(true);
            }
            arriving.clear();
            return false;
        }
        if (c != '\r')
            arriving.append(c);
        return c == '?';
    }
    void RealtimeArrived(char c) override
    {
        if (swallowLineFeed.load() && !binary.load()) {
            swallowLineFeed.store(false);
            return;
        }
        if (!binary.load())
            return;
        std::lock_guard<std::mutex> lock(filesMutex);
        lastTransfer.append(c);
        if (c != '\x1a')
            return;
        binary.store(false);
        QByteArray content = lastTransfer.left(lastTransfer.size() - 1);
        files.insert(transferPath, transferHex ? QByteArray::fromHex(content) : content);
        if (!transferHex)
            swallowLineFeed.store(true);
        transferDone = true;
    }
    QList<QByteArray> AnswerRealtime(char c) override
    {
        if (c == '?')
            return {"<Idle|MPos:1.5,2.5,3.5|LTMP:31.2|MSTA:Run|MTYP:Pro|SSDF:1>\r\n"};
        std::lock_guard<std::mutex> lock(filesMutex);
        if (!transferDone)
            return {};
        transferDone = false;
        return {"ok\r\n"};
    }

private:
    mutable std::mutex filesMutex;
    QMap<QByteArray, QByteArray> files;   // guarded by filesMutex
    QSet<QByteArray> folders;
    QSet<QByteArray> ignored;
    mutable QByteArray transferPath;
    mutable QByteArray lastTransfer;
    mutable bool transferHex = false;
    mutable QByteArray arriving;   // the line coming in (pty thread only)
    bool transferDone = false;
    mutable std::atomic<bool> binary{false};
    std::atomic<bool> swallowLineFeed{false};
    std::atomic<int> endlessCat{0};
};
