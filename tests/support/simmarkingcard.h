#pragma once

// A marking card behind the vendor library's entry points, for the tests of
// the marking-card protocol. It records every call as one text line
// ("jump_abs 10.000 -5.000"), runs a closed list by its input pointer and
// position on the time of a clock the test moves, answers the status words
// as the protocol reads them (read_status A: bits 0 and 8 while a list
// runs, bit 4 paused; get_status B: bit 0 idle, bit 1 card present, B >> 24
// the list base) and can be told to lose the card, to answer init_dll with
// another result or to have no card at all. It counts calls that overlap.

#include "foundation/clock.h"
#include "galvo/markingcardapi.h"

#include <QStringList>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

class SimMarkingCard : public MarkingCardApi
{
public:
    // `clock` is the card's time; `wait` moves it on when the library would
    // block (a new list started while the last still runs). Both may be
    // empty: Clock::SteadyMs and no waiting.
    explicit SimMarkingCard(SteadyMsSource clock = {}, std::function<void(qint64 ms)> wait = {});

#define KX_SIM_ENTRY(name, params, args) int name params override;
    KX_MARKING_CARD_ENTRIES(KX_SIM_ENTRY)
#undef KX_SIM_ENTRY

    // ---- what the test sees ------------------------------------------------
    QStringList Calls() const;
    int CallCount() const;
    // The calls from `from` on, without the status reads (read_status,
    // get_status, get_axis_status, read_io_port).
    QStringList Commands(int from = 0) const;
    uint16_t Outputs() const;
    bool ListRunning() const;
    // Calls that began while another was still inside the card.
    int Overlaps() const { return overlaps.load(); }
    // Calls made by threads other than the one that made the card.
    int CallsFromOtherThreads() const { return foreignCalls.load(); }
    // The length of the last closed list.
    uint32_t ClosedLength() const;

    // ---- what the test scripts ---------------------------------------------
    void SetInitResult(int code);
    // No card is found or acquired.
    void SetNoCard(bool none);
    // Every status read answers `code` until it is set back to 0.
    void SetStatusResult(int code);
    // Status word B without the card-present bit.
    void SetCardPresentBit(bool present);
    void SetBaseIndex(uint32_t index);
    void SetInputs(uint16_t inputs);
    // How long the card takes for each command of a list.
    void SetMsPerCommand(int ms);
    // While set, a running list never ends by itself.
    void SetListStuck(bool stuck);

private:
    struct Entry;
    void Record(const QString& line);
    qint64 Now() const;
    // Brings the running list up to the card's time; mutex held.
    void Update();
    qint64 Executed() const;
    void ListCommand();

    SteadyMsSource clock;
    std::function<void(qint64)> wait;
    mutable std::mutex mutex;
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    std::atomic<int> foreignCalls{0};
    std::thread::id owner = std::this_thread::get_id();
    QStringList calls;

    int initResult = 0;
    bool noCard = false;
    int statusResult = 0;
    bool cardPresent = true;
    uint32_t baseIndex = 0;
    uint16_t inputs = 0;
    uint16_t outputs = 0;
    int msPerCommand = 1;
    bool stuck = false;
    int assigned = 0;

    bool building = false;
    uint32_t pending = 0;
    bool pendingLoop = false;
    uint32_t closed = 0;
    bool closedLoop = false;

    bool running = false;
    bool looping = false;
    bool paused = false;
    uint32_t runLength = 0;
    qint64 runStart = 0;
    qint64 pausedAt = 0;
    qint64 pausedTotal = 0;
};
