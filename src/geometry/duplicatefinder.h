#pragma once

#include <QVector>

class LineRecords;
class Shape;

// Finds shapes that lie on top of another shape of the list, within a
// tolerance, by a sweep over the shapes sorted by their bounds.
class DuplicateFinder {
public:
    static constexpr float DefaultTolerance = 0.025f;

    // Fills `duplicates`; with a match list, appends for every duplicate the
    // shape it duplicates, entry for entry.
    void FindDuplicates(float tolerance, QVector<Shape*>* matches);
    // FindDuplicates with the default tolerance; the result goes to `output`.
    void Run(QVector<Shape*>& output, QVector<Shape*>* matches);

    QVector<Shape*> inputs;
    // Lines kept as records, whose tokens may stand among the inputs.
    const LineRecords* lines = nullptr;
    QVector<Shape*> duplicates;
};
