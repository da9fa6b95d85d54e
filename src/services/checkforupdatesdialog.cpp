/*
 * Downloads the update data, lets DecideUpdate judge it and shows the result, either in a visible
 * dialog or as an automatic check that stays hidden unless there is an update to offer. Begin
 * starts the first request, the reply's slots collect the body in buffer_, and downloadFinished
 * either follows a pointer with a new request or ends the check through Settle. At most one reply
 * is current, and slots ignore signals from any other. installerUrl_ carries the decision to the
 * accepted slot: while it is empty, accepting the dialog opens nothing.
 */
#include "services/checkforupdatesdialog.h"

#include <QDebug>
#include <QDialogButtonBox>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QTimer>
#include <QVBoxLayout>

#include "foundation/productinfo.h"
#include "foundation/widgets/messagebox.h"
#include "platform/desktopservices.h"
#include "services/projectlinks.h"
#include "services/updatecheck.h"

CheckForUpdatesDialog::CheckForUpdatesDialog(QWidget* parent)
    : QDialog(parent)
    , dataUrl_(GetUpdateDataUrl())
    , version_(GetVersionText() + GetVersionSuffix())
    , releaseTime_(BuildReleaseTime())
{
    // The name must be set before connectSlotsByName runs below: it is what ties the
    // on_CheckForUpdatesDialog_accepted and on_CheckForUpdatesDialog_rejected slots to this
    // dialog's own signals.
    setObjectName(QStringLiteral("CheckForUpdatesDialog"));
    setWindowTitle(tr("Check for Updates"));
    resize(400, 95);
    auto* layout = new QVBoxLayout(this);
    lblStatus_ = new QLabel(tr("Checking for updates..."), this);
    lblStatus_->setObjectName(QStringLiteral("lblStatus"));
    lblStatus_->setAlignment(Qt::AlignCenter);
    lblStatus_->setWordWrap(true);
    buttonBox_ = new QDialogButtonBox(QDialogButtonBox::Cancel, Qt::Horizontal, this);
    buttonBox_->setObjectName(QStringLiteral("buttonBox"));
    layout->addWidget(lblStatus_);
    layout->addWidget(buttonBox_);
    connect(buttonBox_, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttonBox_, &QDialogButtonBox::rejected, this, &QDialog::reject);
    autoClose_ = new QTimer(this);
    autoClose_->setSingleShot(true);
    connect(autoClose_, &QTimer::timeout, this, [this] {
        // An automatic check that reached no outcome closes unseen rather
        // than living hidden until the program ends.
        if (!isVisible()) {
            DropReply();
            reject();
        }
    });
    QMetaObject::connectSlotsByName(this);
}

CheckForUpdatesDialog::~CheckForUpdatesDialog()
{
    if (reply_)
        reply_->abort();
}

// Both values are read when the downloaded data is judged, so a call has to come before that to
// have an effect.
void CheckForUpdatesDialog::SetBuild(const QString& version, qint64 releaseTime)
{
    version_ = version;
    releaseTime_ = releaseTime;
}

void CheckForUpdatesDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
}

void CheckForUpdatesDialog::Begin()
{
    // Pointers are checked against this starting address, not against the previous hop, so a chain
    // cannot drift away step by step.
    base_ = dataUrl_;
    if (!automatic_) {
        show();
        QTimer::singleShot(250, this, &CheckForUpdatesDialog::StartDownload);
        return;
    }
    // The timer is started once here and not again for each request, so one time limit covers the
    // whole chain of pointers.
    autoClose_->start(autoCloseMs_);
    StartDownload();
}

void CheckForUpdatesDialog::StartDownload()
{
    Download(dataUrl_);
}

void CheckForUpdatesDialog::Download(const QUrl& url)
{
    // The previous reply and manager go first, so that each request has its own pair and reply_
    // names the current one.
    DropReply();
    manager_ = new QNetworkAccessManager(this);
    QNetworkRequest request(url);
    request.setTransferTimeout(transferTimeoutMs_);
    // Pointers are followed here, by the rules of the update check, not by
    // the network layer.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    ++requests_;
    QNetworkReply* reply = manager_->get(request);
    reply_ = reply;
    connect(reply, &QNetworkReply::downloadProgress, this, &CheckForUpdatesDialog::downloadProgress);
    connect(reply, &QNetworkReply::readyRead, this, &CheckForUpdatesDialog::downloadHttpReadyRead);
    connect(reply, &QNetworkReply::finished, this, &CheckForUpdatesDialog::downloadFinished);
    connect(reply, &QNetworkReply::errorOccurred, this, &CheckForUpdatesDialog::downloadError);
    connect(reply, &QNetworkReply::sslErrors, this, &CheckForUpdatesDialog::downloadSSLError);
}

void CheckForUpdatesDialog::DropReply()
{
    if (reply_) {
        // Disconnecting comes before the abort, because abort() emits error and finished signals
        // that would otherwise re-enter the slots and report a failure.
        reply_->disconnect(this);
        if (reply_->isRunning())
            reply_->abort();
        // This can run inside a slot called by the reply itself, so deletion has to wait for the
        // event loop.
        reply_->deleteLater();
        reply_ = nullptr;
    }
    if (manager_) {
        manager_->deleteLater();
        manager_ = nullptr;
    }
}

void CheckForUpdatesDialog::downloadProgress(qint64 received, qint64 total)
{
    qDebug() << "downloaded" << received << "of" << total;
}

void CheckForUpdatesDialog::downloadHttpReadyRead()
{
    // A signal from a reply that is no longer current must not add bytes to the buffer of the next
    // request.
    if (!reply_ || sender() != reply_)
        return;
    // The size is checked before the bytes are taken: with 1000 buffered and 500 waiting, 1500 is
    // compared with the limit. A body of exactly the limit is still accepted.
    if (buffer_.size() + reply_->bytesAvailable() > kMaxUpdateReplyBytes) {
        buffer_.clear();
        Fail(tr("The update service sent more than %1 KiB; that is not update data.")
                 .arg(kMaxUpdateReplyBytes / 1024));
        return;
    }
    buffer_ += reply_->readAll();
}

// Callers set the label, buttons and installer address first, so whoever listens to the signal
// finds the final state. A followed pointer does not settle the check.
void CheckForUpdatesDialog::Settle()
{
    settled_ = true;
    emit settledChanged();
}

// Ends the check with a message. A manual check keeps the dialog open with an OK button, while an
// automatic one closes itself after listeners have been told.
void CheckForUpdatesDialog::Fail(const QString& text)
{
    DropReply();
    lblStatus_->setText(text);
    buttonBox_->setStandardButtons(QDialogButtonBox::Ok);
    // Both the OK button and the automatic close accept the dialog, and the empty address makes
    // the accepted slot do nothing.
    installerUrl_.clear();
    qDebug().noquote() << "Update check:" << text;
    Settle();
    if (automatic_)
        accept();
}

void CheckForUpdatesDialog::downloadFinished()
{
    if (!reply_ || sender() != reply_)
        return;
    // The status has to be read before DropReply, which clears reply_. A reply without an HTTP
    // status gives 0 and passes the check below.
    const int status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    DropReply();
    const QByteArray body = buffer_;
    // The buffer is emptied so that a request made for a pointer does not append to this body.
    buffer_.clear();
    if (status >= 400) {
        Fail(tr("A network error occurred: %1").arg(tr("the update service answered with status %1").arg(status)));
        return;
    }
    const UpdateOutcome outcome = DecideUpdate(body, AppVersion(version_), releaseTime_);
    switch (outcome.kind) {
    case UpdateOutcome::Pointer:
        // The count is compared before it is raised: if the limit were 3, three pointers would be
        // followed, four requests in all, and a fourth pointer would fail.
        if (pointers_ >= kMaxUpdatePointers) {
            Fail(tr("The update service pointed elsewhere too many times."));
        } else if (!IsAllowedUpdatePointer(outcome.url, base_)) {
            Fail(tr("The update service pointed to an address of another host: %1")
                     .arg(outcome.url.toDisplayString()));
        } else {
            ++pointers_;
            Download(outcome.url);
        }
        return;
    case UpdateOutcome::ParseError:
        qDebug().noquote() << "Update data not read:" << outcome.detail << body.left(1024);
        buttonBox_->setStandardButtons(QDialogButtonBox::Ok);
        installerUrl_.clear();
        Settle();
        return;
    case UpdateOutcome::NoOutcome:
        qDebug() << "Update data without an entry for" << kUpdatePlatformKey;
        Settle();
        return;
    case UpdateOutcome::UpToDate:
        lblStatus_->setText(outcome.text);
        buttonBox_->setStandardButtons(QDialogButtonBox::Ok);
        installerUrl_.clear();
        Settle();
        if (automatic_)
            accept();
        return;
    // Both kinds are offered in the same way. Yes accepts the dialog, which opens the stored
    // address, and No rejects it.
    case UpdateOutcome::Newer:
    case UpdateOutcome::CriticalPatch:
        lblStatus_->setText(outcome.text);
        buttonBox_->setStandardButtons(QDialogButtonBox::Yes | QDialogButtonBox::No);
        installerUrl_ = outcome.url;
        // From here the user decides when the dialog closes. For an automatic check, the show()
        // below is the first time it appears.
        autoClose_->stop();
        Settle();
        if (automatic_)
            show();
        return;
    }
}

void CheckForUpdatesDialog::downloadError(QNetworkReply::NetworkError)
{
    if (!reply_ || sender() != reply_)
        return;
    // The text is taken first because Fail drops the reply. Dropping it also disconnects the
    // finished signal that follows an error, so one failure is not handled twice.
    const QString text = reply_->errorString();
    buffer_.clear();
    Fail(tr("A network error occurred: ") + text);
}

void CheckForUpdatesDialog::downloadSSLError(const QList<QSslError>& errors)
{
    // The individual certificate errors go to the log, since the message shown to the user comes
    // from the aborted reply's own error string.
    for (const QSslError& e : errors)
        qDebug().noquote() << "Update check:" << e.errorString();
    // Certificate errors are never ignored: the abort reports a network error.
    if (reply_ && sender() == reply_)
        reply_->abort();
}

// Runs on every acceptance, including OK after a failure and the self-closing of an automatic
// check, so the empty address is the normal way out.
void CheckForUpdatesDialog::on_CheckForUpdatesDialog_accepted()
{
    if (installerUrl_.isEmpty())
        return;
    const QUrl url = installerUrl_;
    if (url.scheme() != QLatin1String("https")) {
        MessageBoxWarning(tr("Check version"),
                          tr("The update service offered a download that is not secure (%1); it was not opened.")
                              .arg(url.toDisplayString()),
                          false, false, nullptr);
        return;
    }
    if (!OpenUrl(url)) {
        MessageBoxWarning(tr("Check version"),
                          tr("The browser could not be started to download %1.").arg(url.toDisplayString()), false,
                          false, nullptr);
        return;
    }
    MessageBoxInformation(tr("Check version"),
                          tr("The download will be handled by your browser. Please quit %1 and run the installer "
                             "when the download completes.")
                              .arg(ProductInfo::Name()),
                          false, false, nullptr);
}

// Cancel, No, closing the window and the automatic timeout all arrive here. Dropping the reply
// keeps a late answer from changing or reopening a dialog that was dismissed.
void CheckForUpdatesDialog::on_CheckForUpdatesDialog_rejected()
{
    DropReply();
}
