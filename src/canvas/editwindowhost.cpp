#include "canvas/editwindowhost.h"

#include "canvas/editwindow.h"

EditWindowHost::~EditWindowHost() = default;

void EditWindowHost::SetTextEditingActive(bool on)
{
    if (EditWindow* canvas = EditWindow::Current())
        canvas->SetTextEditing(on);
}
