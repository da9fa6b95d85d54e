// libFuzzer target: any bytes as the answers of a marking card's library
// (result codes, status words, positions, input words, card counts), read
// by the marking-card protocol's link, status and input operations and by
// one job of its worker, turn by turn. It aborts when the job's progress
// leaves -1 .. 1, when the worker's state is not one it knows, or when a
// worker that ended its job still shows progress.

#include <QCoreApplication>
#include <QJsonObject>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "devicecore/deviceprofile.h"
#include "galvo/bsllibrary.h"
#include "galvo/markingcardapi.h"
#include "galvo/protocol_bslfiber.h"
#include "galvo/protocol_bslfiber_thread.h"

namespace {

constexpr size_t kMaxInput = 4096;

// Answers every call from the next bytes: four for each whole-number
// parameter (the words it reads back, high byte first; by-value numbers
// take theirs too), then one that picks the result. Once the bytes run out,
// every call succeeds with words of 0.
class ScriptedCard : public MarkingCardApi
{
public:
    ScriptedCard(const uint8_t* data, size_t size)
        : at(data)
        , end(data + size)
    {
    }

#define KX_SCRIPTED_ENTRY(name, params, args)                                                           \
    int name params override { return Answer args; }
    KX_MARKING_CARD_ENTRIES(KX_SCRIPTED_ENTRY)
#undef KX_SCRIPTED_ENTRY

    uint8_t Byte() { return at < end ? *at++ : 0; }
    bool Exhausted() const { return at >= end; }

private:
    template <typename... T>
    int Answer(T&&... values)
    {
        (Fill(values), ...);
        // Good answers, the card-loss codes, the second good init answer,
        // other failures and counts from 0 to more than any machine holds.
        static const int kCodes[] = {0,        0,        0,        0,        1,     0x200001, 0x220003, 0x220004,
                                     0x220008, 0x230004, 0x240000, 7,        -1,    2,        3,        100000};
        return kCodes[Byte() % 16];
    }
    uint32_t Word()
    {
        uint32_t w = 0;
        for (int i = 0; i < 4; ++i)
            w = (w << 8) | Byte();
        return w;
    }
    void Fill(uint32_t& v) { v = Word(); }
    void Fill(int32_t& v) { v = int32_t(Word()); }
    void Fill(uint16_t& v) { v = uint16_t(Word()); }
    template <typename T>
    void Fill(const T&)
    {
    }

    const uint8_t* at;
    const uint8_t* end;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInput)
        return 0;
    auto card = std::make_shared<ScriptedCard>(data, size);
    const BslLibrary::Loader before = BslLibrary::SetLoader([card] { return card; });
    DeviceProfile profile;
    profile.Width = 100;
    profile.Height = 100;
    profile.Settings = QJsonObject{{"BusyPortBit", 0},     {"ReadyPortBit", 1},       {"StartFramePortBit", 2},
                                   {"StartMarkPortBit", 3}, {"DoorProtectPortBit", 15}, {"StopMarkPortBit", 7}};
    qint64 now = 0;
    {
        Protocol_BSLFiber p;
        p.SetDeviceProfile(&profile);
        p.SetClockSource([&now] { return now; });
        p.SetSleeper([&now](int ms) { now += ms; });
        // The job is stepped below on a worker of the target's own: a thread
        // started and ended for every input would cost more than the input.
        p.SetWorkerThreadStarted(false);
        p.LoadSettings();
        // The first byte: how many reads the user interface makes.
        const int reads = card->Byte() % 32;
        p.Start();
        // The user interface's reads, in the order the bytes choose.
        for (int i = 0; i < reads; ++i) {
            bool ready = false;
            bool paused = false;
            int position = 0;
            switch (card->Byte() % 9) {
            case 0: p.IsConnected(); break;
            case 1: p.ReadCardStatus(ready, paused); break;
            case 2: p.IsJobRunning(); break;
            case 3: p.GetInputPortBits(); break;
            case 4: p.IsAxisMoving(); break;
            case 5: p.CanSend(); break;
            case 6: p.IsExternalFrameTriggered(), p.IsExternalStartTriggered(), p.IsDoorOpen(); break;
            case 7: p.ReadAxisPosition(0, 0, position); break;
            default: p.IsPaused(); break;
            }
        }
        // One job of a worker that is stepped here instead of on a thread.
        Protocol_BSLFiber_Thread worker(&p, p.Card() ? p.Card() : card.get(), [&now] { return now; });
        worker.listLength.store(card->Byte());
        worker.startRequest.store(true);
        for (int turn = 0; turn < 256; ++turn) {
            now += worker.Step();
            const float progress = worker.progress.load();
            const int state = worker.state.load();
            if (std::isnan(progress) || progress < -1.0f || progress > 1.0f)
                std::abort();
            if (state < Protocol_BSLFiber_Thread::kIdle || state > Protocol_BSLFiber_Thread::kFailed)
                std::abort();
            if (state == Protocol_BSLFiber_Thread::kIdle && !worker.startRequest.load()) {
                if (progress != -1.0f)
                    std::abort();
                break;
            }
        }
    }
    BslLibrary::SetLoader(before);
    return 0;
}
