#pragma once

#include <QAbstractItemDelegate>
#include <QFontDatabase>
#include <QIcon>

// Paints the font picker's rows: a kind icon, the font's name in the font
// itself and, for a font without Latin letters, a sample of its script.
// Headers are drawn on the palette's dark colour, hidden fonts in dark red.
class QKXFontFamilyDelegate : public QAbstractItemDelegate
{
    Q_OBJECT

public:
    explicit QKXFontFamilyDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The script to sample after a family's name and whether the family has
    // Latin letters.
    static QFontDatabase::WritingSystem WritingSystemForFont(const QString& family, bool* hasLatin);
    // The writing system of the first UI language of the system locale.
    static QFontDatabase::WritingSystem WritingSystemFromLocale();

    QFontDatabase::WritingSystem writingSystem = QFontDatabase::Any;

private:
    QIcon truetype;
    QIcon bitmap;
    QIcon shx;
    QIcon header;
};
