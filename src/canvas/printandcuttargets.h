#pragma once

#include "foundation/point2.h"
#include "foundation/rect2.h"

class DeviceProfile;
class Document;
class Protocol;
class QPainter;
class QTransform;
class Shape;

// The two registration shapes of print and cut: for each, the design point
// (the centre of the shape's bounds when it was chosen) and the machine point
// (the head position read then), and the two alignment flags.
class PrintAndCutTargets
{
public:
    struct Target
    {
        Shape* shape = nullptr; // not owned
        Rect2 bounds;
        Point2 centre;
        Point2 laserPoint;
        bool valid = false;
    };

    // Clears every field.
    void Reset();
    // Whether there is anything to clear: a target chosen, valid or not.
    bool IsEmpty() const { return !first.shape && !second.shape && !first.valid && !second.valid; }
    // The shape becomes the first target; valid when the head position
    // could be read (less the device's process offset when it has one).
    bool SetFirstTarget(Shape* shape, Protocol* protocol, const DeviceProfile* device);
    // The same for the second target, which is valid only when it lies at
    // least 1 mm from the first both on the design and on the machine.
    bool SetSecondTarget(Shape* shape, Protocol* protocol, const DeviceProfile* device);

    // What a check after a change of the document found: the check marks of
    // the two target actions follow the valid flags, and a target that was
    // valid before and is not now asks the window to reset print and cut.
    struct Check
    {
        bool firstValid = false;
        bool secondValid = false;
        bool reset = false;
    };
    // A target stays valid while its shape is still a top-level shape of the
    // document and has not moved (its bounds' centre is exactly the stored
    // one); the second also needs the first. A lost target clears both.
    Check Validate(const Document* document);

    // The red (first) and blue (second) circles around the valid targets,
    // with green or cyan rings 6 px larger once the output is aligned; view
    // maps page millimetres to canvas pixels.
    void PaintOverlay(QPainter& painter, const QTransform& view) const;

    const Target& First() const { return first; }
    const Target& Second() const { return second; }
    bool BothValid() const { return first.valid && second.valid; }

    bool alignWithScaling = false;
    bool alignWithoutScaling = false;

private:
    bool SetTarget(Target& target, Shape* shape, Protocol* protocol, const DeviceProfile* device);

    Target first;
    Target second;
};
