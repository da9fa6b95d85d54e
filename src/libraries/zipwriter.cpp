/*
 * Collects members in a libzip archive and has them compressed and written to the path when it is
 * closed. AddData and AddFile build a source, hand it to the archive and set its compression;
 * Close, called by the destructor if need be, does the actual writing, while Discard drops the
 * lot. m_State gates them all: outside state 1 they do nothing, so m_Archive is used only while it
 * is open. Files named to AddFile must stay in place until Close.
 */
#include "libraries/zipwriter.h"

#include <QDebug>
#include <QFileInfo>

#include <zip.h>

ZipWriter::ZipWriter(const QString& path, int level) : m_Path(path), m_Level(level)
{
    int error = 0;
    // ZIP_TRUNCATE makes the library ignore the members of an existing archive, but the file
    // itself is replaced only in zip_close.
    m_Archive = zip_open(path.toUtf8().constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!m_Archive) {
        zip_error_t ze;
        zip_error_init_with_code(&ze, error);
        m_LastError = QString::fromUtf8(zip_error_strerror(&ze));
        zip_error_fini(&ze);
        qDebug() << "zip file" << path << "failed to open";
        m_State = 0;
        return;
    }
    m_State = 1;
}

ZipWriter::~ZipWriter()
{
    Close();
}

bool ZipWriter::SetMemberCompression(qint64 index)
{
    if (zip_set_file_compression(m_Archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE,
                                 static_cast<zip_uint32_t>(m_Level)) != 0) {
        m_LastError = QString::fromUtf8(zip_strerror(m_Archive));
        return false;
    }
    return true;
}

bool ZipWriter::AddData(const QString& name, const QByteArray& bytes)
{
    if (m_State != 1)
        return false;
    m_Held.push_back(bytes);
    const QByteArray& held = m_Held.back();
    // The last argument, 0, leaves the buffer ours to free. Growth of m_Held may move the
    // QByteArray objects, yet their heap data stays where the source points.
    zip_source_t* source = zip_source_buffer(m_Archive, held.constData(), static_cast<zip_uint64_t>(held.size()), 0);
    if (!source) {
        m_LastError = QString::fromUtf8(zip_strerror(m_Archive));
        return false;
    }
    const zip_int64_t index = zip_file_add(m_Archive, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        m_LastError = QString::fromUtf8(zip_strerror(m_Archive));
        // The archive takes over the source only when the add succeeds; a duplicate name, for one,
        // fails here.
        zip_source_free(source);
        return false;
    }
    return SetMemberCompression(index);
}

bool ZipWriter::AddFile(const QString& name, const QString& sourcePath)
{
    if (m_State != 1)
        return false;
    // The library opens the file only when the archive is closed; a file
    // that cannot be read now is refused here so that the caller learns which
    // member failed.
    QFileInfo info(sourcePath);
    if (!info.isFile() || !info.isReadable()) {
        m_LastError = QStringLiteral("cannot read %1").arg(sourcePath);
        return false;
    }
    zip_source_t* source = zip_source_file(m_Archive, QFile::encodeName(sourcePath).constData(), 0, -1);
    if (!source) {
        m_LastError = QString::fromUtf8(zip_strerror(m_Archive));
        return false;
    }
    const zip_int64_t index = zip_file_add(m_Archive, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        m_LastError = QString::fromUtf8(zip_strerror(m_Archive));
        zip_source_free(source);
        return false;
    }
    return SetMemberCompression(index);
}

bool ZipWriter::Close()
{
    if (m_State != 1)
        return false;
    if (zip_close(m_Archive) != 0) {
        m_LastError = QString::fromUtf8(zip_strerror(m_Archive));
        // A failed zip_close leaves the archive allocated, so it is freed here, after its error
        // text was copied.
        zip_discard(m_Archive);
        m_Archive = nullptr;
        m_State = 2;
        qDebug() << "zip file" << m_Path << "failed to close";
        return false;
    }
    m_Archive = nullptr;
    m_Held.clear();
    m_State = 0;
    return true;
}

void ZipWriter::Discard()
{
    if (m_State != 1)
        return;
    zip_discard(m_Archive);
    m_Archive = nullptr;
    m_Held.clear();
    m_State = 0;
}
