#pragma once

#include "canvas/controlgridtool.h"

// Stretches the selection bilinearly onto the quadrilateral of four moved
// corners of its bounds (tool id 15, "Warp Selection (4 points)").
class WarpTool : public ControlGridTool
{
public:
    explicit WarpTool(EditWindow* canvas);
    ~WarpTool() override;

    void GetStatusText(QString& text) override;
    const char* GetName() const override { return "Warp"; }

protected:
    bool Build(const QVector<Point2>& points, bool final, std::vector<std::unique_ptr<Shape>>& out,
               QVector<Shape*>& used, QString& reason) override;
    QString StepName() const override;
    void PaintLines(QPainter& painter, const QVector<QPointF>& widget) const override;
};
