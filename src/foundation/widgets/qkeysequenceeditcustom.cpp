/*
 * Turns the shortcut field green on focus and back on blur, by style sheet and palette together.
 * The constructor finds the inner line edit and saves its palette before any styling; the focus
 * handlers swap sheet and palette, then pass the event to the base class.
 */
#include "foundation/widgets/qkeysequenceeditcustom.h"

#include <QLineEdit>

namespace {

const char* const kRestingSheet =
    "QLineEdit { outline, border-color: #404040; border-width: 2px; padding: 1px; }";
const char* const kFocusedSheet = "QLineEdit { background: #c0ffc0; outline, border-color: "
                                  "#404040; border-width: 2px; padding: 1px; }";

} // namespace

QKeySequenceEditCustom::QKeySequenceEditCustom(QWidget* parent) : QKeySequenceEdit(parent)
{
    // This is the name Qt gives its internal line edit; if the lookup yields null, only the outer
    // style sheet is applied.
    innerEdit = findChild<QLineEdit*>(QStringLiteral("qt_keysequenceedit_lineedit"));
    if (innerEdit) {
        innerEdit->setAutoFillBackground(true);
        savedPalette = innerEdit->palette();
    }
    setAutoFillBackground(true);
    ApplyStyle(QString::fromLatin1(kRestingSheet));
}

void QKeySequenceEditCustom::ApplyStyle(const QString& sheet)
{
    setStyleSheet(sheet);
    if (innerEdit)
        innerEdit->setStyleSheet(sheet);
}

void QKeySequenceEditCustom::focusInEvent(QFocusEvent* e)
{
    ApplyStyle(QString::fromLatin1(kFocusedSheet));
    if (innerEdit) {
        QPalette p = innerEdit->palette();
        // The same green as #c0ffc0 in the focused sheet: hex c0 is 12 * 16 = 192.
        p.setBrush(QPalette::All, QPalette::Window, QBrush(QColor(192, 255, 192)));
        innerEdit->setPalette(p);
    }
    QKeySequenceEdit::focusInEvent(e);
}

void QKeySequenceEditCustom::focusOutEvent(QFocusEvent* e)
{
    ApplyStyle(QString::fromLatin1(kRestingSheet));
    if (innerEdit)
        innerEdit->setPalette(savedPalette);
    QKeySequenceEdit::focusOutEvent(e);
}
