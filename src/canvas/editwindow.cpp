#include "canvas/editwindow.h"

#include <atomic>

namespace {
// UI thread only, but read by code that must not see a half-built window.
std::atomic<EditWindow*> currentCanvas{nullptr};
}

EditWindow::EditWindow(QWidget* parent) : QWidget(parent) {}

EditWindow::~EditWindow()
{
    EditWindow* self = this;
    currentCanvas.compare_exchange_strong(self, nullptr);
}

EditWindow* EditWindow::Current() { return currentCanvas.load(); }

void EditWindow::SetCurrent(EditWindow* canvas) { currentCanvas.store(canvas); }
