/*
 * Answers cursor position requests through a replaceable function held in one static slot, falling
 * back to QCursor::pos() while the slot is empty.
 */
#include "platform/cursorposition.h"

#include <QCursor>

namespace {
std::function<QPoint()>& CursorPositionQuery()
{
    static std::function<QPoint()> query;
    return query;
}
} // namespace

QPoint CursorPosition::Query()
{
    const std::function<QPoint()>& query = CursorPositionQuery();
    return query ? query() : QCursor::pos();
}

void CursorPosition::SetQuery(std::function<QPoint()> query) { CursorPositionQuery() = std::move(query); }
