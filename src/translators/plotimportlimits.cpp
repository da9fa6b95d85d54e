/*
 * Turns the text of one number into a double, and tells the user or the log when an import went
 * over its vertex cap.
 */
#include "translators/plotimportlimits.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>

#include <cctype>
#include <charconv>

#include "foundation/widgets/messagebox.h"

bool PlotImportLimits::ParseNumber(const char* begin, const char* end, double& value)
{
    // std::from_chars skips no white space and takes no leading plus, so both are removed by hand
    // first.
    while (begin < end && std::isspace(static_cast<unsigned char>(*begin)))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(end[-1])))
        --end;
    if (begin < end && *begin == '+') {
        ++begin;
        // Without this test "+-5" would lose its plus and pass as -5.
        if (begin < end && (*begin == '-' || *begin == '+'))
            return false;
    }
    if (begin == end)
        return false;
    double v = 0.0;
    const std::from_chars_result r = std::from_chars(begin, end, v, std::chars_format::general);
    // Stopping early counts as failure: "0x10" reads as 0 and halts at the x. A number too large
    // for a double fails as well, and value then stays as it was.
    if (r.ec != std::errc() || r.ptr != end)
        return false;
    value = v;
    return true;
}

void PlotImportLimits::ReportExceeded(const QString& title, const QString& sourcePath, bool quiet) const
{
    const QString name = sourcePath.isEmpty() ? QCoreApplication::translate("PlotImportLimits", "The file")
                                              : QDir::toNativeSeparators(sourcePath);
    const QString text = QCoreApplication::translate("PlotImportLimits",
                                                     "%1 was not imported: it would make more than %2 points.")
                             .arg(name)
                             .arg(cap);
    if (quiet)
        qWarning().noquote() << title << text;
    else
        MessageBoxCritical(title, text);
}
