/*
 * Plays a marking card whose command lists take time, without a thread of its own. List commands
 * are only counted: the count grows while a list is built, is fixed by set_end_of_list and becomes
 * the run length at execute_list. How far a run has come is worked out from the clock whenever
 * somebody asks. Each card call also adds a line of text to one shared log, under one mutex, and
 * passes a counter that notices callers who overlap. The test steers the card through the setters
 * and reads the log and state at the end of the file.
 */
#include "support/simmarkingcard.h"

#include <thread>

namespace {

// The overloads fix the text form by type, so expected lines must match it: a double has three
// decimals (2 becomes 2.000), a bool is 1 or 0, and a byte array stands in quotes.
QString Arg(double v) { return QString::number(v, 'f', 3); }
QString Arg(bool v) { return v ? QStringLiteral("1") : QStringLiteral("0"); }
QString Arg(int v) { return QString::number(v); }
QString Arg(int64_t v) { return QString::number(qint64(v)); }
QString Arg(uint16_t v) { return QString::number(v); }
QString Arg(const QByteArray& v) { return QStringLiteral("\"%1\"").arg(QString::fromLocal8Bit(v)); }

template <typename... T>
QString Line(const char* name, const T&... args)
{
    QStringList parts{QString::fromLatin1(name)};
    (parts.append(Arg(args)), ...);
    return parts.join(QLatin1Char(' '));
}

// Compares beginnings, because arguments could follow the name in a line.
bool IsStatusRead(const QString& line)
{
    return line.startsWith(QLatin1String("read_status")) || line.startsWith(QLatin1String("get_status")) ||
           line.startsWith(QLatin1String("get_axis_status")) || line.startsWith(QLatin1String("read_io_port"));
}

} // namespace

// Marks one call inside the card; a second caller at the same time is
// counted. It stays inside a moment, giving the processor away, so that
// callers that are not kept apart meet there.
struct SimMarkingCard::Entry
{
    explicit Entry(SimMarkingCard& c)
        : card(c)
    {
        // A call from a thread other than the owner is counted, not refused.
        if (std::this_thread::get_id() != card.owner)
            card.foreignCalls.fetch_add(1);
        // fetch_add returns the count before this caller, so anything but 0 means somebody was
        // already inside.
        if (card.inside.fetch_add(1) != 0)
            card.overlaps.fetch_add(1);
        for (int i = 0; i < 20; ++i)
            std::this_thread::yield();
        // The second look catches a caller who came during the yields. One meeting can thus be
        // counted more than once; the number tells none from some, not how many.
        if (card.inside.load() != 1)
            card.overlaps.fetch_add(1);
    }
    ~Entry() { card.inside.fetch_sub(1); }
    SimMarkingCard& card;
};

// Both functions may be empty. Without a source the shared steady clock is used, and without
// waitFor set_start_list does not wait for a running list.
SimMarkingCard::SimMarkingCard(SteadyMsSource source, std::function<void(qint64)> waitFor)
    : clock(std::move(source))
    , wait(std::move(waitFor))
{
}

qint64 SimMarkingCard::Now() const
{
    return clock ? clock() : Clock::SteadyMs();
}

void SimMarkingCard::Record(const QString& line)
{
    // Takes no lock itself, like Executed, Update and ListCommand. Their callers hold the mutex,
    // and locking it again on the same thread would be undefined for std::mutex.
    calls.append(line);
}

qint64 SimMarkingCard::Executed() const
{
    if (!running && runLength == 0)
        return 0;
    // During a pause time stands still at pausedAt, and earlier pauses are taken off. At 5 ms per
    // command, started at 1000, paused from 1020 to 1050 and asked at 1060, the run has lasted 30
    // ms: 6 commands.
    const qint64 at = paused ? pausedAt : Now();
    const qint64 ms = std::max<qint64>(0, at - runStart - pausedTotal);
    const qint64 done = ms / std::max(1, msPerCommand);
    // A loop starts over, so 23 commands done in a list of 10 put it at 3. The lower bound of 1
    // avoids a division by zero for an empty list. A single run stops at its length.
    return looping ? done % std::max<qint64>(1, runLength) : std::min<qint64>(done, runLength);
}

void SimMarkingCard::Update()
{
    // No timer ends a list; it ends when someone looks. Code that reads `running` must therefore
    // call this first. A looping, stuck or paused list does not end here.
    if (running && !looping && !stuck && !paused && Executed() >= qint64(runLength))
        running = false;
}

void SimMarkingCard::ListCommand()
{
    // Outside set_start_list and set_end_of_list a list command is logged but makes no list
    // longer.
    if (building)
        ++pending;
}

// ---- library and card ----------------------------------------------------------------

#define SIM_RECORD(...)                                                                                 \
    Entry entry(*this);                                                                                 \
    std::lock_guard<std::mutex> lock(mutex);                                                            \
    Record(Line(__VA_ARGS__))

int SimMarkingCard::init_dll()
{
    // The macro builds Entry before it takes the mutex. In the other order the mutex would keep
    // callers apart and no overlap could ever be seen.
    SIM_RECORD("init_dll");
    return initResult;
}
int SimMarkingCard::free_dll()
{
    SIM_RECORD("free_dll");
    return 0;
}
int SimMarkingCard::count_cards()
{
    SIM_RECORD("count_cards");
    return assigned;
}
int SimMarkingCard::search_cards()
{
    SIM_RECORD("search_cards");
    return noCard ? 0 : 1;
}
int SimMarkingCard::assign_card(int card, int slot)
{
    SIM_RECORD("assign_card", card, slot);
    ++assigned;
    return 0;
}
int SimMarkingCard::acquire_card(int card)
{
    SIM_RECORD("acquire_card", card);
    // Card numbers count from 0 and must be below the number assigned: after one assign_card, card
    // 0 is granted and card 1 gets the error code 1.
    return noCard || card >= assigned ? 1 : 0;
}
int SimMarkingCard::select_card(int card)
{
    SIM_RECORD("select_card", card);
    return 0;
}
int SimMarkingCard::release_card(int card)
{
    SIM_RECORD("release_card", card);
    return 0;
}
int SimMarkingCard::remove_card(int card)
{
    SIM_RECORD("remove_card", card);
    assigned = std::max(0, assigned - 1);
    return 0;
}

// ---- status ------------------------------------------------------------------------

int SimMarkingCard::read_status(uint32_t& a)
{
    SIM_RECORD("read_status");
    // A scripted error returns before anything is written, so the caller's variable keeps its old
    // value. The call is logged all the same.
    if (statusResult != 0)
        return statusResult;
    Update();
    // A running list gives 0x101, and a paused one 0x111, since pausing leaves `running` set.
    a = (running ? 0x101u : 0u) | (paused ? 0x10u : 0u);
    return 0;
}
int SimMarkingCard::get_status(uint32_t& b, int32_t& position)
{
    SIM_RECORD("get_status");
    if (statusResult != 0)
        return statusResult;
    Update();
    // Bit 0 has the opposite sense to read_status: it is set when no list runs. The base index
    // fills the top byte, so index 2 on an idle card that is present gives 0x02000003.
    b = (running ? 0u : 1u) | (cardPresent ? 2u : 0u) | (baseIndex << 24);
    position = int32_t(Executed());
    return 0;
}
int SimMarkingCard::get_axis_status(uint32_t& a, uint32_t& b, uint32_t& c)
{
    SIM_RECORD("get_axis_status");
    if (statusResult != 0)
        return statusResult;
    Update();
    a = running ? 0u : 1u;
    b = c = 0;
    return 0;
}
int SimMarkingCard::read_io_port(uint16_t& word)
{
    SIM_RECORD("read_io_port");
    word = inputs;
    return 0;
}
int SimMarkingCard::get_input_pointer(uint32_t& pointer)
{
    SIM_RECORD("get_input_pointer");
    pointer = pending;
    return 0;
}

// ---- list control ------------------------------------------------------------------

int SimMarkingCard::set_start_list(int list)
{
    SIM_RECORD("set_start_list", list);
    Update();
    // The wait happens with the mutex held, so the supplied function must not call back into this
    // card. With 100 commands, 40 done and 2 ms each, it is asked to wait 120 ms.
    if (running && !looping && wait) {
        // The library waits for the running list to end before it takes
        // another.
        const qint64 left = (qint64(runLength) - Executed()) * std::max(1, msPerCommand);
        if (left > 0)
            wait(left);
        Update();
    }
    // Only the list being built starts from nothing. A running list has its own length in
    // runLength and goes on undisturbed.
    building = true;
    pending = 0;
    pendingLoop = false;
    return 0;
}
int SimMarkingCard::set_end_of_list()
{
    SIM_RECORD("set_end_of_list");
    building = false;
    // The finished list is set aside here, so a later set_start_list can reset the pending values
    // without changing what execute_list will start.
    closed = pending;
    closedLoop = pendingLoop;
    return 0;
}
int SimMarkingCard::execute_list(int list)
{
    // The list number is only logged; what runs is the list closed last. Start time and pause
    // total begin anew, or the previous run would count towards this one.
    SIM_RECORD("execute_list", list);
    running = true;
    looping = closedLoop;
    paused = false;
    runLength = closed;
    runStart = Now();
    pausedTotal = 0;
    return 0;
}
int SimMarkingCard::start_loop()
{
    SIM_RECORD("start_loop");
    // The loop mark is a command of its own and adds one to the length. It takes effect only
    // through set_end_of_list and execute_list.
    ListCommand();
    pendingLoop = true;
    return 0;
}
int SimMarkingCard::auto_change()
{
    SIM_RECORD("auto_change");
    ListCommand();
    return 0;
}
int SimMarkingCard::quit_loop()
{
    SIM_RECORD("quit_loop");
    // Progress is no longer wrapped from here on. If one full pass has gone by, the next Update
    // ends the run at once; within the first pass it runs to its end.
    looping = false;
    return 0;
}
int SimMarkingCard::pause_list()
{
    SIM_RECORD("pause_list");
    // A second pause must not move pausedAt, or the time already spent paused would count as
    // running.
    if (running && !paused) {
        paused = true;
        pausedAt = Now();
    }
    return 0;
}
int SimMarkingCard::restart_list()
{
    SIM_RECORD("restart_list");
    if (paused) {
        pausedTotal += Now() - pausedAt;
        paused = false;
    }
    return 0;
}
int SimMarkingCard::stop_execution()
{
    SIM_RECORD("stop_execution");
    // A stuck card logs the stop and reports success, yet goes on running.
    if (stuck)
        return 0;
    running = false;
    looping = false;
    paused = false;
    return 0;
}

// ---- list commands -----------------------------------------------------------------

#define SIM_LIST(...)                                                                                   \
    SIM_RECORD(__VA_ARGS__);                                                                            \
    ListCommand();                                                                                      \
    return 0

// SIM_LIST logs the call, counts it and returns 0, so it makes up the whole body of a list
// command.
int SimMarkingCard::jump_abs(double x, double y) { SIM_LIST("jump_abs", x, y); }
int SimMarkingCard::mark_abs(double x, double y) { SIM_LIST("mark_abs", x, y); }
int SimMarkingCard::goto_xy(double x, double y)
{
    // Acts outside the list: logged, but not counted, so it does not lengthen a run.
    SIM_RECORD("goto_xy", x, y);
    return 0;
}
int SimMarkingCard::home_position(double x, double y)
{
    SIM_RECORD("home_position", x, y);
    return 0;
}
int SimMarkingCard::set_jump_speed(double speed) { SIM_LIST("set_jump_speed", speed); }
int SimMarkingCard::set_mark_speed(double speed) { SIM_LIST("set_mark_speed", speed); }
int SimMarkingCard::set_delay_mode(bool variable, int minJumpDelay, int maxJumpDelay, double jumpLimit)
{
    SIM_LIST("set_delay_mode", variable, minJumpDelay, maxJumpDelay, jumpLimit);
}
int SimMarkingCard::set_scanner_delays(int endDelay, int polygonDelay)
{
    SIM_LIST("set_scanner_delays", endDelay, polygonDelay);
}
int SimMarkingCard::set_laser_delays(int laserOnDelay, int laserOffDelay)
{
    SIM_LIST("set_laser_delays", laserOnDelay, laserOffDelay);
}
// Counts as one command like the others; the delay asked for does not change the simulated running
// time.
int SimMarkingCard::long_delay(int64_t micros) { SIM_LIST("long_delay", micros); }
int SimMarkingCard::laser_on_list(int tens) { SIM_LIST("laser_on_list", tens); }
int SimMarkingCard::set_axis_move(int axis, double distance, bool negative, double maxSpeed, double minSpeed,
                                  uint16_t accelTime)
{
    SIM_LIST("set_axis_move", axis, distance, negative, maxSpeed, minSpeed, accelTime);
}

// ---- laser ---------------------------------------------------------------------------

int SimMarkingCard::set_laser_control(bool on)
{
    SIM_RECORD("set_laser_control", on);
    return 0;
}
int SimMarkingCard::set_laser_mode(int mode, bool flag)
{
    SIM_RECORD("set_laser_mode", mode, flag);
    return 0;
}
int SimMarkingCard::set_qswitch_delay(int delay)
{
    SIM_RECORD("set_qswitch_delay", delay);
    return 0;
}
int SimMarkingCard::enable_laser() { SIM_LIST("enable_laser"); }
int SimMarkingCard::disable_laser() { SIM_LIST("disable_laser"); }
int SimMarkingCard::set_laser_power(int power) { SIM_LIST("set_laser_power", power); }
int SimMarkingCard::set_laser_pulses(int period, int width, uint16_t qPulseWidth)
{
    SIM_LIST("set_laser_pulses", period, width, qPulseWidth);
}
int SimMarkingCard::write_da_x_list(int channel, int value) { SIM_LIST("write_da_x_list", channel, value); }

// ---- outputs -------------------------------------------------------------------------

int SimMarkingCard::write_io_port_mask(uint16_t value, uint16_t mask)
{
    SIM_RECORD("write_io_port_mask", value, mask);
    // Only bits in the mask change. Outputs 0x0005 with value 0x0002 and mask 0x0003 become
    // 0x0006: bit 2 stays, and the low two bits are replaced.
    outputs = uint16_t((outputs & ~mask) | (value & mask));
    return 0;
}
int SimMarkingCard::write_io_port_mask_list(uint16_t value, uint16_t mask)
{
    SIM_RECORD("write_io_port_mask_list", value, mask);
    ListCommand();
    // The card sets the outputs as the list reaches the command; the tests
    // look at the level the list leaves.
    outputs = uint16_t((outputs & ~mask) | (value & mask));
    return 0;
}

// ---- field and correction ------------------------------------------------------------

int SimMarkingCard::set_scanahead_params(double fieldSize, bool swapXY, bool invertX, bool invertY, double angle,
                                         double offsetX, double offsetY)
{
    SIM_RECORD("set_scanahead_params", fieldSize, swapXY, invertX, invertY, angle, offsetX, offsetY);
    return 0;
}
int SimMarkingCard::set_manual_correction_params(double scaleX, double scaleY, double bulgeX, double bulgeY,
                                                 double skewX, double skewY, double trapezoidX, double trapezoidY)
{
    SIM_RECORD("set_manual_correction_params", scaleX, scaleY, bulgeX, bulgeY, skewX, skewY, trapezoidX, trapezoidY);
    return 0;
}
int SimMarkingCard::load_correction_file(const QByteArray& path, bool apply)
{
    // Only the path and the flag are logged; no file is opened.
    SIM_RECORD("load_correction_file", path, apply);
    return 0;
}

// ---- what the test sees and scripts --------------------------------------------------

QStringList SimMarkingCard::Calls() const
{
    // Returns a copy made under the lock. The test's own look creates no Entry, so it does not
    // count as a card call.
    std::lock_guard<std::mutex> lock(mutex);
    return calls;
}

int SimMarkingCard::CallCount() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return calls.size();
}

QStringList SimMarkingCard::Commands(int from) const
{
    std::lock_guard<std::mutex> lock(mutex);
    QStringList out;
    // `from` is an index into the full log, status reads included, as CallCount gives it. Take
    // CallCount before an action and pass it here to get what the action sent. A negative value
    // starts at the beginning.
    for (int i = std::max(0, from); i < calls.size(); ++i)
        if (!IsStatusRead(calls[i]))
            out.append(calls[i]);
    return out;
}

uint16_t SimMarkingCard::Outputs() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return outputs;
}

bool SimMarkingCard::ListRunning() const
{
    std::lock_guard<std::mutex> lock(mutex);
    // Looking may end the list, so this const method has to change state; the mutex is held while
    // it does.
    const_cast<SimMarkingCard*>(this)->Update();
    return running;
}

uint32_t SimMarkingCard::ClosedLength() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return closed;
}

void SimMarkingCard::SetInitResult(int code)
{
    std::lock_guard<std::mutex> lock(mutex);
    initResult = code;
}
void SimMarkingCard::SetNoCard(bool none)
{
    std::lock_guard<std::mutex> lock(mutex);
    noCard = none;
}
void SimMarkingCard::SetStatusResult(int code)
{
    // Any value but 0 makes read_status, get_status and get_axis_status fail with that code;
    // read_io_port still answers.
    std::lock_guard<std::mutex> lock(mutex);
    statusResult = code;
}
void SimMarkingCard::SetCardPresentBit(bool present)
{
    std::lock_guard<std::mutex> lock(mutex);
    cardPresent = present;
}
void SimMarkingCard::SetBaseIndex(uint32_t index)
{
    std::lock_guard<std::mutex> lock(mutex);
    baseIndex = index;
}
void SimMarkingCard::SetInputs(uint16_t word)
{
    std::lock_guard<std::mutex> lock(mutex);
    inputs = word;
}
void SimMarkingCard::SetMsPerCommand(int ms)
{
    std::lock_guard<std::mutex> lock(mutex);
    // Kept at 1 or more, as Executed divides by it. A change during a run revalues the time
    // already passed, since progress is worked out from the start each time.
    msPerCommand = std::max(1, ms);
}
void SimMarkingCard::SetListStuck(bool on)
{
    // While this is set, neither the end of the list nor stop_execution clears `running`. Once it
    // is cleared, the next Update can end a list whose time is up.
    std::lock_guard<std::mutex> lock(mutex);
    stuck = on;
}
