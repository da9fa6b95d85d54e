#pragma once

#include <QString>

#include <array>

// One parameter row of the galvo material test: its range, step and the
// first and last values the test grid starts with.
struct MaterialTestParam {
    QString label;       // filled by the material-test dialog
    float minimum = 0;
    float maximum = 0;
    float step = 0;
    int decimals = 0;
    float first = 0;
    float last = 0;
    int unitKind = 0;    // 0 speed, 1 length, other: the dialog's own suffix
    bool flag = false;

    bool operator==(const MaterialTestParam& o) const;
};

using MaterialTestParamTable = std::array<MaterialTestParam, 6>;

// The start-up values of the two tables: the first when the material test's
// mode flag is set, the second otherwise. Each caller gets its own copy to
// fill the labels of.
MaterialTestParamTable MaterialTestParams(bool modeFlag);
