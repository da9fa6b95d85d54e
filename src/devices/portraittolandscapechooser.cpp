/*
 * Lets the user pick one of three pictures and keeps the answer as -1, 0 or 1. The mirror flags
 * and the rotation must be set before the dialog is shown, since showEvent builds the pictures and
 * checks the buttons from them. Each click goes through Choose, which keeps number and buttons in
 * step.
 */
#include "devices/portraittolandscapechooser.h"

#include "ui_portraittolandscapechooser.h"

#include <QImage>
#include <QPixmap>
#include <QTransform>

#include <mutex>

// The picture is compiled into this static library, whose own registration
// the linker would drop; Q_INIT_RESOURCE must stand outside any namespace.
static void RegisterDevicesResources()
{
    Q_INIT_RESOURCE(devices);
}

PortraitToLandscapeChooser::PortraitToLandscapeChooser(QWidget* parent)
    : QDialog(parent), form(std::make_unique<Ui::PortraitToLandscapeChooser>())
{
    static std::once_flag once;
    std::call_once(once, RegisterDevicesResources);
    form->setupUi(this);
}

// Defined here because the unique_ptr needs the complete Ui type to delete it, and the header only
// declares that type.
PortraitToLandscapeChooser::~PortraitToLandscapeChooser() = default;

void PortraitToLandscapeChooser::showEvent(QShowEvent* event)
{
    QImage picture(QStringLiteral(":/res/graphics/PortraitOrientation.svg"));
    // Mirrored before the turns, so that both turned pictures start from the same corner.
    picture = picture.mirrored(mirrorX, mirrorY);
    const auto dress = [](QPushButton* button, const QImage& image) {
        button->setToolTip(button->text());
        button->setText(QString());
        button->setIcon(QIcon(QPixmap::fromImage(image)));
        button->setIconSize(image.size());
    };
    dress(form->pbOrig, picture);
    dress(form->pbCW, picture.transformed(QTransform().rotate(90)));
    dress(form->pbCCW, picture.transformed(QTransform().rotate(-90)));
    form->pbCCW->setChecked(rotation == -1);
    form->pbCW->setChecked(rotation == 1);
    form->pbOrig->setChecked(rotation != -1 && rotation != 1);
    QDialog::showEvent(event);
}

void PortraitToLandscapeChooser::Choose(int value)
{
    rotation = value;
    form->pbOrig->setChecked(value == 0);
    form->pbCW->setChecked(value == 1);
    form->pbCCW->setChecked(value == -1);
}

void PortraitToLandscapeChooser::on_pbOrig_clicked(bool)
{
    Choose(0);
}

void PortraitToLandscapeChooser::on_pbCW_clicked(bool)
{
    Choose(1);
}

void PortraitToLandscapeChooser::on_pbCCW_clicked(bool)
{
    Choose(-1);
}
