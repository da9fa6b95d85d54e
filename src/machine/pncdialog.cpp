/*
 * Leads the user through two registration targets and then an alignment, with callbacks doing the
 * work. The target and reset buttons run their callback and then UpdatePage, which asks for the
 * target state afresh and picks the page from it, so the dialog holds no copy that could go stale.
 * The two align buttons close the dialog as accepted. A callback left empty is skipped.
 */
#include "machine/pncdialog.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QStyle>

#include <algorithm>

#include "foundation/laserevent.h"
#include "ui_pncdialog.h"

namespace {

constexpr int kPictureSize = 45;

// A printed registration mark with its number: two rings and a cross.
QPixmap TargetPicture(int number)
{
    // The bitmap has 90 x 90 pixels, but with the ratio set before painting, the coordinates below
    // run from 0 to 45.
    const qreal ratio = 2;
    QPixmap pixmap(int(kPictureSize * ratio), int(kPictureSize * ratio));
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(kPictureSize / 2.0, kPictureSize / 2.0);
    painter.setPen(QPen(QColor(200, 30, 30), 2));
    painter.drawEllipse(centre, 18, 18);
    painter.drawEllipse(centre, 9, 9);
    painter.setPen(QPen(Qt::black, 1.5));
    painter.drawLine(QPointF(centre.x(), 2), QPointF(centre.x(), kPictureSize - 2));
    painter.drawLine(QPointF(2, centre.y()), QPointF(kPictureSize - 2, centre.y()));
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(13);
    painter.setFont(font);
    painter.drawText(QRectF(kPictureSize - 16, kPictureSize - 16, 16, 16), Qt::AlignCenter, QString::number(number));
    return pixmap;
}

// The standard icon of the widget's style stands in when the icon theme has no icon of that name.
QPixmap ThemePicture(const QWidget* widget, const char* name, QStyle::StandardPixmap fallback)
{
    return QIcon::fromTheme(QLatin1String(name), widget->style()->standardIcon(fallback))
        .pixmap(kPictureSize, kPictureSize);
}

} // namespace

PnCDialog::PnCDialog(Actions actions, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::PnCDialog>()), actions(std::move(actions))
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // The title bar shows the title and the program's name after it; the
    // window is wide enough for both in bold, beside the bar's buttons.
    QFont bold = font();
    bold.setBold(true);
    const QString title = windowTitle() + QStringLiteral(" \u2014 ") + QGuiApplication::applicationDisplayName();
    // The width only grows: a larger minimum from the form is kept.
    setMinimumWidth(std::max(minimumWidth(), QFontMetrics(bold).horizontalAdvance(title) + 160));
    ui->picFirst->setPixmap(TargetPicture(1));
    ui->picSecond->setPixmap(TargetPicture(2));
    ui->picJog->setPixmap(ThemePicture(this, "go-up", QStyle::SP_ArrowUp));
    ui->picScaled->setPixmap(ThemePicture(this, "zoom-fit-best", QStyle::SP_TitleBarMaxButton));
    ui->picNoScaling->setPixmap(ThemePicture(this, "zoom-original", QStyle::SP_TitleBarNormalButton));
    UpdatePage();
}

PnCDialog::~PnCDialog() = default;

int PnCDialog::PageFor(bool firstValid, bool secondValid, int current)
{
    if (firstValid)
        return secondValid ? 2 : 1;
    return secondValid ? current : 0;
}

int PnCDialog::CurrentPage() const { return ui->stackedWidget->currentIndex(); }

void PnCDialog::UpdatePage()
{
    // An empty `targets` callback reads as no valid target, which gives page 0.
    const TargetState state = actions.targets ? actions.targets() : TargetState();
    const int page = PageFor(state.firstValid, state.secondValid, CurrentPage());
    ui->stackedWidget->setCurrentIndex(page);
    // With the second target alone valid the page stays, and so does the default button.
    if (page == 1 && !state.secondValid)
        ui->pbSetSecond->setDefault(true);
    else if (page == 0 && !state.secondValid)
        ui->pbSetFirst->setDefault(true);
}

void PnCDialog::on_pbSetFirst_clicked()
{
    if (actions.setFirstTarget)
        actions.setFirstTarget();
    UpdatePage();
}

void PnCDialog::on_pbSetSecond_clicked()
{
    if (actions.setSecondTarget)
        actions.setSecondTarget();
    UpdatePage();
}

void PnCDialog::on_pbAlignOutput_clicked(bool)
{
    if (actions.alignScaled)
        actions.alignScaled();
    accept();
}

void PnCDialog::on_pbAlignOutputNoSC_clicked(bool)
{
    if (actions.alignUnscaled)
        actions.alignUnscaled();
    accept();
}

void PnCDialog::on_pbReset_clicked()
{
    if (actions.reset)
        actions.reset();
    // Sent after the reset, so that whatever redraws finds the targets already changed.
    SendLaserEvent(LaserEventId::Redraw);
    UpdatePage();
}

void PnCDialog::on_pbJogToSel_clicked()
{
    if (!actions.selectionBounds || !actions.targets || !actions.moveTo)
        return;
    const std::optional<QRectF> bounds = actions.selectionBounds();
    if (!bounds)
        return;
    // For a first target drawn at (10, 20) and read at (110, 70) the offset is (100, 50), so a
    // selection centred at (40, 20) sends the head to (140, 70).
    const TargetState state = actions.targets();
    // The first target's offset only: no turn and no scale.
    QPointF point = bounds->center() + (state.firstMachine - state.firstCentre);
    // `moveTo` takes a non-const reference, so it needs a named point, not a temporary.
    actions.moveTo(point);
}
