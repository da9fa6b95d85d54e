// Adjust Image from the window: an accepted dialog is one undo step; a
// cancelled one leaves the design and the undo list alone.
#include "app/mainwindow.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

#include <gtest/gtest.h>

#include "app/runapplication.h"
#include "bitmap/imagemode.h"
#include "controller/protocol.h"
#include "libraries/cutlibrary.h"
#include "support/recordingprotocol.h"
#include "document/bitmapshape.h"
#include "document/cutsetting.h"
#include "document/document.h"
#include "document/layerlists.h"
#include "editing/adjustimagedialog.h"
#include "foundation/appstate.h"
#include "foundation/widgets/messagebox.h"
#include "platform/folders.h"
#include "ui_adjustimagedialog.h"
#include "ui_mainwindow.h"
#include "undo/undolist.h"

namespace {

class AdjustImageCommandTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterAppResources();
        QDir(GetSettingsFolder()).removeRecursively();
        QDir().mkpath(GetSettingsFolder());
        previousBox = SetMessageBoxResponder([this](const MessageBoxCall& call) {
            boxes << call.title + ": " + call.text;
            return 0;
        });
        w = std::make_unique<MainWindow>();
        ui = w->Form();
        state.undoList->Clear();
    }
    void TearDown() override
    {
        w.reset();
        SetMessageBoxResponder(previousBox);
    }

    BitmapShape* AddBitmap()
    {
        auto bitmap = std::make_unique<BitmapShape>();
        QImage image(40, 30, QImage::Format_Grayscale8);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x)
                image.scanLine(y)[x] = uchar(x * 6);
        EXPECT_TRUE(bitmap->SetImage(image, false, false, true));
        bitmap->InitSizeFromImage(false);
        bitmap->layer = GetCutSetting(0, true);
        BitmapShape* b = bitmap.get();
        state.document->AddShape(std::move(bitmap), true);
        return b;
    }

    // Runs the command; `edit` acts on the dialog once it shows.
    void Run(std::function<void(AdjustImageDialog*)> edit)
    {
        auto* timer = new QTimer;
        timer->setInterval(5);
        QObject::connect(timer, &QTimer::timeout, [timer, edit] {
            if (auto* dialog = qobject_cast<AdjustImageDialog*>(QApplication::activeModalWidget())) {
                timer->stop();
                timer->deleteLater();
                edit(dialog);
            }
        });
        timer->start();
        ui->actionAdjust_Image->trigger();
    }

    AppState state;
    std::unique_ptr<MainWindow> w;
    Ui::MainWindow* ui = nullptr;
    QStringList boxes;
    MessageBoxResponder previousBox;
};

} // namespace

TEST_F(AdjustImageCommandTest, AcceptedValuesAreOneUndoStepAndCancelChangesNothing)
{
    BitmapShape* bitmap = AddBitmap();
    ASSERT_NE(bitmap->layer, nullptr);
    w->SetSelection({bitmap});
    EXPECT_FALSE(ui->actionAdjust_Image->toolTip().contains("Not available"));
    const int modeBefore = bitmap->layer->ditherMode;

    Run([](AdjustImageDialog* d) {
        d->Form()->hsContrast->setValue(30);
        d->Form()->cbImgMode->setCurrentIndex(0);
        d->Form()->buttonBox->button(QDialogButtonBox::Cancel)->click();
    });
    EXPECT_EQ(state.undoList->GetUndoCount(), 0);
    EXPECT_FLOAT_EQ(bitmap->contrast, 0.0f);
    EXPECT_EQ(bitmap->layer->ditherMode, modeBefore);

    Run([](AdjustImageDialog* d) {
        d->Form()->hsContrast->setValue(30);
        d->Form()->hsGamma->setValue(60);
        d->Form()->cbImgMode->setCurrentIndex(0);
        d->Form()->buttonBox->button(QDialogButtonBox::Ok)->click();
    });
    EXPECT_EQ(state.undoList->GetUndoCount(), 1);
    EXPECT_EQ(state.undoList->GetUndoName(), QStringLiteral("Adjust Image"));
    EXPECT_FLOAT_EQ(bitmap->contrast, 0.3f);
    EXPECT_FLOAT_EQ(bitmap->gamma, 2.0f);
    EXPECT_EQ(bitmap->layer->ditherMode, 0);
    state.undoList->Undo();
    EXPECT_FLOAT_EQ(bitmap->contrast, 0.0f);
    EXPECT_FLOAT_EQ(bitmap->gamma, 1.0f);
    EXPECT_EQ(bitmap->layer->ditherMode, modeBefore);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
}

TEST_F(AdjustImageCommandTest, APassThroughLayerIsRefusedWithAReason)
{
    BitmapShape* bitmap = AddBitmap();
    bitmap->layer->passThrough = true;
    w->SetSelection({bitmap});
    ui->actionAdjust_Image->trigger();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.first().startsWith(QStringLiteral("Pass-through enabled: ")));
    EXPECT_EQ(state.undoList->GetUndoCount(), 0);
    bitmap->layer->passThrough = false;
}

// OK without an edit leaves the layer as it was, in every image mode on
// either kind of machine, also in a mode the mode box has no entry for.
TEST_F(AdjustImageCommandTest, OkWithoutAnEditKeepsTheLayerInEveryModeOnEitherMachine)
{
    BitmapShape* bitmap = AddBitmap();
    w->SetSelection({bitmap});
    CutSetting* layer = bitmap->layer;
    for (const bool galvo : {false, true}) {
        auto* protocol = new RecordingProtocol;
        protocol->answers[QStringLiteral("IsGalvo")] = galvo;
        state.protocol = Owned<Protocol>(protocol, [](Protocol* p) { delete p; });
        for (int mode = ImageMode::Threshold; mode <= ImageMode::Hacktone; ++mode) {
            SCOPED_TRACE((galvo ? "galvo, mode " : "gantry, mode ") + std::to_string(mode));
            layer->ditherMode = mode;
            layer->GetSubLayer().interval = 0.1f;
            layer->dpi = 254.0f;
            const CutSetting before(*layer);
            Run([](AdjustImageDialog* d) { d->Form()->buttonBox->button(QDialogButtonBox::Ok)->click(); });
            EXPECT_EQ(layer->ditherMode, before.ditherMode);
            EXPECT_EQ(layer->dpi, before.dpi);
            EXPECT_EQ(layer->GetSubLayer().interval, before.GetSubLayer().interval);
            EXPECT_EQ(layer->negative, before.negative);
            EXPECT_EQ(layer->cellsPerInch, before.cellsPerInch);
            EXPECT_EQ(layer->halftoneAngle, before.halftoneAngle);
            EXPECT_EQ(layer->LinkPath, before.LinkPath);
            EXPECT_EQ(state.undoList->GetUndoCount(), 0);
        }
    }
    // Picking a mode still changes it.
    layer->ditherMode = ImageMode::Hacktone;
    Run([](AdjustImageDialog* d) {
        d->Form()->cbImgMode->setCurrentIndex(ImageMode::Sketch);
        d->Form()->buttonBox->button(QDialogButtonBox::Ok)->click();
    });
    EXPECT_EQ(layer->ditherMode, ImageMode::Sketch);
    state.undoList->Undo();
    EXPECT_EQ(layer->ditherMode, ImageMode::Hacktone);
    state.protocol.reset();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
}

// Unlink on a layer whose image values equal the library entry's is the
// one change, and it is kept (and undone in one step).
TEST_F(AdjustImageCommandTest, UnlinkAloneIsKept)
{
    BitmapShape* bitmap = AddBitmap();
    w->SetSelection({bitmap});
    CutSetting* layer = bitmap->layer;
    if (!state.cutLibrary)
        state.cutLibrary = MakeOwned<CutLibrary>();
    layer->LinkPath = state.cutLibrary->AddEntry("Felt", -1, "photo", QString(), *layer, false)->GetLinkPath();
    const QString link = layer->LinkPath;
    ASSERT_FALSE(link.isEmpty());
    Run([](AdjustImageDialog* d) {
        QPushButton* unlink = d->Form()->pbUnlink;
        EXPECT_TRUE(unlink->isVisible());
        unlink->click();
        d->Form()->buttonBox->button(QDialogButtonBox::Ok)->click();
    });
    EXPECT_TRUE(layer->LinkPath.isEmpty());
    EXPECT_EQ(state.undoList->GetUndoCount(), 1);
    state.undoList->Undo();
    EXPECT_EQ(layer->LinkPath, link);
}
