/*
 * Fills wizard pages with labels that stack in the order of the calls. The page owns each label,
 * and the returned pointer is only for further adjustment.
 */
#include "devices/tarnix/tarnixpagetools.h"

#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>
#include <QWizard>
#include <QWizardPage>

namespace {
QVBoxLayout* TarnixPageLayout(QWizardPage* page)
{
    // The first label added creates the page's layout and later ones find it here. A page that
    // already has a layout of another kind would not get a second one from Qt.
    if (auto* box = qobject_cast<QVBoxLayout*>(page->layout()))
        return box;
    return new QVBoxLayout(page);
}
} // namespace

namespace TarnixPages {

QLabel* AddPicture(QWizardPage* page, const QString& objectName, const QString& resource, const QSize& maxSize)
{
    auto* label = new QLabel(page);
    label->setObjectName(objectName);
    // The pixmap is stretched to the label's size without keeping its proportions, so maxSize
    // should match the picture's shape.
    label->setScaledContents(true);
    label->setMaximumSize(maxSize);
    label->setPixmap(QPixmap(resource));
    TarnixPageLayout(page)->addWidget(label, 0, Qt::AlignHCenter);
    return label;
}

QLabel* AddText(QWizardPage* page, const QString& objectName, const QString& text, int pointSize, bool centred)
{
    auto* label = new QLabel(page);
    label->setObjectName(objectName);
    label->setWordWrap(true);
    // Qt decides by the text itself: tags such as <br/> make it rich text, otherwise it is shown
    // as plain text.
    label->setTextFormat(Qt::AutoText);
    if (pointSize > 0) {
        QFont f = label->font();
        f.setPointSize(pointSize);
        label->setFont(f);
    }
    label->setAlignment(centred ? Qt::AlignCenter : (Qt::AlignLeft | Qt::AlignVCenter));
    label->setText(text);
    TarnixPageLayout(page)->addWidget(label);
    return label;
}

void SetLook(QWizard* wizard, const QString& background)
{
    wizard->setWizardStyle(QWizard::MacStyle);
    wizard->setPixmap(QWizard::BackgroundPixmap, QPixmap(background));
}

} // namespace TarnixPages
