#pragma once

#include <QByteArray>

#include <cstdint>

// The entry points of the marking-card vendor's library, one line each:
// the exported name, the parameter list as the marking-card protocol passes
// it, and the arguments to forward. Every entry answers an int: a result
// code (0 is success), except count_cards and search_cards, which answer
// the number of cards. Words read from the card come back through the
// reference parameters.
//
// The list drives the interface below and the serialising wrapper, so
// that the two can never name a different set of calls.
#define KX_MARKING_CARD_ENTRIES(X)                                                                      \
    /* library and card */                                                                              \
    X(init_dll, (), ())                                                                                 \
    X(free_dll, (), ())                                                                                 \
    X(count_cards, (), ())                                                                              \
    X(search_cards, (), ())                                                                             \
    X(assign_card, (int card, int slot), (card, slot))                                                  \
    X(acquire_card, (int card), (card))                                                                 \
    X(select_card, (int card), (card))                                                                  \
    X(release_card, (int card), (card))                                                                 \
    X(remove_card, (int card), (card))                                                                  \
    /* status */                                                                                        \
    X(read_status, (uint32_t & statusA), (statusA))                                                     \
    X(get_status, (uint32_t & statusB, int32_t & position), (statusB, position))                        \
    X(get_axis_status, (uint32_t & a, uint32_t & b, uint32_t & c), (a, b, c))                           \
    X(read_io_port, (uint16_t & inputs), (inputs))                                                      \
    X(get_input_pointer, (uint32_t & pointer), (pointer))                                               \
    /* list control */                                                                                  \
    X(set_start_list, (int list), (list))                                                               \
    X(set_end_of_list, (), ())                                                                          \
    X(execute_list, (int list), (list))                                                                 \
    X(start_loop, (), ())                                                                               \
    X(auto_change, (), ())                                                                              \
    X(quit_loop, (), ())                                                                                \
    X(pause_list, (), ())                                                                               \
    X(restart_list, (), ())                                                                             \
    X(stop_execution, (), ())                                                                           \
    /* motion and marking: millimetres from the field centre */                                         \
    X(jump_abs, (double x, double y), (x, y))                                                           \
    X(mark_abs, (double x, double y), (x, y))                                                           \
    X(goto_xy, (double x, double y), (x, y))                                                            \
    X(home_position, (double x, double y), (x, y))                                                      \
    X(set_jump_speed, (double speed), (speed))                                                          \
    X(set_mark_speed, (double speed), (speed))                                                          \
    X(set_delay_mode, (bool variable, int minJumpDelay, int maxJumpDelay, double jumpLimit),            \
      (variable, minJumpDelay, maxJumpDelay, jumpLimit))                                                \
    X(set_scanner_delays, (int endDelay, int polygonDelay), (endDelay, polygonDelay))                   \
    X(set_laser_delays, (int laserOnDelay, int laserOffDelay), (laserOnDelay, laserOffDelay))           \
    X(long_delay, (int64_t micros), (micros))                                                           \
    X(laser_on_list, (int tens), (tens))                                                                \
    X(set_axis_move, (int axis, double distance, bool negative, double maxSpeed, double minSpeed,       \
                      uint16_t accelTime),                                                              \
      (axis, distance, negative, maxSpeed, minSpeed, accelTime))                                        \
    /* laser */                                                                                         \
    X(set_laser_control, (bool on), (on))                                                               \
    X(set_laser_mode, (int mode, bool flag), (mode, flag))                                              \
    X(set_qswitch_delay, (int delay), (delay))                                                          \
    X(enable_laser, (), ())                                                                             \
    X(disable_laser, (), ())                                                                            \
    X(set_laser_power, (int power), (power))                                                            \
    X(set_laser_pulses, (int period, int width, uint16_t qPulseWidth), (period, width, qPulseWidth))    \
    X(write_da_x_list, (int channel, int value), (channel, value))                                      \
    /* outputs */                                                                                       \
    X(write_io_port_mask, (uint16_t value, uint16_t mask), (value, mask))                               \
    X(write_io_port_mask_list, (uint16_t value, uint16_t mask), (value, mask))                          \
    /* field and correction */                                                                          \
    X(set_scanahead_params,                                                                             \
      (double fieldSize, bool swapXY, bool invertX, bool invertY, double angle, double offsetX,         \
       double offsetY),                                                                                 \
      (fieldSize, swapXY, invertX, invertY, angle, offsetX, offsetY))                                   \
    X(set_manual_correction_params,                                                                     \
      (double scaleX, double scaleY, double bulgeX, double bulgeY, double skewX, double skewY,          \
       double trapezoidX, double trapezoidY),                                                           \
      (scaleX, scaleY, bulgeX, bulgeY, skewX, skewY, trapezoidX, trapezoidY))                           \
    X(load_correction_file, (const QByteArray& path, bool apply), (path, apply))

// A marking card as its vendor's library offers it. The program holds one
// per process (BslLibrary); tests put a simulated card behind it.
class MarkingCardApi
{
public:
    virtual ~MarkingCardApi() = default;

#define KX_DECLARE_ENTRY(name, params, args) virtual int name params = 0;
    KX_MARKING_CARD_ENTRIES(KX_DECLARE_ENTRY)
#undef KX_DECLARE_ENTRY

    // The result codes that mean the card is gone: the protocol gives it
    // up and acquires it again at its next link operation.
    static bool IsCardLoss(int code)
    {
        return code == 1 || code == 0x200001 || code == 0x220003 || code == 0x220004 || code == 0x220008 ||
               code == 0x230004;
    }
    // init_dll's second good answer.
    static constexpr int kInitAlreadyDone = 0x240000;
};
