#pragma once

#include "document/pathshape.h"

// A text. The text record, its layout into an outline and fonts are not held
// here yet; what is here is how a text reacts to moves: a text that follows
// a path stays on it, and its backup outline moves with it.
class TextShape : public Shape {
public:
    TextShape();

    int GetType() const override { return ShapeType::Text; }
    PathShape* GetPath() override { return outline.get(); }
    bool IsClosed() override { return true; }
    std::unique_ptr<Shape> Clone() const override;
    void AccumulateBounds(const Matrix2x3& extra, Rect2& out, bool& outputValid,
                          bool includeNonOutput, bool includeUnframed) override;
    void SetTransform(const Matrix2x3& m) override;
    void Translate(const Point2& v) override;
    bool IsFillable() override { return true; }
    void NotifyParents() override;

    bool FollowsPath() const { return followPath != nullptr; }

    Shape* followPath = nullptr;            // the path the text is set along; not owned
    std::unique_ptr<PathShape> backupPath;  // outline kept for a missing font
    bool layoutStale = true;

protected:
    void UpdateBounds() override;

    std::unique_ptr<PathShape> outline;     // laid-out text in local coordinates
};
