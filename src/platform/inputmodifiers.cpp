#include "platform/inputmodifiers.h"

#include <QGuiApplication>

#include <atomic>
#include <utility>

namespace {
// Written on the UI thread by the canvas; atomic so that a reader elsewhere
// never sees a torn value.
std::atomic<int> recorded{0};

// UI thread only.
std::function<Qt::KeyboardModifiers()>& QueryOverride()
{
    static std::function<Qt::KeyboardModifiers()> query;
    return query;
}
}  // namespace

Qt::KeyboardModifiers InputModifiers::Current() { return Qt::KeyboardModifiers(recorded.load()); }

void InputModifiers::Record(Qt::KeyboardModifiers modifiers) { recorded.store(int(modifiers)); }

Qt::KeyboardModifiers InputModifiers::Query()
{
    if (QueryOverride())
        return QueryOverride()();
    return QGuiApplication::queryKeyboardModifiers();
}

void InputModifiers::SetQuery(std::function<Qt::KeyboardModifiers()> query) { QueryOverride() = std::move(query); }
