#pragma once

#include <QByteArray>
#include <QDialog>
#include <QList>
#include <QNetworkReply>
#include <QSslError>
#include <QUrl>

class QDialogButtonBox;
class QLabel;
class QNetworkAccessManager;
class QTimer;

// "Check for Updates": asks the update service for the newest release of
// this build's channel and offers its installer, which the desktop's browser
// downloads. A manual check shows itself at once; the daily automatic one
// stays hidden unless there is something to offer, and closes by itself
// when no outcome comes within AutoCloseMs.
class CheckForUpdatesDialog : public QDialog
{
    Q_OBJECT

public:
    explicit CheckForUpdatesDialog(QWidget* parent = nullptr);
    ~CheckForUpdatesDialog() override;

    void SetAutomatic(bool automatic) { automatic_ = automatic; }
    bool Automatic() const { return automatic_; }
    void Begin();
    void Download(const QUrl& url);

    // For tests: where the check starts, the running build's identity, and
    // the time limits.
    void SetDataUrl(const QUrl& url) { dataUrl_ = url; }
    void SetBuild(const QString& version, qint64 releaseTime);
    void SetTransferTimeoutMs(int ms) { transferTimeoutMs_ = ms; }
    void SetAutoCloseMs(int ms) { autoCloseMs_ = ms; }

    static constexpr int AutoCloseMs = 30000;
    static constexpr int TransferTimeoutMs = 20000;

    QLabel* Status() const { return lblStatus_; }
    QDialogButtonBox* Buttons() const { return buttonBox_; }
    QUrl InstallerUrl() const { return installerUrl_; }
    // Requests made by this check, the pointers followed included.
    int RequestCount() const { return requests_; }
    // True once the check reached an end: an outcome, an error, or nothing
    // to report.
    bool Settled() const { return settled_; }

signals:
    // Each time the check settles (for tests and scripted runs).
    void settledChanged();

public slots:
    void downloadProgress(qint64 received, qint64 total);
    void downloadHttpReadyRead();
    void downloadFinished();
    void downloadError(QNetworkReply::NetworkError code);
    void downloadSSLError(const QList<QSslError>& errors);
    void on_CheckForUpdatesDialog_accepted();
    void on_CheckForUpdatesDialog_rejected();
    void StartDownload();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void DropReply();
    // Ends the check with OK and `text`; an automatic check closes unseen.
    void Fail(const QString& text);
    void Settle();

    bool automatic_ = false;
    QUrl installerUrl_;
    QByteArray buffer_;
    QNetworkAccessManager* manager_ = nullptr;
    QNetworkReply* reply_ = nullptr;
    QLabel* lblStatus_ = nullptr;
    QDialogButtonBox* buttonBox_ = nullptr;
    QTimer* autoClose_ = nullptr;
    QUrl dataUrl_;
    QUrl base_;
    QString version_;
    qint64 releaseTime_ = 0;
    int transferTimeoutMs_ = TransferTimeoutMs;
    int autoCloseMs_ = AutoCloseMs;
    int pointers_ = 0;
    int requests_ = 0;
    bool settled_ = false;
};
