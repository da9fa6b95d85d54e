#include "editing/measuretooldialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

MeasureToolDialog::MeasureToolDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("MeasureToolDialog"));
    setWindowTitle(tr("Measure"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto* layout = new QVBoxLayout(this);
    readOut_ = new QLabel(this);
    readOut_->setObjectName(QStringLiteral("lblReadOut"));
    readOut_->setMinimumWidth(220);
    readOut_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(readOut_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    Show(tr("Click two points on the canvas to measure."));
}

void MeasureToolDialog::Show(const QString& text) { readOut_->setText(text); }

QString MeasureToolDialog::ReadOut() const { return readOut_->text(); }

void MeasureToolDialog::SetLine(const Point2& start, const Point2& end)
{
    shape_ = nullptr;
    segment_ = -1;
    const Point2 d = end - start;
    const double angle = std::atan2(double(d.y), double(d.x)) * 180.0 / M_PI;
    Show(tr("Distance: %1 mm\nX: %2 mm\nY: %3 mm\nAngle: %4 deg")
             .arg(QString::number(double(d.Length()), 'f', 3), QString::number(double(d.x), 'f', 3),
                  QString::number(double(d.y), 'f', 3), QString::number(angle, 'f', 2)));
}

void MeasureToolDialog::SetSegment(const Shape* shape, int segment)
{
    shape_ = shape;
    segment_ = shape ? segment : -1;
    Show(shape ? tr("Segment %1 selected").arg(segment + 1) : QString());
}

void MeasureToolDialog::SetShape(const Shape* shape)
{
    shape_ = shape;
    segment_ = -1;
    Show(shape ? tr("Shape selected") : QString());
}
