/*
 * Draws and measures the rows of a font list through Qt's item delegate interface. For a row,
 * paint reads the text, kind flags and family name from the model, picks fonts and icon from them,
 * and draws background, icon, name and then an optional script sample. The sample's script comes
 * from WritingSystemForFont, which weighs the scripts a family supports against the system's UI
 * language; a writingSystem other than Any overrides it. sizeHint repeats the font enlargement of
 * paint, so the two must be changed together.
 */
#include "editing/qkxfontfamilydelegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QLocale>
#include <QPainter>
#include <QStyle>

#include "editing/qkxfontcombobox.h"
#include "text/fontregistry.h"

namespace {

// The style's standard icon stands in where the icon theme lacks the name. The style belongs to
// QApplication, which must exist before a delegate is built.
QIcon ThemeIcon(const char* name, QStyle::StandardPixmap fallback)
{
    return QIcon::fromTheme(QLatin1String(name), QApplication::style()->standardIcon(fallback));
}

} // namespace

QKXFontFamilyDelegate::QKXFontFamilyDelegate(QObject* parent) : QAbstractItemDelegate(parent)
{
    truetype = ThemeIcon("font-x-generic", QStyle::SP_FileIcon);
    bitmap = ThemeIcon("image-x-generic", QStyle::SP_FileIcon);
    shx = ThemeIcon("format-text-direction-ltr", QStyle::SP_FileDialogDetailedView);
    header = ThemeIcon("view-list-details", QStyle::SP_ArrowRight);
}

QFontDatabase::WritingSystem QKXFontFamilyDelegate::WritingSystemFromLocale()
{
    // An empty language list falls back to the system locale itself. A script without a case below
    // gives Any, which matches no font in WritingSystemForFont.
    const QStringList langs = QLocale::system().uiLanguages();
    const QLocale locale = langs.isEmpty() ? QLocale::system() : QLocale(langs.first());
    switch (locale.script()) {
    case QLocale::ArabicScript: return QFontDatabase::Arabic;
    case QLocale::CyrillicScript: return QFontDatabase::Cyrillic;
    case QLocale::GurmukhiScript: return QFontDatabase::Gurmukhi;
    case QLocale::SimplifiedHanScript: return QFontDatabase::SimplifiedChinese;
    case QLocale::TraditionalHanScript: return QFontDatabase::TraditionalChinese;
    case QLocale::LatinScript: return QFontDatabase::Latin;
    case QLocale::ArmenianScript: return QFontDatabase::Armenian;
    case QLocale::BengaliScript: return QFontDatabase::Bengali;
    case QLocale::DevanagariScript: return QFontDatabase::Devanagari;
    case QLocale::GeorgianScript: return QFontDatabase::Georgian;
    case QLocale::GreekScript: return QFontDatabase::Greek;
    case QLocale::GujaratiScript: return QFontDatabase::Gujarati;
    case QLocale::HebrewScript: return QFontDatabase::Hebrew;
    case QLocale::JapaneseScript: return QFontDatabase::Japanese;
    case QLocale::KhmerScript: return QFontDatabase::Khmer;
    case QLocale::KannadaScript: return QFontDatabase::Kannada;
    case QLocale::KoreanScript: return QFontDatabase::Korean;
    case QLocale::LaoScript: return QFontDatabase::Lao;
    case QLocale::MalayalamScript: return QFontDatabase::Malayalam;
    case QLocale::MyanmarScript: return QFontDatabase::Myanmar;
    case QLocale::OriyaScript: return QFontDatabase::Oriya;
    case QLocale::TamilScript: return QFontDatabase::Tamil;
    case QLocale::TeluguScript: return QFontDatabase::Telugu;
    case QLocale::ThaanaScript: return QFontDatabase::Thaana;
    case QLocale::ThaiScript: return QFontDatabase::Thai;
    case QLocale::TibetanScript: return QFontDatabase::Tibetan;
    case QLocale::SinhalaScript: return QFontDatabase::Sinhala;
    case QLocale::SyriacScript: return QFontDatabase::Syriac;
    case QLocale::NkoScript: return QFontDatabase::Nko;
    case QLocale::OghamScript: return QFontDatabase::Ogham;
    case QLocale::RunicScript: return QFontDatabase::Runic;
    default: return QFontDatabase::Any;
    }
}

QFontDatabase::WritingSystem QKXFontFamilyDelegate::WritingSystemForFont(const QString& family, bool* hasLatin)
{
    QList<QFontDatabase::WritingSystem> systems = QFontDatabase().writingSystems(family);
    // With Vietnamese and Latin taken out, a Latin-only family ends up empty and gets no sample.
    systems.removeOne(QFontDatabase::Vietnamese);
    const bool latin = systems.removeOne(QFontDatabase::Latin);
    if (hasLatin)
        *hasLatin = latin;
    if (systems.isEmpty())
        return QFontDatabase::Any;
    // The user's own script wins if the family has it, even beside many others. A Latin locale
    // can't match here, since Latin was removed above.
    const QFontDatabase::WritingSystem u = WritingSystemFromLocale();
    if (systems.contains(u))
        return u;
    // The two Chinese systems stand in for each other when the family has only the other one.
    if (u == QFontDatabase::TraditionalChinese && systems.contains(QFontDatabase::SimplifiedChinese))
        return QFontDatabase::SimplifiedChinese;
    if (u == QFontDatabase::SimplifiedChinese && systems.contains(QFontDatabase::TraditionalChinese))
        return QFontDatabase::TraditionalChinese;
    // The list is in enum order, so this is the highest value, and the range tests below rest on
    // that order. If the locale matched nothing, Latin plus Thai gives Thai, and Latin plus Greek
    // gives Any. Latin, Greek, Cyrillic and Japanese leave three entries ending in the
    // Chinese-to-Korean range and give Japanese.
    const QFontDatabase::WritingSystem v = systems.last();
    if (!latin)
        return v;
    // A Latin font that also covers one other script shows it only when
    // that script is what the font is really for.
    if ((systems.size() == 1 && v > QFontDatabase::Cyrillic)
        || (systems.size() <= 2 && v > QFontDatabase::Armenian && v < QFontDatabase::Vietnamese)
        || (systems.size() <= 5 && v >= QFontDatabase::SimplifiedChinese && v <= QFontDatabase::Korean))
        return v;
    return QFontDatabase::Any;
}

void QKXFontFamilyDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QString text = index.data(Qt::DisplayRole).toString();
    const int kind = index.data(QKXFontComboBox::KindRole).toInt();
    const QString name = index.data(QKXFontComboBox::NameRole).toString();

    QFont textFont = option.font;
    // Integer arithmetic rounds down: a 9 point view font becomes 13 points.
    textFont.setPointSize(3 * textFont.pointSize() / 2);
    QFont sampleFont = textFont;
    // True when no flag but hidden is set. Other rows keep the view's family in sampleFont, and so
    // do system fonts in a model of 2000 or more rows.
    const bool system = (kind & ~QKXFontComboBox::KindHidden) == 0;
    const int rows = index.model() ? index.model()->rowCount() : 0;
    if (system && rows < 2000 && FontRegistry::HasTTFFont(name))
        sampleFont.setFamily(name);
    bool hasLatin = false;
    const QFontDatabase::WritingSystem script =
        (kind & QKXFontComboBox::KindHeader) ? QFontDatabase::Any : WritingSystemForFont(sampleFont.family(), &hasLatin);
    // The name is drawn in its own font only if that font has Latin letters; otherwise it stays in
    // the view's font and the sample alone shows the family.
    if (!(kind & QKXFontComboBox::KindSHX) && hasLatin)
        textFont = sampleFont;

    // Pen and font change below, so each way out must restore the painter, the early return for
    // separators included.
    painter->save();
    QRect r = option.rect;
    if (kind & QKXFontComboBox::KindSeparator) {
        painter->setPen(QPen(Qt::black, 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter->drawLine(r.left(), r.center().y(), r.right(), r.center().y());
        painter->restore();
        return;
    }
    const QIcon* icon = nullptr;
    if (kind & QKXFontComboBox::KindHeader) {
        painter->fillRect(r, option.palette.dark());
        painter->setPen(option.palette.light().color());
        icon = &header;
    } else {
        // Selection is tested before hidden: a selected hidden font gets the highlight colours,
        // not dark red.
        if (option.state & QStyle::State_Selected) {
            painter->fillRect(r, option.palette.highlight());
            painter->setPen(option.palette.highlightedText().color());
        } else if (kind & QKXFontComboBox::KindHidden) {
            painter->fillRect(r, option.palette.button());
            painter->setPen(QColor(Qt::darkRed));
        } else {
            painter->setPen(option.palette.text().color());
        }
        if (kind & QKXFontComboBox::KindSHX)
            icon = &shx;
        else
            icon = QFontDatabase().isSmoothlyScalable(name) ? &truetype : &bitmap;
    }
    const bool rtl = option.direction == Qt::RightToLeft;
    if (icon && !icon->isNull()) {
        const QSize want(16, 16);
        // The icon shrinks with the row: one 12 pixels high asks for 16 by 12. alignedRect mirrors
        // AlignLeft, so right-to-left rows get the icon on the right.
        const QSize actual = icon->actualSize(want.boundedTo(r.size()));
        const QRect iconRect = QStyle::alignedRect(option.direction, Qt::AlignLeft | Qt::AlignVCenter, actual, r);
        icon->paint(painter, iconRect);
        // The name's rectangle gives way to the icon: with the row at 0 and an icon over pixels 0
        // to 15, it begins at 19.
        if (rtl)
            r.setRight(iconRect.left() - 4);
        else
            r.setLeft(iconRect.right() + 4);
    }
    painter->setFont(textFont);
    if ((kind & QKXFontComboBox::KindHeader) || (kind & QKXFontComboBox::KindSHX)) {
        painter->drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    } else {
        const QFontMetrics fm(textFont);
        // A font whose ascent exceeds the row is placed by the height of its ink, not its line
        // metrics. With top 100, height 20 and ink 14 high, the baseline is 100 + (14 + 20) / 2 =
        // 117.
        if (fm.ascent() > r.height()) {
            const int y = r.top() + (fm.tightBoundingRect(text).height() + r.height()) / 2;
            painter->drawText(QPoint(rtl ? r.right() - fm.horizontalAdvance(text) : r.left(), y), text);
        } else {
            painter->drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        }
        const QFontDatabase::WritingSystem s = writingSystem != QFontDatabase::Any ? writingSystem : script;
        if (s != QFontDatabase::Any) {
            // Two spaces keep the sample off the name. The width is measured in textFont, the font
            // the name was drawn in, not in sampleFont.
            const int w = fm.horizontalAdvance(text + QLatin1String("  "));
            QRect rest = r;
            if (rtl)
                rest.setRight(r.right() - w);
            else
                rest.setLeft(r.left() + w);
            painter->setFont(sampleFont);
            painter->drawText(rest, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                              QFontDatabase::writingSystemSample(s));
        }
    }
    painter->restore();
}

QSize QKXFontFamilyDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QFont textFont = option.font;
    textFont.setPointSize(3 * textFont.pointSize() / 2);
    const QFontMetrics fm(textFont);
    // The 24 pixels leave room for the icon and gap that paint puts before the name. The script
    // sample isn't counted.
    return QSize(fm.horizontalAdvance(index.data(Qt::DisplayRole).toString()) + 24, fm.height());
}
