/*
 * Wraps items into rows through one private routine that both measures and places them, so the
 * height reported for a width follows the same rules as the final placement.
 */
#pragma once

#include <QLayout>
#include <QList>
#include <QStyle>

// Places its widgets left to right and wraps them into further rows when the
// width runs out.
class FlowLayout : public QLayout
{
public:
    explicit FlowLayout(QWidget* parent, int margin = -1, int hSpacing = -1, int vSpacing = -1);
    explicit FlowLayout(int margin = -1, int hSpacing = -1, int vSpacing = -1);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int horizontalSpacing() const;
    int verticalSpacing() const;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;
    QSize sizeHint() const override;
    QLayoutItem* takeAt(int index) override;

private:
    // Returns the height used, margins included; with testOnly no item is moved.
    int DoLayout(const QRect& rect, bool testOnly) const;
    int SmartSpacing(QStyle::PixelMetric pm) const;
    int Gap(QLayoutItem* item, int spacing, Qt::Orientation orientation) const;

    QList<QLayoutItem*> itemList; // owned
    // A negative spacing means none was given; the parent is then asked on each call, so a style
    // change takes effect at the next layout.
    int hSpacing;
    int vSpacing;
};
