#pragma once

#include <QByteArray>

// The build-options line of a GRBL controller's build information,
// "[OPT:<option letters>,<planner blocks>,<receive buffer>...]" (later
// firmware adds fields after these). Outside bytes: anything may arrive.
class GrblBuildOptions
{
public:
    // The deepest planner taken as the controller's word.
    static constexpr int kMaxPlannerBlocks = 65535;

    enum class Field { Absent, Garbled, Read };
    // The planner blocks: Absent when the line carries no such field (no
    // comma), Garbled when the field is not a number from 1 to
    // kMaxPlannerBlocks ended by a comma or the closing bracket (a line cut
    // short may have lost digits), Read with `blocks` set otherwise.
    static Field ReadPlannerBlocks(const QByteArray& line, int& blocks);
};
