/*
 * Opens and closes the modal progress dialog that the caller keeps in an UploadProgress; opening
 * one first closes the one already there, and a replaceable factory may supply the widget.
 */
#include "dsp/uploadprogress.h"

#include "foundation/appstate.h"

#include <QProgressDialog>

namespace {

UploadProgressFactory& Factory()
{
    static UploadProgressFactory factory;
    return factory;
}

} // namespace

void SetUploadProgressFactory(UploadProgressFactory factory) { Factory() = std::move(factory); }

void CreateUploadProgress(UploadProgress& progress, int maximum, const QString& label, int showAfterMs,
                          bool cancellable)
{
    CloseUploadProgress(progress);
    AppState* app = AppState::Current();
    QWidget* parent = app ? app->MainWidget.load() : nullptr;
    // An empty std::function tests false, so an unset and a null factory both give the plain
    // dialog.
    QProgressDialog* dialog = Factory() ? Factory()(parent) : new QProgressDialog(parent);
    dialog->setWindowFlags(dialog->windowFlags() & ~Qt::WindowContextHelpButtonHint);
    dialog->setRange(0, maximum);
    dialog->setMinimumWidth(300);
    dialog->setMinimumDuration(showAfterMs);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setLabelText(label);
    if (!cancellable)
        dialog->setCancelButton(nullptr);
    dialog->setValue(0);
    progress.dialog = dialog;
    progress.maximum = maximum;
}

void CloseUploadProgress(UploadProgress& progress)
{
    // The QPointer turns null when the parent has destroyed the dialog, so closing then does
    // nothing.
    if (!progress.dialog)
        return;
    progress.dialog->setValue(progress.maximum);
    progress.dialog->deleteLater();
    progress.dialog = nullptr;
}
