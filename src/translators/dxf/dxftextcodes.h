#pragma once

#include <QColor>
#include <QString>

#include "text/kxfont.h"

// The inline formatting codes of DXF text that matter for engraving: font,
// bold and italic ("\f...;"), colour ("\c...;"), height ("\H...;"),
// paragraph alignment, and the removal of the codes that do not.

// Takes the braces off a text that starts with "{" and ends with "}";
// removes every "\f" or "\F" code up to its ";". The first code of the text
// sets the font name (a part that is not "b1", "i1", "b0", "i0" or starts
// with "c" or "p"), bold ("b1") and italic ("i1"); both start false.
void ReadFontCodes(QString& text, QString& fontName, bool& bold, bool& italic);

// The first "\c<number>;" as red = n & 255, green = n >> 8 & 255, blue =
// n >> 16 & 255; the colour stays when there is none or it does not convert.
// The code stays in the text.
void ApplyColorCode(const QString& text, QColor& color);

// The first "\H<number>;" as the height, when the number converts. The code
// stays in the text.
void ApplyHeightCode(const QString& text, double& height);

// Removes every "\<letter>" (case-sensitive) up to and including the next
// ";", or to the end of the text when no ";" follows; the toggles "\L",
// "\l", "\O", "\o", "\K" and "\k" are the two characters alone. An
// escaped backslash ("\\") never starts a code.
void StripMTextCode(QChar letter, QString& text);

// 0 left, 1 centred, 2 right by the paragraph codes of the text; 255 when
// it holds none.
int DetectParagraphAlignment(const QString& text);

// The font a DXF style or font code names: an SHX font for "name.shx", a
// system family for "name.ttf" or "name.otf", else the name as a family or
// SHX font; the preference "DefaultFontName" for an empty or unknown name,
// and the application's font when that is unknown too.
KXFont FontFromDxfName(const QString& name);

// The TEXT control codes: "%%d" degree, "%%c" diameter, "%%p" plus-minus,
// "%%%" a percent sign; the underline and overline toggles ("%%u", "%%o",
// "%%k") are dropped.
QString ReplaceTextControlCodes(const QString& text);
