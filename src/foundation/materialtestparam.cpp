/*
 * Supplies two fixed tables of start-up parameters and an exact comparison of rows. The tables are
 * built once and returned by value, so a caller's edits never reach the next caller.
 */
#include "foundation/materialtestparam.h"

bool MaterialTestParam::operator==(const MaterialTestParam& o) const
{
    // The label counts too, so filling it in makes a row unequal to its start-up row.
    return label == o.label && minimum == o.minimum && maximum == o.maximum && step == o.step &&
           decimals == o.decimals && first == o.first && last == o.last &&
           unitKind == o.unitKind && flag == o.flag;
}

// Initialisers follow the member order of the struct. Row 1, for instance, runs from 1 to 100 in
// steps of 10 with one decimal, and its grid starts at 10 to 100.
MaterialTestParamTable MaterialTestParams(bool modeFlag)
{
    // Row 0 is left empty in both tables.
    static const MaterialTestParamTable first{{
        {},
        {QString(), 1.0f, 100.0f, 10.0f, 1, 10.0f, 100.0f, 3, false},
        {QString(), 0.0001f, 1.0f, 0.001f, 4, 0.001f, 0.01f, 1, true},
        {QString(), 1.0f, 100.0f, 1.0f, 0, 1.0f, 10.0f, 5, false},
        {QString(), 1.0f, 4000.0f, 5.0f, 1, 10.0f, 100.0f, 2, true},
        {QString(), 0.05f, 1000.0f, 5.0f, 2, 50.0f, 400.0f, 4, true},
    }};
    // Row 5 is empty here as well.
    static const MaterialTestParamTable second{{
        {},
        {QString(), 1.0f, 100.0f, 10.0f, 1, 10.0f, 100.0f, 3, false},
        {QString(), 0.01f, 2.0f, 0.01f, 3, 0.05f, 0.15f, 1, true},
        {QString(), 1.0f, 100.0f, 1.0f, 0, 1.0f, 10.0f, 5, false},
        {QString(), 0.1f, 250.0f, 5.0f, 1, 1.0f, 20.0f, 2, true},
        {},
    }};
    return modeFlag ? first : second;
}
