// Printing the design: true size when it fits, scaled down otherwise, centred
// on the page; black or layer colours; no dialog for an empty document; the
// dialog's answer decides whether anything is printed.
#include "canvasframe.h"

#include "document/cutsetting.h"
#include "document/cuttypes.h"
#include "document/document.h"
#include "document/layerentry.h"
#include "document/rectshape.h"

#include <QFileInfo>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>

namespace {

class CanvasPrint : public CanvasFixture
{
protected:
    CanvasPrint() { state.document = MakeOwned<Document>(); }

    CutSetting* AddLayer(QColor colour, int cutType)
    {
        auto setting = MakeOwned<CutSetting>();
        LayerEntry entry;
        entry.index = int(state.vectorLayers.size());
        entry.color = colour;
        entry.kind = 1;
        entry.isPrivate = true;
        setting->SetLayerEntry(&entry);
        setting->GetSubLayer().type = cutType;
        CutSetting* raw = setting.get();
        state.vectorLayers.push_back(std::move(setting));
        return raw;
    }

    Shape* AddRect(CutSetting* layer, float x, float y, float w, float h)
    {
        auto rect = std::make_unique<RectShape>(w / 2.0f, h / 2.0f);
        rect->layer = layer;
        rect->Translate(Point2(x + w / 2.0f, y + h / 2.0f));
        Shape* raw = rect.get();
        state.document->AddShape(std::move(rect), false);
        return raw;
    }

    // A 210 x 297 mm page at 2 pixels per mm, printed white.
    QImage PrintToImage(bool colour)
    {
        QImage page(420, 594, QImage::Format_RGB32);
        page.fill(Qt::white);
        QPainter p(&page);
        canvas->PrintPage(p, QRectF(0, 0, 420, 594), QSizeF(210, 297), colour);
        return page;
    }
};

TEST_F(CanvasPrint, ADesignThatFitsPrintsAtTrueSizeCentredElseScaledDownWhole)
{
    struct Case {
        QRectF design;      // world mm
        double scale;       // page pixels per mm
    };
    const QRectF page(0, 0, 4200, 5940);   // A4 at 20 pixels per mm
    const QSizeF pageMm(210, 297);
    const Case cases[] = {
        {QRectF(300, 100, 100, 50), 20.0},         // fits: true size, wherever it lies
        {QRectF(0, 0, 400, 50), 4200.0 / 400.0},   // too wide: page width over 400 mm
        {QRectF(0, 0, 100, 594), 5940.0 / 594.0},  // too tall
    };
    for (const Case& c : cases) {
        const QTransform t = EditWindow::PrintTransform(page, pageMm, c.design, false, false);
        const QRectF printed = t.mapRect(c.design);
        EXPECT_NEAR(printed.width(), c.design.width() * c.scale, 0.01) << c.design.width();
        EXPECT_NEAR(printed.height(), c.design.height() * c.scale, 0.01) << c.design.width();
        EXPECT_NEAR(printed.center().x(), page.center().x(), 0.01);
        EXPECT_NEAR(printed.center().y(), page.center().y(), 0.01);
    }
    // The page shows the design as the canvas does: y up unless the machine
    // mirrors Y, x reversed when it mirrors X.
    const QRectF d(0, 0, 100, 50);
    const QTransform plain = EditWindow::PrintTransform(page, pageMm, d, false, false);
    EXPECT_GT(plain.map(QPointF(0, 0)).y(), plain.map(QPointF(0, 50)).y());
    const QTransform mirrored = EditWindow::PrintTransform(page, pageMm, d, true, true);
    EXPECT_GT(mirrored.map(QPointF(0, 0)).x(), mirrored.map(QPointF(100, 0)).x());
    EXPECT_LT(mirrored.map(QPointF(0, 0)).y(), mirrored.map(QPointF(0, 50)).y());
}

TEST_F(CanvasPrint, BlackPrintingInksEverythingBlackColourPrintingKeepsTheLayerColours)
{
    const QRgb blue = qRgb(0, 0, 220);
    const QRgb green = qRgb(0, 160, 0);
    CutSetting* fill = AddLayer(QColor(blue), CutType::Fill);
    CutSetting* line = AddLayer(QColor(green), CutType::Line);
    AddRect(fill, 0, 0, 40, 40);
    AddRect(line, 60, 0, 40, 40);
    // The 100 x 40 mm design is centred on the page at 2 pixels per mm: the
    // filled square spans pixels 110-190 across, the outlined one 230-310,
    // both 257-337 down.
    struct Case {
        bool colour;
        QRgb fill;
        QRgb line;
    };
    for (const Case& c : {Case{false, qRgb(0, 0, 0), qRgb(0, 0, 0)}, Case{true, blue, green}}) {
        const QImage page = PrintToImage(c.colour);
        EXPECT_EQ(page.pixel(150, 297), c.fill) << c.colour;             // inside the filled square
        EXPECT_EQ(page.pixel(270, 297), qRgb(255, 255, 255));            // inside the outline
        EXPECT_GT(CountColour(page, QRect(226, 265, 8, 60), c.line), 0) << c.colour;  // its left side
        EXPECT_EQ(page.pixel(100, 297), qRgb(255, 255, 255));            // beside the design
    }
}

TEST_F(CanvasPrint, TheDialogIsAskedOnlyForADesignAndItsAnswerDecides)
{
    int asked = 0;
    bool offered = false;
    QTemporaryDir dir;
    const QString pdf = dir.filePath("design.pdf");
    bool answer = false;
    canvas->SetPrintDialogSeam([&](QPrinter& printer, bool offerSelection) {
        ++asked;
        offered = offerSelection;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return answer;
    });
    EXPECT_EQ(canvas->Print(false), 0);
    EXPECT_EQ(asked, 0);

    Shape* s = AddRect(AddLayer(QColor(200, 0, 0), CutType::Line), 0, 0, 20, 20);
    EXPECT_EQ(canvas->Print(false), 1);
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(offered);
    EXPECT_FALSE(QFileInfo::exists(pdf));

    answer = true;
    s->selected = true;
    EXPECT_EQ(canvas->Print(true), 1);
    EXPECT_TRUE(offered);
    EXPECT_GT(QFileInfo(pdf).size(), 0);
}

} // namespace

#include <QProcess>

namespace {

// The dark pixels' bounding box of page 1 of a PDF rendered by pdftoppm at
// 254 dpi (10 pixels a millimetre), and the page's size.
struct Rendered {
    QRect ink;
    QSize page;
};
Rendered RenderPdf(const QString& pdf)
{
    QProcess render;
    render.start(QStringLiteral("pdftoppm"), {"-r", "254", "-f", "1", "-l", "1", "-singlefile", "-png", pdf,
                                              pdf + QStringLiteral("-page")});
    EXPECT_TRUE(render.waitForFinished(120000)) << "pdftoppm (package poppler-utils) did not run";
    EXPECT_EQ(render.exitCode(), 0) << render.readAllStandardError().constData();
    const QImage img(pdf + QStringLiteral("-page.png"));
    Rendered out;
    out.page = img.size();
    int x0 = img.width(), y0 = img.height(), x1 = -1, y1 = -1;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qGray(img.pixel(x, y)) < 128) {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
    if (x1 >= 0)
        out.ink = QRect(QPoint(x0, y0), QPoint(x1, y1));
    return out;
}

TEST_F(CanvasPrint, APdfShowsTheDesignAtTrueSizeAndTheSelectionRangeAlone)
{
    // A 100 x 50 mm filled rectangle (selected) and a 30 mm square beyond it:
    // together 180 x 130 mm, which fits an A4 page at true size.
    CutSetting* fill = AddLayer(QColor(0, 0, 200), CutType::Fill);
    Shape* big = AddRect(fill, 0, 0, 100, 50);
    AddRect(fill, 150, 100, 30, 30);
    big->selected = true;
    QTemporaryDir dir;
    struct Case {
        const char* name;
        bool selection;
        QSize ink; // rendered size of the printed ink, pixels at 10 a millimetre
    };
    const Case cases[] = {
        {"the whole design", false, QSize(1800, 1300)},
        {"the selection", true, QSize(1000, 500)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString pdf = dir.filePath(c.selection ? "selection.pdf" : "whole.pdf");
        canvas->SetPrintDialogSeam([&](QPrinter& printer, bool offerSelection) {
            EXPECT_TRUE(offerSelection);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            printer.setPageSize(QPageSize(QPageSize::A4));
            printer.setPrintRange(c.selection ? QPrinter::Selection : QPrinter::AllPages);
            return true;
        });
        ASSERT_EQ(canvas->Print(false), 2);
        const Rendered r = RenderPdf(pdf);
        ASSERT_FALSE(r.ink.isNull());
        EXPECT_NEAR(r.ink.width(), c.ink.width(), 3);
        EXPECT_NEAR(r.ink.height(), c.ink.height(), 3);
        // Centred on the page by the printed shapes' own bounds.
        EXPECT_NEAR(r.ink.center().x(), r.page.width() / 2.0, 40);
        EXPECT_NEAR(r.ink.center().y(), r.page.height() / 2.0, 40);
    }
}

} // namespace
