#pragma once

#include <QSet>
#include <QVector>

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class DeferredProgress;
class LineRecords;
class Shape;

// What JoinShapes works on and hands back. Lives on the caller's stack for
// one call. The input shapes stay untouched; joins make new paths, which the
// record owns until they go to the document (with undo) or to the caller
// (TakeCreated).
class JoinShapesParams
{
public:
    JoinShapesParams();
    // Deletes a remaining progress dialog and the paths still made here.
    ~JoinShapesParams();
    JoinShapesParams(const JoinShapesParams&) = delete;
    JoinShapesParams& operator=(const JoinShapesParams&) = delete;

    // Sets the input list (nothing happens for the same list).
    void SetShapes(const QVector<Shape*>& list);

    // One join pass over the list into `out`; false when cancelled.
    bool JoinPass(QVector<Shape*> list, int progressBase, QVector<Shape*>& out);

    // Without undo: the joined paths of the result, handed to the caller.
    std::vector<std::unique_ptr<Shape>> TakeCreated();

    bool showProgress = true;
    bool recordUndo = true;
    float tolerance = 0.25f;  // mm
    QVector<Shape*> shapes;
    // Without undo: the output list after a join, in working order; entries
    // joined into another path are null.
    QVector<Shape*> result;
    // Without undo: the input paths that were joined away. The caller owns
    // them and deletes them (they are no longer part of the result).
    QVector<Shape*> consumedShapes;
    // Set by JoinShapes when it joined anything.
    bool changed = false;
    // Replaces the progress dialog (tests): called with the progress value
    // no more often than the dialog would be; answering false cancels.
    std::function<bool(int value)> progressSeam;
    // Without undo: lines kept as records (not owned). Their tokens stand in
    // the list for them; the join makes a path of one only to join it, and
    // the tokens of those it leaves as they were stay in the result, for the
    // caller to make (LineRecords::Make). Joined-away ones are listed among
    // consumedShapes by their tokens.
    const LineRecords* lines = nullptr;

    std::unique_ptr<DeferredProgress> progress;
    std::unordered_map<Shape*, std::unique_ptr<Shape>> created;  // made by joins, still in the result
    QSet<Shape*> consumed;                                        // input paths joined away

private:
    // False when the user cancelled.
    bool ReportProgress(int value);
    qint64 lastReport = -1;
};

// Appends the shape, or for a group each child in order, recursively.
void FlattenShapeInto(QVector<Shape*>& list, Shape* shape);
QVector<Shape*> FlattenShapeList(const QVector<Shape*>& list);

// Joins the open paths of the params' list whose free ends meet within the
// tolerance into longer paths, repeatedly, so that chains of touching
// segments become one path each (closed when the chain comes back to its
// start within 0.0025 mm). With undo the document changes once, as one step
// "Join shapes" (inside an open group: records of that group). False when
// the user cancelled (the document and the history stay as they were),
// true otherwise, also when nothing was joined.
bool JoinShapes(JoinShapesParams& params);
