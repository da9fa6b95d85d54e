#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <vector>

struct zip;

// Writes a bundle archive: a plain zip file whose members are deflated at
// level 9. Members added from memory are kept by the writer until the
// archive is closed, because the zip library reads them only then.
// State: 0 not open (or failed to open), 1 open, 2 failed to close.
class ZipWriter : public QObject
{
public:
    explicit ZipWriter(const QString& path, int level = 9);
    ~ZipWriter() override;

    bool AddData(const QString& name, const QByteArray& bytes);
    bool AddFile(const QString& name, const QString& sourcePath);

    // Finalises the archive (the library writes every member and the
    // central directory). True when the archive was open and was written
    // whole; the destructor closes too, without telling.
    bool Close();
    // Drops everything added: nothing is written, an existing file at the
    // path keeps its bytes. State 0 afterwards.
    void Discard();

    int State() const { return m_State; }
    QString Path() const { return m_Path; }
    // The library's text for the last failure; empty when none.
    QString LastError() const { return m_LastError; }

private:
    bool SetMemberCompression(qint64 index);

    QString m_Path;
    int m_State = 0;
    int m_Level = 9;
    zip* m_Archive = nullptr;
    std::vector<QByteArray> m_Held;  // bytes of AddData members until closing
    QString m_LastError;
};
