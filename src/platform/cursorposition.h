#pragma once

#include <QPoint>

#include <functional>

// Where the mouse cursor is now, in global screen coordinates, asked of the
// window system for commands that run without a mouse event (context help
// by key). Tests answer it through SetQuery; an empty function restores the
// window system's.
class CursorPosition
{
public:
    static QPoint Query();
    static void SetQuery(std::function<QPoint()> query);
};
