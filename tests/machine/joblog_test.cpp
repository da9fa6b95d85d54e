// The jobs log, read back the way a spreadsheet or script reads it: Python's
// csv module.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

#include "machine/joblog.h"
#include "support/testtime.h"

namespace {

const QDateTime kWhen(QDate(2026, 3, 4), QTime(5, 6, 7));

// Every row of the file as Python's csv module splits it.
QJsonArray ReadWithPython(const QString& path)
{
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import csv, json, sys\n"
                                 "print(json.dumps(list(csv.reader(open(sys.argv[1], newline='')))))"),
                  path});
    const QString failed = FinishChild(python, 60000);
    if (!failed.isEmpty()) {
        ADD_FAILURE() << failed.toStdString();
        return {};
    }
    return QJsonDocument::fromJson(python.readAllStandardOutput()).array();
}

} // namespace

TEST(JobLog, RowsKeepFourFieldsWhateverTheyHold)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("KestreluxJobs.csv");
    const struct {
        const char* device;
        const char* project;
        const char* sent;
    } rows[] = {
        {"GRBL", "/home/u/plain.kstx2", ""},             // a started job: empty Sent File
        {"GRBL", "/home/u/a, b.kstx2", "JOB008"},        // a comma in the path
        {"My \"big\" laser", "/home/u/c.kstx2", "X,Y"}, // quotes and commas
    };
    QString error;
    for (const auto& r : rows)
        ASSERT_TRUE(JobLog::Append(path, JobLog::Row(kWhen, r.device, r.project, r.sent), &error))
            << error.toStdString();

    const QJsonArray read = ReadWithPython(path);
    ASSERT_EQ(read.size(), 4) << "python3 could not read the log";
    EXPECT_EQ(read[0].toArray(), QJsonArray({"Timestamp", "Device", "Project", "Sent File"}));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(read[i + 1].toArray(),
                  QJsonArray({"2026-03-04T05:06:07", rows[i].device, rows[i].project, rows[i].sent}))
            << i;
    }

    // Plain rows stay exactly as they always were; a started job's row ends
    // with the comma of its empty last field.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    EXPECT_EQ(lines[1], "2026-03-04T05:06:07,GRBL,/home/u/plain.kstx2,");
    EXPECT_EQ(lines[2], "2026-03-04T05:06:07,GRBL,\"/home/u/a, b.kstx2\",JOB008");
}

TEST(JobLog, AnUnwritableLogIsReportedNotPretended)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A folder where the file should be.
    const QString path = dir.filePath("KestreluxJobs.csv");
    ASSERT_TRUE(QDir().mkpath(path));
    QString error;
    EXPECT_FALSE(JobLog::Append(path, JobLog::Row(kWhen, "GRBL", "p", ""), &error));
    EXPECT_FALSE(error.isEmpty());
}
