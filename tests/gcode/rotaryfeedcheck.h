#pragma once

#include "gcodereader.h"
#include "gcode/joboutputoptions.h"
#include "jobplan.h"

#include <gtest/gtest.h>

#include <cmath>

// Checks of the feed of rotary moves on a 50 mm cylinder, shared by the
// writers' tests.

// The rotary set-up of these checks: a 50 mm cylinder, 360 units a turn.
inline JobOutputOptions RotaryOptions(int axis, float unitsPerRotation = 360.0f)
{
    JobOutputOptions options;
    options.originMode = 0;
    options.rotaryEnabled = true;
    options.rotaryAxis = axis;
    options.rotaryDiameter = 50.0f;
    options.rotaryUnitsPerRotation = unitsPerRotation;
    return options;
}

// Every move that turns the rotary A axis against the feed of its own:
// the move lasts its length along the surface at the layer's speed (the
// travel speed over a fast skip and, where `rapidFeeds`, on a G0), and its
// F gives the X axis that time, or the degrees on a pure turn. Worked out
// here from the words as written, not by the writer's helpers.
inline void ExpectRotaryFeeds(const QByteArray& text, float cutSpeed, float travelSpeed, bool skipWhite, bool rapidFeeds)
{
    GCodeReader reader;
    reader.Play(text);
    int turning = 0;
    for (const GCodeReader::Move& m : reader.moves) {
        const double a = m.step.value('A', 0.0);
        if (a == 0.0 || (m.motion == 0 && !rapidFeeds))
            continue;
        const double x = m.step.value('X', 0.0);
        const double surface = a * M_PI * 50.0 / 360.0;
        const bool travel = m.motion == 0
            || (!m.lit && skipWhite && (std::fabs(x) > 1.0 || std::fabs(surface) > 1.0) && travelSpeed > cutSpeed);
        const double perMinute = (travel ? travelSpeed : cutSpeed) * 60.0;
        const double minutes = std::hypot(x, surface) / perMinute;
        const double want = (x != 0.0 ? std::fabs(x) : std::fabs(a)) / minutes;
        EXPECT_NEAR(m.feed, want, want * 1e-3 + 0.01)
            << "move " << turning << ": X" << x << " A" << a << (m.lit ? " lit" : " blank") << "\n"
            << text.constData();
        ++turning;
    }
    EXPECT_GT(turning, 2);
}

// Rows 0.2 mm apart (1.5 mm with `wide`), every other one back, each of two
// lit runs with a gap between: a blank step-over turns A alone.
inline void RotaryRaster(JobPlan& job, CutSetting* layer, bool wide)
{
    QVector<JobPlan::Run> runs;
    const float pitch = wide ? 1.5f : 0.2f;
    for (int row = 0; row < 6; ++row) {
        const float y = pitch * float(row);
        if (row % 2 == 0)
            runs += {{Point2(0, y), Point2(3, y), 1.0f}, {Point2(4, y), Point2(6, y), 0.5f}};
        else
            runs += {{Point2(6, y), Point2(4, y), 1.0f}, {Point2(3, y), Point2(0, y), 0.5f}};
    }
    job.AddRaster(layer, runs);
}

