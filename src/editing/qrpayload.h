#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The contact ("MECARD:") and Wi-Fi ("WIFI:") contents of a QR code. Field
// texts are backslash-escaped where they hold one of \ ; , : " so that a
// name or password with such a character scans as written; plain fields
// give the same bytes as unescaped ones. Texts travel as UTF-8.
class QrPayload
{
public:
    struct Contact
    {
        QString firstName, lastName, address, phone, note, email, url;
        bool IsEmpty() const;
    };
    struct Wifi
    {
        QString ssid, password;
        bool hidden = false;
        int authIndex = 0; // 0 "WPA", 1 "WEP", 2 "nopass"
    };

    static QString Escape(const QString& text);
    // Splits at every separator that no backslash escapes, unescaping the
    // pieces.
    static QStringList SplitUnescaped(const QString& text, QChar separator);

    // Empty when every field is empty (the content then stays as it was).
    static QByteArray BuildContact(const Contact& c);
    // Empty when SSID and password are both empty.
    static QByteArray BuildWifi(const Wifi& w);
    // Whether the data carries the prefix; items it holds overwrite the
    // fields, the others keep theirs.
    static bool ParseContact(const QByteArray& data, Contact& c);
    static bool ParseWifi(const QByteArray& data, Wifi& w);
};
