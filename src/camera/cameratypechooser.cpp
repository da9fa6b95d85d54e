/*
 * Each button handler stores its choice before accept() closes the dialog, so the caller reads the
 * final value from MountingChoice.
 */
#include "camera/cameratypechooser.h"

#include "camera/cameraresources.h"
#include "ui_cameratypechooser.h"

CameraTypeChooser::CameraTypeChooser(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::CameraTypeChooser>())
{
    // Registered before setupUi, so that pictures from these resources can be found while the form
    // is built.
    InitCameraResources();
    ui->setupUi(this);
}

CameraTypeChooser::~CameraTypeChooser() = default;

void CameraTypeChooser::on_pbOverhead_clicked()
{
    mountingChoice = Overhead;
    accept();
}

void CameraTypeChooser::on_pbHeadMounted_clicked()
{
    mountingChoice = HeadMounted;
    accept();
}
