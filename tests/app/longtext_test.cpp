// A text longer than a text holds, through every way a text comes in (SVG
// import, plain-text paste, Edit Text, the text tool, a project file): each
// cuts it at the same length and says so, and what is saved then reads back
// whole.
#include "app/mainwindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

#include <gtest/gtest.h>

#include "app/runapplication.h"
#include "canvas/canvasdriver.h"
#include "document/document.h"
#include "document/layerlists.h"
#include "document/textshape.h"
#include "editing/edittextdialog.h"
#include "editing/kxtextedit.h"
#include "foundation/appstate.h"
#include "foundation/widgets/messagebox.h"
#include "platform/folders.h"
#include "services/preferences.h"
#include "ui_mainwindow.h"
#include "undo/undolist.h"

namespace {

// 25,000 characters without blanks, so that no way in trims any of them.
// Their length is what is checked, and every way in that keeps them also
// draws and saves their outlines: letters drawn with straight lines only
// keep those outlines (and so this test in a checked build) small.
QString LongText()
{
    static const char straight[] = "EFHIKLMNTVWXYZ147";
    QString s;
    s.reserve(25000);
    for (int i = 0; s.size() < 25000; ++i)
        s += QChar(QLatin1Char(straight[i % (sizeof straight - 1)]));
    return s;
}

QVector<TextShape*> TextsOf(const Document& doc)
{
    QVector<TextShape*> out;
    for (Shape* s : doc.CollectShapes(true))
        if (s->GetType() == ShapeType::Text)
            out << static_cast<TextShape*>(s);
    return out;
}

class LongTextTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterAppResources();
        QDir(GetSettingsFolder()).removeRecursively();
        QDir().mkpath(GetSettingsFolder());
        previousBox = SetMessageBoxResponder([this](const MessageBoxCall& call) {
            boxes << call.title + ": " + call.text;
            return call.escapeButton < 0 ? 0 : call.escapeButton;
        });
        w = std::make_unique<MainWindow>();
        ui = w->Form();
        // Welding twenty thousand glyphs takes minutes in a checked build;
        // the length is what is tested here, so new texts are not welded.
        if (auto* weld = w->findChild<QCheckBox*>(QStringLiteral("cbWeld")); weld && weld->isChecked())
            weld->click();
        ui->ewEdit->resize(800, 600);
        ui->ewEdit->UpdateViewTransform();
        driver = std::make_unique<CanvasDriver>(ui->ewEdit);
    }
    void TearDown() override
    {
        driver.reset();
        w.reset();
        SetMessageBoxResponder(previousBox);
    }

    AppState state;
    std::unique_ptr<MainWindow> w;
    Ui::MainWindow* ui = nullptr;
    std::unique_ptr<CanvasDriver> driver;
    MessageBoxResponder previousBox;
    QStringList boxes;
};

} // namespace

TEST_F(LongTextTest, EveryWayInCutsAtTheSameLengthSaysSoAndReadsBackWhole)
{
    const QString text = LongText();
    const QString kept = text.left(TextShape::MaxLength);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());

    struct Case
    {
        const char* way;
        // Brings the text in; answers the document that holds it and the
        // message that said it was cut.
        std::function<Document*(QString& message)> bringIn;
    };
    Document fromFile;
    const Case cases[] = {
        {"SVG import",
         [&](QString& message) {
             QMimeData data;
             data.setText(QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100mm\" height=\"100mm\" "
                                         "viewBox=\"0 0 100 100\"><text x=\"1\" y=\"10\" font-size=\"5\">%1</text>"
                                         "</svg>")
                              .arg(text));
             Point2 offset(0, 0);
             EXPECT_TRUE(w->PasteMimeData(&data, Point2(0, 0), false, false, offset));
             message = boxes.join('\n');
             return state.document.get();
         }},
        {"plain-text paste",
         [&](QString& message) {
             QMimeData data;
             data.setText(text);
             Point2 offset(0, 0);
             EXPECT_TRUE(w->PasteMimeData(&data, Point2(0, 0), false, false, offset));
             message = boxes.join('\n');
             return state.document.get();
         }},
        {"Edit Text",
         [&](QString& message) {
             auto made = std::make_unique<TextShape>();
             made->SetText(QStringLiteral("Old"));
             made->height = 10.0f;
             made->weld = false;
             made->layer = GetCutSetting(0, false);
             state.document->AddShape(std::move(made), false);
             QMetaObject::invokeMethod(w.get(), "on_actionSelect_All_triggered");
             QMetaObject::invokeMethod(w.get(), "on_actionEdit_Text_triggered");
             auto* dialog = qobject_cast<EditTextDialog*>(w->ModelessDialog());
             EXPECT_NE(dialog, nullptr);
             if (!dialog)
                 return state.document.get();
             auto* edit = dialog->findChild<KXTextEdit*>(QStringLiteral("textEdit"));
             edit->selectAll();
             QApplication::clipboard()->setText(text);
             QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
             EXPECT_EQ(edit->toPlainText().size(), TextShape::MaxLength) << "the box shows where the text ends";
             dialog->accept();
             message = boxes.join('\n');
             return state.document.get();
         }},
        {"text tool",
         [&](QString& message) {
             w->SetToolMode(6);
             const QPoint at = driver->At(QPointF(50, 50));
             driver->Move(at);
             driver->Press(at);
             driver->Release(at);
             QApplication::clipboard()->setText(text);
             QTest::keyClick(ui->ewEdit, Qt::Key_V, Qt::ControlModifier);
             message = w->MessageLabel()->text();
             QTest::keyClick(ui->ewEdit, Qt::Key_Escape);
             return state.document.get();
         }},
        {"project file",
         [&](QString& message) {
             // A file written elsewhere: the text is put in past SetText.
             Document writer;
             auto made = std::make_unique<TextShape>();
             made->height = 10.0f;
             made->weld = false;
             made->layer = GetCutSetting(0, false);
             made->text = text;
             writer.AddShape(std::move(made), false);
             const QString path = dir.filePath(QStringLiteral("written.kstx2"));
             QString error;
             EXPECT_TRUE(writer.SaveProjectFile(path, QString(), &error)) << error.toStdString();
             EXPECT_TRUE(fromFile.OpenProjectFile(path));
             message = fromFile.loadMessages.join('\n');
             return &fromFile;
         }},
    };
    int saved = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.way);
        boxes.clear();
        w->SetSelection({});
        state.undoList->Clear();
        QVector<Shape*> top;
        for (Shape* s = state.document->GetFirstShape(); s; s = s->Next())
            top << s;
        for (Shape* s : top)
            (void)state.document->RemoveShape(s, false);
        QString message;
        Document* doc = c.bringIn(message);
        const QVector<TextShape*> texts = TextsOf(*doc);
        ASSERT_EQ(texts.size(), 1);
        EXPECT_EQ(texts.first()->text, kept);
        EXPECT_TRUE(message.contains(QString::number(TextShape::MaxLength))) << message.toStdString();

        const QString path = dir.filePath(QStringLiteral("saved%1.kstx2").arg(++saved));
        QString error;
        ASSERT_TRUE(doc->SaveProjectFile(path, QString(), &error)) << error.toStdString();
        Document back;
        ASSERT_TRUE(back.OpenProjectFile(path));
        EXPECT_TRUE(back.loadMessages.filter(QStringLiteral("characters")).isEmpty())
            << back.loadMessages.join('\n').toStdString();
        const QVector<TextShape*> reread = TextsOf(back);
        ASSERT_EQ(reread.size(), 1);
        EXPECT_EQ(reread.first()->text, kept);
    }
}
