#pragma once

#include <QSize>
#include <QString>

class QLabel;
class QWizard;
class QWizardPage;

// Building blocks of the Tarnix picture-book pages: each page stacks
// pictures and texts top to bottom in a vertical layout of its own.
namespace TarnixPages {

// A picture label (scaled contents, at most `maxSize`).
QLabel* AddPicture(QWizardPage* page, const QString& objectName, const QString& resource, const QSize& maxSize);
// A word-wrapped rich-text label in the given point size (0: the default).
QLabel* AddText(QWizardPage* page, const QString& objectName, const QString& text, int pointSize,
                bool centred);
// The wizard's common look: the Mac style and the background picture.
void SetLook(QWizard* wizard, const QString& background);

} // namespace TarnixPages
