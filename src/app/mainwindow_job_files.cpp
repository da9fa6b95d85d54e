// Machine files: generated job data saved to disk, and a stored file run on
// the machine.
#include "app/mainwindow.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QProgressDialog>
#include <QSaveFile>

#include <new>

#include "devicecore/deviceprofile.h"
#include "document/document.h"
#include "foundation/appstate.h"
#include "foundation/filedialog.h"
#include "foundation/productinfo.h"
#include "foundation/regularfile.h"
#include "foundation/widgets/messagebox.h"
#include "controller/protocol.h"
#include "machine/core_machinecontrol.h"
#include "machine/machinefileprogress.h"

namespace {

// Moves machine data between disk and the controller. SaveMachineFile takes finished job bytes
// from OutputJob, asks for a path and writes them in chunks behind a progress dialog. The other
// direction starts at the run button, whose handler checks the machine and then lets
// RunMachineFile read a chosen file whole and pass it to the protocol. Both directions remember
// the folder in the device profile, under the same key, so a save and a later run open in the same
// place.
constexpr qint64 kChunk = MachineFileProgress::kChunkBytes;
// Files from 2 GiB on are never read for a hand-over.
constexpr qint64 kMaxMachineFile = 2147483648LL;

// A null device or a key without a value gives an empty string, so callers can pass the profile on
// unchecked.
QString DeviceString(const DeviceProfile* device, const char* key)
{
    QString value;
    if (device)
        device->GetString(QString::fromLatin1(key), value);
    return value;
}

} // namespace

// True comes back only after the commit. A cancelled dialog returns false without a message, while
// a failed write shows one first; OutputJob takes either as a job that did not go out and leaves
// the variable text where it is.
bool MainWindow::SaveMachineFile(const QByteArray& data)
{
    AppState* app = AppState::Current();
    Protocol* protocol = app->protocol.get();
    DeviceProfile* device = app->deviceProfile;
    if (!protocol)
        return false;
    const QString typeName = protocol->GetFileTypeName();
    QStringList extensions = protocol->GetFileExtension();
    const QString lastExt = DeviceString(device, "LastExportExt");
    // The extension used last moves to the front because the first one is handed to the dialog as
    // the default: a, b, c with c used last becomes c, a, b. One that this protocol does not list
    // is ignored.
    if (!lastExt.isEmpty() && extensions.contains(lastExt)) {
        extensions.removeAll(lastExt);
        extensions.prepend(lastExt);
    }
    QStringList patterns;
    for (const QString& e : extensions)
        patterns << QStringLiteral("*.") + e;
    const QString filter = typeName + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    QString defaultName;
    if (app->document && !app->document->projectPath.isEmpty()) {
        defaultName = QString::fromUtf8(QFileInfo(app->document->projectPath).completeBaseName().toLocal8Bit());
        if (defaultName == QLatin1String("<untitled>"))
            defaultName.clear();
    }
    const QString lastFilter = DeviceString(device, "LastMachineFileExtension");
    const QStringList chosen =
        ShowFileDialog(this, tr("Save %1").arg(typeName), {filter}, DeviceString(device, "LastMachineFilePath"), 2,
                       defaultName, extensions.value(0));
    if (chosen.isEmpty() || chosen.first().isEmpty())
        return false;
    QString path = chosen.first();
    if (device) {
        device->SetString(QStringLiteral("LastMachineFilePath"), QFileInfo(path).path());
        device->SetString(QStringLiteral("LastMachineFileExtension"), lastFilter);
        device->SetString(QStringLiteral("LastExportExt"), QFileInfo(path).suffix());
    }
    // A name typed without an extension gets the one inside the stored filter. With "X (*.nc)"
    // open is 2 and close is 7, so two characters from position 5 give "nc". "job" and "job." both
    // end as "job.nc".
    if (QFileInfo(path).suffix().isEmpty()) {
        const int open = lastFilter.indexOf(QLatin1String("(*."));
        const int close = open >= 0 ? lastFilter.indexOf(QLatin1Char(')'), open) : -1;
        if (close > open + 3) {
            if (!path.endsWith(QLatin1Char('.')))
                path += QLatin1Char('.');
            path += lastFilter.mid(open + 3, close - open - 3);
        }
    }

    // Written beside the target and renamed over it only when every chunk
    // and the commit succeeded: a full disk leaves the previous file whole.
    // Only a regular file is written or replaced: a FIFO or a device node
    // at the path is refused, before and again at the commit.
    QSaveFile file(path);
    QString reason;
    // Returns false so that each error path can end in one statement. The file's own error text is
    // used only when the helper left no reason.
    auto failed = [&] {
        QString text = tr("%1 was unable to write to '%2'").arg(ProductInfo::Name(), path);
        if (reason.isEmpty())
            reason = file.errorString();
        if (!reason.isEmpty())
            text += QStringLiteral("\n") + reason;
        MessageBoxCritical(tr("Save failed"), text);
        return false;
    };
    if (!RegularFile::OpenForSaving(file, reason))
        return failed();
    QProgressDialog progress(this);
    progress.setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    progress.setRange(0, MachineFileProgress::Steps(data.size()));
    progress.setMinimumWidth(300);
    progress.setMinimumDuration(200);
    progress.setWindowModality(Qt::WindowModal);
    // Without a button, and with wasCanceled never read, the loop below ends only by finishing or
    // by a short write.
    progress.setCancelButton(nullptr);
    progress.setValue(0);
    progress.setLabelText(tr("Writing ..."));
    // setValue on a modal progress dialog processes events, so other window code can run between
    // two chunks and must see that a job is in hand. The earlier value is put back afterwards,
    // since a caller may have set the flag already.
    const bool wasGenerating = generatingJob;
    generatingJob = true;
    qint64 written = 0;
    bool ok = true;
    // The last chunk is whatever remains. Empty data skips the loop and goes straight to the
    // commit.
    while (written < data.size()) {
        const qint64 n = qMin(kChunk, qint64(data.size()) - written);
        if (file.write(data.constData() + written, n) != n) {
            ok = false;
            break;
        }
        written += n;
        progress.setValue(MachineFileProgress::Step(written));
        progress.setLabelText(MachineFileProgress::Label(written, data.size()));
    }
    progress.setValue(progress.maximum());
    if (ok)
        ok = RegularFile::Commit(file, reason);
    else
        file.cancelWriting();
    generatingJob = wasGenerating;
    progress.close();
    if (!ok)
        return failed();
    return true;
}

// A running job makes the click do nothing. Test fire is stopped before the file dialog opens, so
// it does not go on behind it.
void MainWindow::on_pbRunFile_clicked()
{
    AppState* app = AppState::Current();
    Protocol* protocol = app->protocol.get();
    if (!protocol || protocol->IsJobRunning())
        return;
    if (!protocol->CanSend() && !protocol->IsDevicePresent()) {
        MessageBoxCritical(tr("No device found"), tr("The laser does not appear to be connected to your computer"));
        return;
    }
    if (machineControl)
        machineControl->StopTestFire();
    RunMachineFile(false);
}

// With upload set the file goes to UploadFile, otherwise to StartJob. IsJobRunning is not asked
// here, only in the button's handler, so another caller has to ask it first.
void MainWindow::RunMachineFile(bool upload)
{
    AppState* app = AppState::Current();
    Protocol* protocol = app->protocol.get();
    DeviceProfile* device = app->deviceProfile;
    if (!protocol)
        return;
    if (!protocol->CanSend() && !protocol->IsDevicePresent()) {
        MessageBoxCritical(tr("No device found"), tr("The laser does not appear to be connected to your computer"));
        return;
    }
    const QString typeName = protocol->GetFileTypeName();
    QStringList patterns;
    for (const QString& e : protocol->GetFileExtension())
        patterns << QStringLiteral("*.") + e;
    const QString filter = typeName + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    const QStringList chosen =
        ShowFileDialog(this, tr("Open %1").arg(typeName), {filter}, DeviceString(device, "LastMachineFilePath"), 0);
    if (chosen.isEmpty() || chosen.first().isEmpty())
        return;
    const QString path = chosen.first();
    if (device)
        device->SetString(QStringLiteral("LastMachineFilePath"), QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        MessageBoxCritical(tr("Open failed"), tr("%1 was unable to open '%2'").arg(ProductInfo::Name(), path));
        return;
    }
    // The hand-over takes the file as one byte array: a file that one cannot
    // hold (2 GiB or more, or what memory refuses) is named and not sent.
    const qint64 size = file.size();
    auto tooLarge = [&] {
        MessageBoxCritical(tr("Transfer failed"),
                           tr("'%1' is %2 bytes long, more than can be sent to the laser at once.")
                               .arg(path, QString::number(size)));
    };
    // Tested before the resize, because the size is cast to int there: 2147483647 still fits, one
    // more would not.
    if (size >= kMaxMachineFile) {
        tooLarge();
        return;
    }
    QByteArray data;
    try {
        data.resize(int(size));
    } catch (const std::bad_alloc&) {
        tooLarge();
        return;
    }
    if (data.size() != size) {
        tooLarge();
        return;
    }
    // One read may return less than asked, so it repeats until the size is reached. An error or an
    // early end leaves read short, and the file is then reported instead of being sent in part.
    qint64 read = 0;
    while (read < size) {
        const qint64 n = file.read(data.data() + read, size - read);
        if (n <= 0)
            break;
        read += n;
    }
    file.close();
    if (read != size) {
        MessageBoxCritical(tr("Open failed"), tr("%1 was unable to open '%2'").arg(ProductInfo::Name(), path) +
                                                  QStringLiteral("\n") + file.errorString());
        return;
    }
    if (data.isEmpty() || !app->document)
        return;
    Document& doc = *app->document;
    // The document's job name is swapped for the length of the hand-over and put back after it,
    // whatever the result. The name is cut at the first dot: "part.v2.nc" is handed over as
    // "PART".
    const QByteArray kept = doc.jobFileName;
    // Names are used as they are: the local 8-bit encoding is UTF-8 here.
    doc.jobFileName = QFileInfo(path).fileName().section(QLatin1Char('.'), 0, 0).toUpper().toLocal8Bit();
    const int result = upload ? protocol->UploadFile(data, true, false) : protocol->StartJob(data, true, false);
    doc.jobFileName = kept;
    if (AppState::DebugLogging)
        qDebug() << "Machine file handed over with result" << result;
    if (result == Protocol::TransferFailed)
        MessageBoxCritical(tr("Transfer failed"),
                           tr("There was a problem sending data to the laser.\nThe machine may be busy or paused."));
}
