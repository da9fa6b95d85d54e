#pragma once

#include <QVector>

#include <memory>

#include "foundation/point2.h"
#include "translators/plotimportlimits.h"
#include "translators/translator.h"

class CutSetting;
class GroupShape;
class PathShape;

// Reads HP-GL plotter files: pen selection, pen-up and pen-down moves with
// absolute coordinates and absolute arcs; every other instruction is
// skipped. Pen n draws on layer n.
class HPGLTranslator : public Translator
{
public:
    HPGLTranslator();
    ~HPGLTranslator() override;

    QString GetName() const override;
    Shape* Import(const char* data, qint64 size) override;

    // Reports go to the log instead of message boxes (tests, fuzzing).
    bool quiet = false;
    // The most vertices one import makes before it gives up.
    qint64 maxVertices = PlotImportLimits::MaxVertices;

private:
    enum class MoveKind { PenUp, PenDown, Absolute };

    // One instruction, trimmed; false once the import must stop.
    bool Instruction(const char* begin, const char* end);
    void SelectPen(const char* begin, const char* end);
    bool Move(MoveKind kind, const char* begin, const char* end);
    bool Arc(const char* begin, const char* end);
    // The numbers of a parameter list into `values`.
    void ReadParameters(const char* begin, const char* end);

    bool StartPath(const Point2& p);
    bool AppendLine(const Point2& p);
    void FinishPath();

    std::unique_ptr<GroupShape> group;
    std::unique_ptr<PathShape> path;
    CutSetting* layer = nullptr;
    bool penDown = false;
    Point2 position;
    int lastVertex = -1;
    float unit = 25.4f / 1016.0f;
    QVector<float> values;
    PlotImportLimits limits;
};

Translator* CreateHPGLTranslator();
