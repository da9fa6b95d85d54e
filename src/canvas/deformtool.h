#pragma once

#include "canvas/controlgridtool.h"
#include "geometry/deformmap.h"

// Bends the selection through a bicubic Bezier patch of 4 x 4 control
// points over its bounds (tool id 16, "Deform Selection (16 points)").
class DeformTool : public ControlGridTool
{
public:
    explicit DeformTool(EditWindow* canvas);
    ~DeformTool() override;

    void GetStatusText(QString& text) override;
    const char* GetName() const override { return "Deform"; }

protected:
    bool Build(const QVector<Point2>& points, bool final, std::vector<std::unique_ptr<Shape>>& out,
               QVector<Shape*>& used, QString& reason) override;
    QString StepName() const override;
    void PaintLines(QPainter& painter, const QVector<QPointF>& widget) const override;

private:
    DeformMap map;
};
