#pragma once

// A JCZ galvo protocol started on an emulated LMC board, for the tests of
// job building, framing and the axis; with plan fixtures made in the test.

#include <gtest/gtest.h>

#include <QJsonObject>
#include <QStringList>

#include "connections/connection_libusb.h"
#include "controller/protocolmsgcallback.h"
#include "devicecore/deviceprofile.h"
#include "document/cutsetting.h"
#include "document/pathshape.h"
#include "gcode/joboutputoptions.h"
#include "galvo/jczpacket.h"
#include "galvo/protocol_jczfiber.h"
#include "galvo/protocol_jczfiber_thread.h"
#include "planning/cutbuilder.h"
#include "support/lmcboardemulator.h"
#include "support/lmcpackets.h"
#include "support/testtime.h"
#include "galvotestsupport.h"

#include <memory>
#include <mutex>
#include <vector>

namespace jcztest {

using Worker = Protocol_JCZFiber_Thread;

// Bounds of the waits: they only catch a hang.
constexpr int kHang = 30000;

class MessageLog : public ProtocolMsgCallback
{
public:
    void OnProtocolMessage(const QString& text, int) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        lines.append(text);
    }
    bool Has(const QString& part) const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return !lines.filter(part).isEmpty();
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(mutex);
        lines.clear();
    }

private:
    mutable std::mutex mutex;
    QStringList lines;
};

struct Marker
{
    LmcBoardEmulator* board = nullptr; // owned by the link
    std::unique_ptr<Connection_LibUSB> link;
    DeviceProfile profile;
    MessageLog messages;
    std::unique_ptr<Protocol_JCZFiber> p;

    explicit Marker(const QJsonObject& settings = QJsonObject(), float width = 100, float height = 100)
        : profile(GalvoDevice(settings, width, height))
    {
        auto port = std::make_unique<LmcBoardEmulator>();
        board = port.get();
        link = std::make_unique<Connection_LibUSB>(std::move(port));
        p = std::make_unique<Protocol_JCZFiber>();
        p->SetDeviceProfile(&profile);
        p->SetMsgCallback(&messages);
        p->ConfigureConnection(link.get());
    }
    ~Marker() { p.reset(); }

    Worker& W() const { return *p->Worker(); }
    bool Idle() const
    {
        return W().linkState.load() == Worker::kReady && W().PendingCommand() == Worker::kNoCommand &&
               W().done.load() && !W().busy.load();
    }
    // Starts the protocol and waits until the board is set up and idle.
    bool Start()
    {
        return p->Start() && WaitUntil([&] { return Idle() && W().boardKind.load() != 0; }, kHang);
    }
    // Builds and runs the plan to its end; the list rows the board was
    // given, without the padding of the last block.
    std::vector<LmcRow> Run(CutBuilder& plan, JobOutputOptions options = JobOutputOptions())
    {
        const size_t before = board->Blocks().size();
        messages.Clear();
        QByteArray out;
        EXPECT_TRUE(p->GenerateCuts(plan, options, out, 0));
        EXPECT_TRUE(WaitUntil([&] { return messages.Has(QStringLiteral("Job completed in")) && Idle(); }, kHang));
        std::vector<LmcRow> rows;
        const std::vector<QByteArray> blocks = board->Blocks();
        for (size_t i = before; i < blocks.size(); ++i) {
            const std::vector<LmcRow> part = LmcRows(blocks[i]);
            rows.insert(rows.end(), part.begin(), part.end());
        }
        while (!rows.empty() && rows.back().opcode == JczPacket::kListNop)
            rows.pop_back();
        return rows;
    }
};

// A layer with the given cut type and what the test sets on its first
// sub-layer.
inline std::unique_ptr<CutSetting> Layer(int type = CutType::Line, float power = 50, float speed = 100)
{
    auto s = std::make_unique<CutSetting>();
    SubLayer& sub = s->GetSubLayer();
    sub.type = type;
    sub.maxPower = power;
    sub.minPower = 10;
    sub.speed = speed;
    sub.frequency = 20000;
    sub.numPasses = 1;
    return s;
}

// A line path through the points (mm), closed back to the first.
inline std::unique_ptr<PathShape> Path(const std::vector<Point2>& points, bool closed, CutSetting* layer)
{
    auto path = std::make_unique<PathShape>();
    for (const Point2& p : points)
        path->AddVertex(PathVertex::Line(p));
    const int n = int(points.size());
    for (int i = 0; i + 1 < n; ++i)
        path->AddPrim(PathPrim::LineType, i, i + 1);
    if (closed && n > 2)
        path->AddPrim(PathPrim::LineType, n - 1, 0);
    path->layer = layer;
    return path;
}

// Rows as "0x8001 29491 29491 0 4634 0" lines.
inline QStringList Texts(const std::vector<LmcRow>& rows)
{
    QStringList out;
    for (const LmcRow& r : rows)
        out << r.Text();
    return out;
}

} // namespace jcztest
