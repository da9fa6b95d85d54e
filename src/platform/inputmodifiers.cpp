#include "platform/inputmodifiers.h"

#include <atomic>

namespace {
// Written on the UI thread by the canvas; atomic so that a reader elsewhere
// never sees a torn value.
std::atomic<int> recorded{0};
}  // namespace

Qt::KeyboardModifiers InputModifiers::Current() { return Qt::KeyboardModifiers(recorded.load()); }

void InputModifiers::Record(Qt::KeyboardModifiers modifiers) { recorded.store(int(modifiers)); }
