#pragma once

#include <QPointer>
#include <QString>

#include <functional>

class QProgressDialog;
class QWidget;

// The modal progress dialog the DSP transfer and settings operations show.
// The dialogs are made through one factory, which tests replace to watch
// them (a modal dialog's event loop runs while the value is set).
using UploadProgressFactory = std::function<QProgressDialog*(QWidget* parent)>;
// Null goes back to the plain QProgressDialog.
void SetUploadProgressFactory(UploadProgressFactory factory);

// The dialog a protocol keeps while an operation shows it.
struct UploadProgress
{
    QPointer<QProgressDialog> dialog;
    int maximum = 0;
};

// Makes the dialog over the main window: range 0 to `maximum`, at least 300
// pixels wide, modal, shown only after `showAfterMs`, value 0, the label;
// no cancel button unless `cancellable`. The protocol keeps it in `progress`.
void CreateUploadProgress(UploadProgress& progress, int maximum, const QString& label, int showAfterMs,
                          bool cancellable);
// Sets the kept maximum, schedules the dialog for deletion and forgets it;
// nothing when there is none.
void CloseUploadProgress(UploadProgress& progress);
