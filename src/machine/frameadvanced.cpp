#include "machine/frameadvanced.h"

#include "foundation/widgets/pendingfeature.h"
#include "ui_frameadvanced.h"

FrameAdvanced::FrameAdvanced(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::FrameAdvanced>())
{
    ui->setupUi(this);
    ui->lblModeStatus->clear();
    // The outline choice, the arrow-key moves and the jobs of the dialog
    // come with the live framing itself.
    for (QWidget* control : QList<QWidget*>{ui->pbFrame, ui->pbOFrame, ui->pbCFrame, ui->cbIndividually,
                                            ui->cbOutsideOnly, ui->cbImageBounds, ui->cbToolLayersOnly, ui->pbStart,
                                            ui->pbPause, ui->pbStop, ui->pbResetCounter, ui->cbContinuous,
                                            ui->cbRepeat, ui->sbRepeatCount, ui->cbStopAt, ui->sbStopAt})
        MarkPending(control);
}

FrameAdvanced::~FrameAdvanced() = default;

void FrameAdvanced::SetShapes(Protocol* machine, const QList<Shape*>& framed, const QSet<CutSetting*>& used)
{
    protocol = machine;
    shapes = framed;
    layers = used;
}

void FrameAdvanced::SetRunOptions(bool move, bool scale, bool rotate, bool third, bool jobs)
{
    allowMove = move;
    allowScale = scale;
    allowRotate = rotate;
    thirdOption = third;
    jobsInDialog = jobs;
    for (QWidget* control : QList<QWidget*>{ui->cbRepeat, ui->sbRepeatCount, ui->cbContinuous, ui->lbCounter,
                                            ui->pbResetCounter, ui->cbStopAt, ui->sbStopAt})
        control->setVisible(jobs);
}

void FrameAdvanced::StartFraming()
{
    // Until live framing is built the dialog says so instead of seeming to
    // trace something.
    ui->lblModeStatus->setText(
        tr("Live framing of %n shape(s) is not available in this version yet", nullptr, shapes.size()));
}
