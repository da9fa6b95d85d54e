#pragma once

#include <Qt>

#include <functional>

// The keyboard modifiers of the input event being handled. The canvas records
// them from every mouse, wheel and key event before it passes the event on,
// so that tools and snapping see the modifiers that came with that event
// (and tests can set them) instead of asking the window system for the
// keyboard's state at some later moment.
class InputModifiers
{
public:
    static Qt::KeyboardModifiers Current();
    static void Record(Qt::KeyboardModifiers modifiers);

    // The keyboard's state now, asked of the window system, for moments
    // that have no input event (the window's first show). Tests answer it
    // through SetQuery; an empty function restores the window system's.
    static Qt::KeyboardModifiers Query();
    static void SetQuery(std::function<Qt::KeyboardModifiers()> query);

    static bool Shift() { return Current() & Qt::ShiftModifier; }
    static bool Ctrl() { return Current() & Qt::ControlModifier; }
    static bool Alt() { return Current() & Qt::AltModifier; }
};
