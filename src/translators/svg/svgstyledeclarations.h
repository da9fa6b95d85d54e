#pragma once

#include <QHash>
#include <QLatin1String>
#include <QString>
#include <QVector>

// The declarations of style texts ("name: value; ..."), each distinct text
// split once: a drawing repeats a few spellings of its style attributes and
// class rules on thousands of elements, and each element asks for several
// properties.
class SvgStyleDeclarations
{
public:
    // The value of the first declaration of `name` in `text` (blanks around
    // the name and the value dropped); empty for none, and for a first one
    // that is empty.
    QString Value(const QString& text, QLatin1String name);

private:
    struct Declaration {
        QString name;
        QString value;
    };
    static QVector<Declaration> Split(const QString& text);
    static QString Find(const QVector<Declaration>& list, QLatin1String name);

    // Past this many distinct texts a file is not repeating itself: the rest
    // are split on each call, so that memory stays flat.
    static constexpr int kMaxTexts = 4096;
    QHash<QString, QVector<Declaration>> split;
};
