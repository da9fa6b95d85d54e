/*
 * Builds the help dialog as three read-only rich text pages in a tab widget, filled once in the
 * constructor. The hotkeys page joins fixed text with the shortcuts handed in, the usage page is
 * fixed text, and the about page comes from AboutText, which needs no dialog. Pages are chosen by
 * tab index, so the order in which the constructor adds them has to agree with the Page enum.
 */
#include "services/helpdialog.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QLocale>
#include <QTabWidget>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "foundation/productinfo.h"
#include "services/projectlinks.h"

namespace {

// Puts a frameless browser into a page widget and adds that as a tab. The tab widget takes
// ownership of the page and with it the browser, so the returned pointer lives as long as the
// tabs.
QTextBrowser* AddPage(QTabWidget* tabs, const char* tabName, const char* browserName, const QString& title)
{
    auto* page = new QWidget(tabs);
    page->setObjectName(QLatin1String(tabName));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* browser = new QTextBrowser(page);
    browser->setObjectName(QLatin1String(browserName));
    browser->setFrameShape(QFrame::NoFrame);
    // A clicked link is not handed to the desktop's browser.
    browser->setOpenExternalLinks(false);
    layout->addWidget(browser);
    tabs->addTab(page, title);
    return browser;
}

// The libraries this program is linked with, as Debian packages them.
struct Credit {
    const char* name;
    // Starts with its own " - ", because AboutText sets it directly after the bold name with
    // nothing between.
    const char* note;
};
// Listed on the page in this order. The strings are read as Latin-1, so a UTF-8 character outside
// ASCII would show as several wrong ones.
const Credit kCredits[] = {
    {"Qt 5", " - the Qt Toolkit, LGPL 3"},
    {"Potrace", " - bitmap tracing, GPL 2 or later"},
    {"OpenCV", " - computer vision, Apache 2.0"},
    {"Clipper (polyclipping)", " - polygon clipping and offsetting, Boost Software License"},
    {"zlib", " - compression, zlib licence"},
    {"zstd", " - compression, BSD"},
    {"libusb", " - USB access, LGPL 2.1 or later"},
    {"libftdi", " - FTDI devices, LGPL 2.1"},
    {"libexif", " - picture metadata, LGPL 2.1 or later"},
    {"muParser", " - expression parser, BSD"},
};

}  // namespace

// The result is one HTML paragraph: the opening block leaves a p and a span open, the parts in
// between break lines with br, and the last append closes both. A new part has to stay inline to
// fit in.
QString HelpDialog::AboutText(const QString& displayName)
{
    QString text = QStringLiteral(
        "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0//EN\" \"http://www.w3.org/TR/REC-html40/strict.dtd\">"
        "<html><head><meta name=\"qrichtext\" content=\"1\" /></head>"
        "<body style=\" font-family:'MS Shell Dlg 2'; font-size:8.25pt; font-weight:400; font-style:normal;\">"
        "<p style=\"-qt-paragraph-type:empty; margin:0px; -qt-block-indent:0; text-indent:0px;\"><br /></p>"
        "<p align=\"left\" style=\" margin:0px; -qt-block-indent:0; text-indent:0px;\">"
        "<span style=\" font-size:10pt;\">");
    // Escaped because it lands in HTML: a name like "A & B" would otherwise be read as markup.
    text += displayName.toHtmlEscaped();
    text += QStringLiteral("<br><br>");
    text += tr("Made by <b>%1</b>").arg(ProjectLinks::MakerName().toHtmlEscaped());
    text += QStringLiteral("<br><br>");
    text += tr("<b>Built on: </b>");
    // Seconds since 1970 shown in UTC with the C locale, so one build shows the same digits in
    // each time zone and language. A time of 86400 reads "1970-01-02 @ 00:00:00".
    text += QLocale::c().toString(QDateTime::fromSecsSinceEpoch(BuildReleaseTime(), Qt::UTC),
                                  QStringLiteral("yyyy-MM-dd @ hh:mm:ss"));
    text += QStringLiteral(" UTC<br><br>");
    text += QStringLiteral("<br><br><br>");
    // Both texts go into one arg call, which fills %1 and %2 in a single pass, so a percent sign
    // in a name cannot be taken for a placeholder.
    for (const Credit& c : kCredits)
        text += QStringLiteral("&#x2022; <b>%1</b>%2<br>")
                    .arg(QString::fromLatin1(c.name).toHtmlEscaped(), QString::fromLatin1(c.note).toHtmlEscaped());
    text += QStringLiteral("</span></p></body></html>");
    return text;
}

HelpDialog::HelpDialog(const QList<QPair<QString, QString>>& hotkeys, const QString& displayName,
                       QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("HelpDialog"));
    setWindowTitle(tr("Help and Notes"));
    // Removes the "?" button that some platforms put in a dialog's title bar.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    resize(545, 674);
    auto* layout = new QVBoxLayout(this);
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("tabWidget"));
    layout->addWidget(tabs_);

    // First of three AddPage calls, whose order gives the indexes 0, 1 and 2 that ShowPage relies
    // on. A page inserted between them shifts the later ones, and the enum must follow.
    textBrowser_1 = AddPage(tabs_, "tb_Hotkeys", "textBrowser_1", tr("Hotkeys"));
    QString keys = tr(
        "<h3>Hotkeys and Gestures:</h3>"
        "<p><b>Selecting:</b> left click or drag a box; Shift+click adds to the selection, Ctrl+click removes "
        "from it.</p>"
        "<p><b>Dragging:</b> drag selected objects to move them. Shift keeps the drag horizontal, vertical or at "
        "45 degrees; Ctrl switches off grid and object snapping. While sizing, Shift unlocks the aspect ratio and "
        "Ctrl sizes from the centre.</p>"
        "<p><b>View:</b> the mouse wheel zooms around the cursor; drag the view with the middle button, or with "
        "the space bar held and the left button.</p>"
        "<p><b>Keys:</b> Esc returns to the selection tool or ends the current line; Ctrl+Z undo, Ctrl+Shift+Z "
        "or Ctrl+Y redo; Backspace or Delete removes the selection; Ctrl+Minus and Ctrl+Equals zoom; the arrow keys move "
        "the selection (Shift large steps, Ctrl small steps); Alt+arrow arranges along that edge; Ctrl+Shift+H "
        "and Ctrl+Shift+V mirror.</p>"
        "<p><b>With the focus in the edit window:</b> L, R, T, B align left, right, top, bottom; C and E align "
        "vertical and horizontal centres; P moves the selection to the page centre; H and V flip.</p>"
        "<p><b>Importing:</b> graphics go to the centre of the view or where they are dropped; Shift keeps their "
        "position from the file; Ctrl simplifies them with arc fitting.</p>"
        "<p><b>Offset:</b> Ctrl while clicking the Offset tool button reuses the last settings without the "
        "dialog.</p>");
    // With no shortcuts the heading and the table are both left out.
    if (!hotkeys.isEmpty()) {
        keys += tr("<h3>Command shortcuts:</h3>") + QStringLiteral("<table>");
        // Command text and keys are escaped, as a shortcut such as "Ctrl+<" would otherwise start
        // a tag.
        for (const auto& entry : hotkeys)
            keys += QStringLiteral("<tr><td>%1</td><td>&nbsp;&nbsp;%2</td></tr>")
                        .arg(entry.first.toHtmlEscaped(), entry.second.toHtmlEscaped());
        keys += QStringLiteral("</table>");
    }
    textBrowser_1->setHtml(keys);

    textBrowser_2 = AddPage(tabs_, "tb_Notes", "textBrowser_2", tr("Usage"));
    textBrowser_2->setHtml(tr(
        "<h3>General Usage Notes</h3>"
        "<p>Set up your device first: Devices in the Laser window adds it.</p>"
        "<p>Choosing OK in the devices dialog disconnects from the device and connects again.</p>"
        "<p>Hover over a button or option to see a tool tip that explains it.</p>"
        "<p>Hotkeys are shown next to the commands in the menus; Edit Hotkeys changes them.</p>"
        "<p>Tool bars and windows can be moved and docked where you like; the layout is saved when the program "
        "ends.</p>"));

    textBrowser_3 = AddPage(tabs_, "tb_About", "textBrowser_3", tr("About"));
    textBrowser_3->setHtml(AboutText(displayName));
    // The dialog opens on the hotkeys page unless the caller picks another with ShowPage before
    // showing it.
    tabs_->setCurrentIndex(0);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

// The enum value is used directly as the tab index, for example AboutPage as 2.
void HelpDialog::ShowPage(Page page)
{
    tabs_->setCurrentIndex(int(page));
}

// Follows the user's own tab clicks too, and compares directly with the Page values.
int HelpDialog::CurrentPage() const
{
    return tabs_->currentIndex();
}
