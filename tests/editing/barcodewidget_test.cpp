// "Bar Code Properties": the type list, what a type change does to the
// options and editors, the counter, the evaluated text, the payload pages
// and what the dialog leaves on the shape when it finishes.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QTest>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSlider>
#include <QTabWidget>

#include "document/barcodeshape.h"
#include "editing/barcodewidget.h"
#include "editing/qrpayload.h"
#include "foundation/appstate.h"
#include "services/preferences.h"
#include "undo/undolist.h"

namespace {

// Exercises the bar code dialog through its child widgets, found by object name, and compares
// three places: the editors, the dialog's current settings and data, and the shape. While the
// dialog is open, changes go to the shape at once, cut to what the encoder takes, while the
// editors keep the full text. Closing it puts the shape back, and OK also stores the settings in
// the preferences. The fixture installs preferences and an undo list before any dialog exists.
// Payload building and parsing and the evaluated text are also tested without a dialog.
class BarCodeWidgetTest : public ::testing::Test
{
protected:
    BarCodeWidgetTest()
    {
        state.preferences = MakeOwned<Preferences>();
        state.undoList = MakeOwned<UndoList>();
        // The content that cancelling has to bring back.
        shape.data = "hello";
    }

    template <typename T>
    T* Child(BarCodeWidget& d, const char* name)
    {
        // A missing widget is reported by name and returned as null. ASSERT is not available here
        // because the function returns a value.
        T* w = d.findChild<T*>(QLatin1String(name));
        EXPECT_TRUE(w) << name;
        return w;
    }

    void ChooseType(BarCodeWidget& d, const char* name)
    {
        // Picks the type by its visible text, so tests do not depend on row numbers. Choosing the
        // row that is already current emits no change signal. A failed ASSERT leaves only this
        // helper, not the calling test.
        auto* types = Child<QComboBox>(d, "cmbBarcodeType");
        const int row = types->findText(QLatin1String(name));
        ASSERT_GE(row, 0) << name;
        types->setCurrentIndex(row);
    }

    // Declared before the shape, so it is created first and outlives it.
    AppState state;
    BarCodeShape shape{10.0f, 10.0f};
};

TEST_F(BarCodeWidgetTest, TheTypeListIsSortedByName)
{
    // No shape is set here: the list, the title and the tabs must already be complete after
    // construction.
    BarCodeWidget d;
    auto* types = Child<QComboBox>(d, "cmbBarcodeType");
    QStringList names;
    for (int i = 0; i < types->count(); ++i)
        names << types->itemText(i);
    EXPECT_EQ(names, (QStringList{"2 of 5", "2 of 5 IATA", "2 of 5 Industrial", "Aztec", "Chinese Sensible Code",
                                  "CodaBar", "Code 128", "Code 39", "Code 93", "DataMatrix", "EAN", "Grid Matrix",
                                  "ISBN", "PDF417", "PDF417 Compact", "PDF417 Micro", "Plessey", "QR Code",
                                  "QR Micro", "QR Micro Rectangular", "UPC A", "UPC E", "VIN"}));
    EXPECT_EQ(d.windowTitle(), "Bar Code Properties");
    auto* tabs = Child<QTabWidget>(d, "twTabs");
    EXPECT_EQ(tabs->count(), 3) << "no logo page, and so no dead Clear Logo button";
    EXPECT_FALSE(d.findChild<QWidget*>("pbClearLogo"));
    // In this echo mode the characters show only while the field is being edited.
    EXPECT_EQ(Child<QLineEdit>(d, "lePassword")->echoMode(), QLineEdit::PasswordEchoOnEdit);
}

TEST_F(BarCodeWidgetTest, TypeChangesSetOptionsEditorsAndPages)
{
    BarCodeWidget d;
    d.SetShape(&shape);
    // isVisible is true only when the parents are shown too, so the visibility checks below need
    // the dialog on screen.
    d.show();
    auto* tabs = Child<QTabWidget>(d, "twTabs");
    ChooseType(d, "QR Code");
    // -1 leaves the level to the encoder. The slider has no position for that and sits at its
    // first one, so the label reads Low although no level has been chosen.
    EXPECT_EQ(d.CurrentSettings().option1, -1) << "a slider starts at the encoder's default";
    auto* slider = Child<QSlider>(d, "opt1Slider");
    ASSERT_TRUE(slider);
    EXPECT_EQ(Child<QLabel>(d, "opt1Value")->text(), "Low");
    EXPECT_TRUE(tabs->isTabEnabled(1));
    EXPECT_TRUE(tabs->isTabEnabled(2));
    slider->setValue(2); // Low, Medium, High, Very High
    // The option is the slider position plus one: position 2 gives level 3.
    EXPECT_EQ(d.CurrentSettings().option1, 3);
    EXPECT_EQ(Child<QLabel>(d, "opt1Value")->text(), "High");
    EXPECT_EQ(shape.option1, 3) << "every change reaches the shape at once";

    ChooseType(d, "DataMatrix");
    EXPECT_FALSE(tabs->isTabEnabled(1));
    // This option is a switch with two values for this type: 100 while the box is ticked and 0
    // when it is not.
    EXPECT_EQ(d.CurrentSettings().option3, 100);
    auto* square = Child<QCheckBox>(d, "opt3Check");
    ASSERT_TRUE(square);
    EXPECT_TRUE(square->isChecked());
    square->click();
    EXPECT_EQ(d.CurrentSettings().option3, 0);

    ChooseType(d, "EAN");
    // Types with short content use the single-line editor, others the multi-line one, and exactly
    // one of the two is visible for the types tried here.
    EXPECT_TRUE(Child<QLineEdit>(d, "teLine")->isVisible());
    EXPECT_FALSE(Child<QPlainTextEdit>(d, "teContent")->isVisible());
    ChooseType(d, "Code 128");
    EXPECT_FALSE(Child<QLineEdit>(d, "teLine")->isVisible());
    EXPECT_TRUE(Child<QPlainTextEdit>(d, "teContent")->isVisible());
    ChooseType(d, "UPC E");
    // The box is hidden for this type, but hiding it must not clear the setting behind it.
    EXPECT_FALSE(Child<QCheckBox>(d, "cbShowText")->isVisible());
    EXPECT_TRUE(d.CurrentSettings().showText) << "the flag still goes to the encoder";
}

TEST_F(BarCodeWidgetTest, TheCounterCutsContentPastTheLimit)
{
    BarCodeWidget d;
    d.SetShape(&shape);
    d.show();
    ChooseType(d, "EAN");
    auto* counter = Child<QLabel>(d, "lCharactersRemaining");
    d.SetData("12345");
    // 19 places less 5 characters leave 14. The warning colour must stay off until the number is
    // negative.
    EXPECT_EQ(counter->text(), "14 / 19");
    EXPECT_NE(counter->palette().color(QPalette::WindowText), QColor(140, 0, 0));
    // 13 digits, the plus sign and 6 more digits make 20 characters, one too many, so the shape
    // loses the last digit.
    d.SetData("1234567890128+123456");
    EXPECT_EQ(counter->text(), "-1 / 19");
    EXPECT_EQ(counter->palette().color(QPalette::WindowText), QColor(140, 0, 0));
    EXPECT_EQ(shape.data, QByteArray("1234567890128+12345"));
    EXPECT_EQ(Child<QLineEdit>(d, "teLine")->text(), "1234567890128+123456") << "the editors keep the text";
    // A cut never splits a character.
    ChooseType(d, "Code 128");
    // The 59 letters leave one place, and an accented letter needs two. The whole letter is
    // dropped rather than half of it.
    d.SetData(QString(59, QLatin1Char('a')) + QString::fromUtf8("\xc3\xa9\xc3\xa9"));
    EXPECT_EQ(shape.data, QByteArray(59, 'a'));
}

// What the user types or pastes past what the encoder takes never reaches
// the shape: the shape gets the longest start the encoder takes, so the
// canvas shows a symbol, never the refusal's cross.
TEST_F(BarCodeWidgetTest, TypedContentIsCutToWhatTheEncoderTakes)
{
    // Starts with an empty editor, so the counter below counts typed characters only.
    shape.data.clear();
    BarCodeWidget d;
    d.SetShape(&shape);
    d.show();
    auto* editor = Child<QPlainTextEdit>(d, "teContent");
    auto* counter = Child<QLabel>(d, "lCharactersRemaining");
    auto* error = Child<QLabel>(d, "lblError");
    // Replaces the whole text by way of the clipboard and the real shortcut, so the editor's own
    // paste path is tested. The ASSERT works because the lambda returns nothing, but it leaves
    // only the lambda.
    auto paste = [&](const QString& text) {
        editor->selectAll();
        QGuiApplication::clipboard()->setText(text);
        QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
        ASSERT_EQ(editor->toPlainText(), text) << "the paste reached the editor";
    };

    ChooseType(d, "Code 128");
    QTest::keyClicks(editor, QString(62, QLatin1Char('k')));
    // 60 places less 62 characters. The counter shows how far the text is over, while the shape
    // already holds the cut version.
    EXPECT_EQ(counter->text(), "-2 / 60");
    EXPECT_EQ(shape.data, QByteArray(60, 'k'));
    EXPECT_TRUE(shape.lastError.isEmpty()) << shape.lastError.toStdString();
    // isHidden reports the label's own state and does not depend on whether its parents are on
    // screen.
    EXPECT_TRUE(error->isHidden());
    // Accented letters take two symbol characters each: fewer fit.
    QString accents;
    for (int i = 0; i < 60; ++i)
        accents += QChar(0xe9);
    paste(accents);
    // The counter counts characters, and 60 of them fit by that measure. The symbol cannot hold
    // them all, so the shape is cut although the counter is not negative.
    EXPECT_EQ(counter->text(), "0 / 60");
    EXPECT_LT(shape.data.size(), 120);
    // Each of these letters is two bytes in UTF-8, so an odd size would mean a split letter.
    EXPECT_EQ(shape.data.size() % 2, 0) << "whole characters only";
    EXPECT_TRUE(shape.lastError.isEmpty()) << shape.lastError.toStdString();

    ChooseType(d, "QR Code");
    paste(QString(2960, QLatin1Char('k')));
    // 2953 bytes is the most a QR code holds at its lowest correction level; 2960 are 7 too many.
    EXPECT_EQ(counter->text(), "-7 / 2953");
    EXPECT_EQ(shape.data, QByteArray(2953, 'k'));
    EXPECT_TRUE(shape.lastError.isEmpty()) << shape.lastError.toStdString();
    // A higher level holds less: moving the slider cuts the content again.
    auto* slider = Child<QSlider>(d, "opt1Slider");
    ASSERT_TRUE(slider);
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_End); // Very High
    EXPECT_EQ(d.CurrentSettings().option1, 4);
    // The largest QR symbol holds 1273 bytes at the highest correction level. The limits leave
    // room around that figure and still catch content that is not cut, or cut far too much.
    EXPECT_LT(shape.data.size(), 1500);
    EXPECT_GT(shape.data.size(), 1000);
    EXPECT_TRUE(shape.lastError.isEmpty()) << shape.lastError.toStdString();
    EXPECT_EQ(editor->toPlainText().size(), 2960) << "the editors keep the text";
}

// Content that is not UTF-8 (a project's Latin-1 or binary bytes) shows one
// character per byte and stays byte for byte when the user changes nothing
// else.
TEST_F(BarCodeWidgetTest, ContentThatIsNotUtf8IsKeptByteForByte)
{
    // The length is given because the content has a zero byte inside. 0xe9 must be followed by
    // continuation bytes in UTF-8, and a zero is not one, so these bytes cannot be read as UTF-8.
    const QByteArray latin1("caf\xe9\x00\xff", 6);
    shape.data = latin1;
    BarCodeWidget d;
    d.SetShape(&shape);
    d.show();
    EXPECT_EQ(Child<QPlainTextEdit>(d, "teContent")->toPlainText(), QString::fromLatin1(latin1.constData(), latin1.size()));
    EXPECT_EQ(shape.data, QByteArray("caf\xe9\x00\xff", 6)) << "showing the dialog changes nothing";
    EXPECT_EQ(shape.GetEncodedData(), QByteArray("caf\xe9\x00\xff", 6));
    // A change of level leaves the bytes as they are.
    Child<QSlider>(d, "opt1Slider")->setValue(2);
    // The slider writes its setting to the shape together with the content. Reading the content
    // back from the editor as text would turn 0xe9 into two bytes here.
    EXPECT_EQ(shape.data, QByteArray("caf\xe9\x00\xff", 6));
    EXPECT_EQ(d.CurrentData(), QByteArray("caf\xe9\x00\xff", 6));
    // Text the user types is text: it is UTF-8 from then on.
    auto* editor = Child<QPlainTextEdit>(d, "teContent");
    // Puts the cursor behind the last character, so the typed mark is appended.
    editor->moveCursor(QTextCursor::End);
    QTest::keyClicks(editor, "!");
    // Now each character is encoded anew: 0xe9 becomes c3 a9 and 0xff becomes c3 bf, while the
    // zero byte stays. That makes 3 + 2 + 1 + 2 + 1 = 9 bytes.
    EXPECT_EQ(d.CurrentData(), QByteArray("caf\xc3\xa9\x00\xc3\xbf!", 9));
}

TEST_F(BarCodeWidgetTest, EvaluatedTextShowsUnprintablesInRed)
{
    struct Case {
        QString in;
        QString out;
    };
    // Neighbouring unprintables share one red run, and codes have two hex digits. Angle brackets
    // are escaped so content cannot turn into markup, and a line break stays as it is. The control
    // characters are joined on as QChar because a letter such as B after \x1d would be read as
    // part of the escape.
    const Case cases[] = {
        {QString("A") + QChar(0x1d) + "B", "A<font color='red'>\\x1d</font>B"},
        {QString(QChar(0x1d)) + QChar(0x1e), "<font color='red'>\\x1d\\x1e</font>"},
        {QString(QChar(0x05)), "<font color='red'>\\x05</font>"},
        {"a<b>\nc", "a&lt;b&gt;\nc"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BarCodeWidget::EvaluatedRichText(c.in), c.out) << c.in.toStdString();
}

TEST_F(BarCodeWidgetTest, FinishingPutsTheShapeBackAndOkKeepsTheLastSettings)
{
    shape.barcodeType = 20; // Code 128
    {
        BarCodeWidget d;
        d.SetShape(&shape);
        d.show();
        // Changes the data, a flag and the type, so cancelling has to restore each of them.
        d.SetData("changed");
        Child<QCheckBox>(d, "cbProcessControlChars")->click();
        ChooseType(d, "QR Code");
        EXPECT_EQ(shape.barcodeType, 58);
        d.reject();
        EXPECT_EQ(shape.data, QByteArray("hello"));
        EXPECT_EQ(shape.barcodeType, 20);
        EXPECT_FALSE(shape.processControlChars);
        EXPECT_EQ(state.preferences->LastBarCode_CodeType, 58) << "Cancel keeps no last settings";
    }
    {
        BarCodeWidget d;
        d.SetShape(&shape);
        d.show();
        // Opening the dialog on a shape must not count as a change, otherwise OK would record an
        // edit the user never made.
        EXPECT_FALSE(d.IsModified());
        Child<QCheckBox>(d, "cbProcessControlChars")->click();
        EXPECT_TRUE(d.IsModified());
        d.accept();
        // OK restores the shape just as Cancel does. What differs is that the dialog's settings
        // are stored as the last used ones.
        EXPECT_FALSE(shape.processControlChars) << "the caller's record applies the change";
        EXPECT_TRUE(state.preferences->LastBarCode_ProcessControlChars);
        EXPECT_EQ(state.preferences->LastBarCode_CodeType, 20);
    }
}

TEST_F(BarCodeWidgetTest, PayloadsAreBuiltAndParsed)
{
    struct ContactCase {
        QrPayload::Contact fields;
        const char* payload;
    };
    QrPayload::Contact annLee;
    annLee.firstName = "Ann";
    annLee.lastName = "Lee";
    annLee.phone = "123";
    QrPayload::Contact annOnly;
    annOnly.firstName = "Ann";
    QrPayload::Contact leeNote;
    leeNote.lastName = "Lee";
    leeNote.note = "hello";
    QrPayload::Contact comma;
    comma.firstName = "Ann, Jr";
    comma.lastName = "Lee";
    comma.phone = "123";
    QrPayload::Contact all;
    all.firstName = "A";
    all.lastName = "B";
    all.address = "C";
    all.phone = "D";
    all.note = "E";
    all.email = "F";
    all.url = "http://x";
    // Last name comes first, and the comma between the names stays even if one is missing. Commas
    // and colons inside a value get a backslash. Other empty fields are left out, the item order
    // is fixed whatever order the fields were set in, and a contact with no fields gives no
    // payload at all.
    const ContactCase contacts[] = {
        {annLee, "MECARD:N:Lee,Ann;TEL:123;;"},
        {annOnly, "MECARD:N:,Ann;;"},
        {leeNote, "MECARD:N:Lee,;NOTE:hello;;"},
        {comma, "MECARD:N:Lee,Ann\\, Jr;TEL:123;;"},
        {all, "MECARD:N:B,A;ADR:C;TEL:D;EMAIL:F;NOTE:E;URL:http\\://x;;"},
        {QrPayload::Contact(), ""},
    };
    for (const ContactCase& c : contacts) {
        EXPECT_EQ(QrPayload::BuildContact(c.fields), QByteArray(c.payload));
        // The empty payload has nothing to parse, so only building is checked for it.
        if (!*c.payload)
            continue;
        QrPayload::Contact back;
        // Building, parsing and building again must give the same bytes. A parser that kept the
        // backslashes would have them escaped a second time.
        ASSERT_TRUE(QrPayload::ParseContact(c.payload, back));
        EXPECT_EQ(QrPayload::BuildContact(back), QByteArray(c.payload)) << "parsing unescapes";
    }

    struct WifiCase {
        QString ssid, password;
        int index;
        bool hidden;
        const char* payload;
    };
    // Index 0 is WPA, 1 is WEP, and other values, here 2 and 7, write nopass and drop the
    // password. An empty password leaves out its item, and an empty network name gives an empty
    // payload.
    const WifiCase wifis[] = {
        {"home", "", 0, false, "WIFI:S:home;T:WPA;;"},
        {"home", "", 2, true, "WIFI:S:home;T:nopass;H:true;;"},
        {"home", "pw", 1, false, "WIFI:S:home;P:pw;T:WEP;;"},
        {"home", "pw", 2, false, "WIFI:S:home;T:nopass;;"},
        {"home", "pw", 7, false, "WIFI:S:home;T:nopass;;"},
        {"a;b", "p:w\"d", 0, false, "WIFI:S:a\\;b;P:p\\:w\\\"d;T:WPA;;"},
        {"back\\slash,", "", 0, false, "WIFI:S:back\\\\slash\\,;T:WPA;;"},
        {"", "", 0, false, ""},
    };
    for (const WifiCase& c : wifis) {
        QrPayload::Wifi w;
        w.ssid = c.ssid;
        w.password = c.password;
        w.authIndex = c.index;
        w.hidden = c.hidden;
        EXPECT_EQ(QrPayload::BuildWifi(w), QByteArray(c.payload));
    }
    QrPayload::Wifi w;
    ASSERT_TRUE(QrPayload::ParseWifi("WIFI:S:a\\;b;P:p\\:w\\\"d;T:WEP;H:true;;", w));
    EXPECT_EQ(w.ssid, "a;b");
    EXPECT_EQ(w.password, "p:w\"d");
    EXPECT_EQ(w.authIndex, 1);
    EXPECT_TRUE(w.hidden);
    // The same object is reused on purpose: it held WEP from the parse before, so index 0 shows
    // that an unknown token resets the type.
    ASSERT_TRUE(QrPayload::ParseWifi("WIFI:S:a;b;T:wep;;", w));
    EXPECT_EQ(w.ssid, "a") << "an unescaped semicolon ends the value";
    EXPECT_EQ(w.authIndex, 0) << "tokens are case-sensitive";
    // Text without the Wi-Fi form is refused, and the name left over from the last parse is
    // cleared.
    EXPECT_FALSE(QrPayload::ParseWifi("hello", w));
    EXPECT_TRUE(w.ssid.isEmpty());

    QrPayload::Contact keep;
    keep.firstName = "Old";
    // Unlike the Wi-Fi parser, this one changes only the fields it finds, so callers that want a
    // clean result must start with an empty contact.
    ASSERT_TRUE(QrPayload::ParseContact("MECARD:TEL:5;;", keep));
    EXPECT_EQ(keep.firstName, "Old") << "no N: item leaves the names";
    EXPECT_EQ(keep.phone, "5");
}

TEST_F(BarCodeWidgetTest, PayloadPagesBuildOnEditsOnly)
{
    // Set before the dialog sees the shape, because SetShape decides which page opens and fills
    // it.
    shape.data = "WIFI:S:home;T:WEP;;";
    BarCodeWidget d;
    d.SetShape(&shape);
    d.show();
    auto* tabs = Child<QTabWidget>(d, "twTabs");
    EXPECT_EQ(tabs->currentIndex(), 1) << "a Wi-Fi content opens on the Wi-Fi page";
    EXPECT_EQ(Child<QLineEdit>(d, "leSSID")->text(), "home");
    EXPECT_EQ(Child<QComboBox>(d, "cbAuthType")->currentIndex(), 1);
    EXPECT_FALSE(d.IsModified()) << "filling the page built nothing";
    Child<QLineEdit>(d, "leSSID")->setText("a;b");
    // setText does not emit editingFinished, and the payload is built on that signal, so it is
    // sent by hand.
    emit Child<QLineEdit>(d, "leSSID")->editingFinished();
    // The security type comes from the page's own box, so editing only the name keeps WEP.
    EXPECT_EQ(d.CurrentData(), QByteArray("WIFI:S:a\\;b;T:WEP;;"));
    EXPECT_EQ(shape.data, d.CurrentData());
    // The contact page of a Wi-Fi content is cleared; clearing every field
    // leaves the content.
    QMetaObject::invokeMethod(tabs, "tabBarClicked", Q_ARG(int, 2));
    EXPECT_TRUE(Child<QLineEdit>(d, "leFirstName")->text().isEmpty());
    // All contact fields are empty, which builds an empty payload. It must not replace the
    // existing Wi-Fi content.
    emit Child<QLineEdit>(d, "leFirstName")->editingFinished();
    EXPECT_EQ(d.CurrentData(), QByteArray("WIFI:S:a\\;b;T:WEP;;"));
}

} // namespace
