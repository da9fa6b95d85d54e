#pragma once

// A marking-card protocol started on the simulated card, with the card's
// time, the protocol's clock and its sleeps on one clock the test moves.

#include <gtest/gtest.h>

#include <QJsonObject>
#include <QStringList>

#include "controller/protocolmsgcallback.h"
#include "devicecore/deviceprofile.h"
#include "document/cutsetting.h"
#include "document/pathshape.h"
#include "foundation/appstate.h"
#include "gcode/joboutputoptions.h"
#include "galvo/bsllibrary.h"
#include "galvo/protocol_bslfiber.h"
#include "galvo/protocol_bslfiber_thread.h"
#include "planning/cutbuilder.h"
#include "support/manualclock.h"
#include "support/simmarkingcard.h"
#include "support/testtime.h"
#include "galvotestsupport.h"

#include <memory>
#include <mutex>
#include <vector>

namespace bsltest {

using BslWorker = Protocol_BSLFiber_Thread;

// Bounds of the waits: they only catch a hang.
constexpr int kHang = 30000;

class Messages : public ProtocolMsgCallback
{
public:
    void OnProtocolMessage(const QString& text, int code) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        lines.append(text);
        codes.append(code);
    }
    QStringList Lines() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return lines;
    }
    bool Has(const QString& text) const { return Lines().contains(text); }
    int Count(const QString& part) const { return Lines().filter(part).size(); }
    QList<int> Codes() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return codes;
    }

private:
    mutable std::mutex mutex;
    QStringList lines;
    QList<int> codes;
};

// Debug logging on for the life of the rig.
struct DebugLogOn
{
    DebugLogOn() : was(AppState::DebugLogging.exchange(true)) {}
    ~DebugLogOn() { AppState::DebugLogging.store(was); }
    bool was;
};

struct Rig
{
    DebugLogOn debugLog;
    ManualClock clock;
    std::shared_ptr<SimMarkingCard> card;
    DeviceProfile profile;
    Messages messages;
    std::unique_ptr<Protocol_BSLFiber> p;
    BslLibrary::Loader loaderBefore;

    explicit Rig(const QJsonObject& settings = QJsonObject(), float width = 100, float height = 100)
        : profile(GalvoDevice(settings, width, height))
    {
        card = std::make_shared<SimMarkingCard>(clock.Source(), [this](qint64 ms) { clock.Advance(ms); });
        std::weak_ptr<SimMarkingCard> weak = card;
        loaderBefore = BslLibrary::SetLoader([weak]() -> std::shared_ptr<MarkingCardApi> { return weak.lock(); });
        p = std::make_unique<Protocol_BSLFiber>();
        p->SetDeviceProfile(&profile);
        p->SetMsgCallback(&messages);
        p->SetClockSource(clock.Source());
        p->SetSleeper([this](int ms) { clock.Advance(ms); });
        p->LoadSettings();
    }
    ~Rig()
    {
        p.reset();
        BslLibrary::SetLoader(loaderBefore);
    }

    BslWorker& W() const { return *p->Worker(); }
    int Mark() const { return card->CallCount(); }
    // The calls since `from`, without the status reads.
    QStringList Since(int from) const { return card->Commands(from); }

    // Builds the plan; the list the protocol sent (status reads left out),
    // before the worker runs it.
    QStringList Build(CutBuilder& plan, JobOutputOptions options = JobOutputOptions())
    {
        const int from = Mark();
        QByteArray out;
        EXPECT_TRUE(p->GenerateCuts(plan, options, out, 0));
        return Since(from);
    }
    // Waits until the worker has taken the job and runs it.
    bool WaitRunning()
    {
        return WaitUntil([&] { return !W().startRequest.load() && W().state.load() == BslWorker::kRunning; }, kHang);
    }
    bool WaitIdle()
    {
        return WaitUntil([&] { return !W().IsBusy(); }, kHang);
    }
};

struct Plan
{
    std::vector<std::unique_ptr<CutSetting>> layers;
    std::vector<std::unique_ptr<PathShape>> shapes;
    CutBuilder builder;

    CutSetting* Layer(float power = 50, float speed = 100)
    {
        auto s = std::make_unique<CutSetting>();
        SubLayer& sub = s->GetSubLayer();
        sub.type = CutType::Line;
        sub.maxPower = power;
        sub.speed = speed;
        sub.frequency = 20000;
        sub.numPasses = 1;
        layers.push_back(std::move(s));
        return layers.back().get();
    }
    // A line path through the points (mm), closed back to the first.
    PathShape* Path(const std::vector<Point2>& points, bool closed, CutSetting* layer)
    {
        auto path = std::make_unique<PathShape>();
        for (const Point2& pt : points)
            path->AddVertex(PathVertex::Line(pt));
        const int n = int(points.size());
        for (int i = 0; i + 1 < n; ++i)
            path->AddPrim(PathPrim::LineType, i, i + 1);
        if (closed && n > 2)
            path->AddPrim(PathPrim::LineType, n - 1, 0);
        path->layer = layer;
        shapes.push_back(std::move(path));
        builder.shapes.append(shapes.back().get());
        return shapes.back().get();
    }
};

// The lines of a transcript that start with the name.
inline QStringList Named(const QStringList& lines, const QString& name)
{
    QStringList out;
    for (const QString& line : lines)
        if (line == name || line.startsWith(name + QLatin1Char(' ')))
            out.append(line);
    return out;
}

} // namespace bsltest
