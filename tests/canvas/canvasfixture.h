#pragma once

#include <gtest/gtest.h>

#include "canvas/editwindow.h"
#include "foundation/appstate.h"
#include "services/preferences.h"

// An application record with a 400 x 300 mm work area and an 800 x 600
// canvas at the start zoom (0.98, so 1.96 pixels per mm).
class CanvasFixture : public ::testing::Test
{
protected:
    CanvasFixture()
    {
        state.preferences = MakeOwned<Preferences>();
        state.workArea.width = 400.0f;
        state.workArea.height = 300.0f;
        canvas = std::make_unique<EditWindow>();
        canvas->resize(800, 600);
        // Labels follow the widget's font; a fixed size keeps the probes
        // independent of the platform's default font.
        QFont f = canvas->font();
        f.setPixelSize(11);
        canvas->setFont(f);
        canvas->UpdateViewTransform();
    }

    Preferences& prefs() { return *state.preferences; }

    AppState state;
    std::unique_ptr<EditWindow> canvas;
};
