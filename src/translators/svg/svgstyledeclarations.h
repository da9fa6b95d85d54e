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
    SvgStyleDeclarations() = default;
    // The last text's declarations are held by their place in the hash.
    SvgStyleDeclarations(const SvgStyleDeclarations&) = delete;
    SvgStyleDeclarations& operator=(const SvgStyleDeclarations&) = delete;

    // A "stroke:" or "fill:" declaration (written so, no blank before the
    // colon), its value trimmed.
    struct Paint {
        bool stroke = false;
        QString value;
    };

    // The value of the first declaration of `name` in `text` (blanks around
    // the name and the value dropped); empty for none, and for a first one
    // that is empty.
    QString Value(const QString& text, QLatin1String name);
    // The paint declarations of `text` in their order. The reference holds
    // until the next call.
    const QVector<Paint>& Paints(const QString& text);

private:
    struct Declaration {
        QString name;
        QString value;
    };
    struct Parsed {
        QVector<Declaration> declarations;
        QVector<Paint> paints;
    };
    static Parsed Split(const QString& text);
    const Parsed& Of(const QString& text);

    // Past this many distinct texts a file is not repeating itself: the rest
    // are split on each call, so that memory stays flat.
    static constexpr int kMaxTexts = 4096;
    QHash<QString, Parsed> split;
    Parsed uncached;
    // The text split or found last, held so that its characters cannot
    // change, and its declarations: an element's class rules are asked for
    // one property after another as the same string, which is then known
    // by its characters' address without hashing and comparing the text.
    QString lastText;
    const Parsed* lastParsed = nullptr;
};
