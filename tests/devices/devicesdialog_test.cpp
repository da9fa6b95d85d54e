// The device list dialog on a seeded record, with the application events it
// sends recorded by a stand-in main window.
#include "devicestestsupport.h"

#include <QAction>
#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtEndian>

#include "devices/devicesdialog.h"
#include "devices/useritem.h"
#include "foundation/filedialog.h"
#include "foundation/laserevent.h"
#include "foundation/widgets/messagebox.h"
#include "platform/desktopservices.h"
#include "support/recordingmainwidget.h"
#include "support/recordingprotocol.h"
#include "ui_devicesdialog.h"

namespace {

// A stored device entry. The type is used as both Name and ProfilePath, and the connection can be
// changed for devices that are not serial.
QJsonObject Device(const QString& type, const QString& name, const QString& guid, const QString& connection = "Serial")
{
    return QJsonObject{{"Name", type},    {"ProfilePath", type}, {"Type", connection}, {"DisplayName", name},
                       {"GUID", guid},    {"Width", 400},        {"Height", 300},      {"MirrorX", false},
                       {"MirrorY", false}, {"HomeOnStartup", true}};
}

// Four devices, the second of an unknown type; "Bench" is the default.
struct SeededList : DevicesRecord
{
    SeededList()
    {
        // The order matters: tests refer to devices by index. "Ghost" gets no row, so rows 0, 1
        // and 2 stand for devices 0, 2 and 3.
        Add(Device("GRBL", "Bench", "Guid000001"));
        Add(Device("NoSuchType", "Ghost", "Guid000002"));
        Add(Device("Marlin", "Printer", "Guid000003"));
        // Add returns the stored profile, so the address can be filled in on the spot; it appears
        // in the summary line.
        Add(Device("Ruida", "Big", "Guid000004", "UDP"))->Info = "10.0.0.9";
        // An index into the stored list, which counts the device without a row.
        state.preferences->DefaultDevice = 0;
        state.MainWidget = &spy;
    }
    // The destructor body runs before the members go, so the state never points to a destroyed
    // spy.
    ~SeededList() { state.MainWidget = nullptr; }

    QStringList StoredNames() const
    {
        QStringList names;
        for (const auto& d : state.preferences->DeviceList)
            names << d->DisplayName;
        return names;
    }

    // Given the two events that storing the list sends; the tests compare their order as well as
    // their number.
    RecordingMainWidget spy{{int(LaserEventId::DeviceChanged), int(LaserEventId::DeviceListChanged)}};
};

// The index is a row, not a device index. The result is null if the item is of another class.
UserItem* Row(DevicesDialog& dialog, int i)
{
    return dynamic_cast<UserItem*>(dialog.Form()->lvDevices->item(i));
}

// Clears the selection first, so exactly one row is selected whatever the test did before.
void Select(DevicesDialog& dialog, int row)
{
    dialog.Form()->lvDevices->clearSelection();
    dialog.Form()->lvDevices->item(row)->setSelected(true);
}

// Names in the dialog's working list, including devices without a row. Compare with StoredNames,
// which reads what was saved.
QStringList Names(const DevicesDialog& dialog)
{
    QStringList names;
    for (const auto& d : dialog.Devices())
        names << d->DisplayName;
    return names;
}

// The PNG chunk checksum (CRC-32, reflected polynomial 0xEDB88320).
quint32 Crc32(const QByteArray& data)
{
    quint32 crc = 0xffffffffu;
    for (const char c : data) {
        crc ^= quint8(c);
        // Handles one bit per round, lowest first. Subtracting the low bit from zero gives a mask
        // of all ones when it is set and zero otherwise, so the polynomial is applied just when a
        // one is shifted out.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A PNG of the given size, or only its header claiming that size.
QString WritePng(const QTemporaryDir& dir, int w, int h, bool headerOnly = false)
{
    // The size and the header mark are part of the name, so files of different table rows do not
    // overwrite each other in the shared folder.
    const QString path = dir.filePath(QString("icon_%1x%2%3.png").arg(w).arg(h).arg(headerOnly ? "_header" : ""));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    if (headerOnly) {
        // Signature, an IHDR chunk and the start of an IDAT chunk: enough
        // for a reader to tell the size, with no picture behind it.
        QByteArray ihdr("IHDR");
        // Reused for both sizes and the checksum, since PNG stores its numbers with the highest
        // byte first.
        uchar be[4];
        qToBigEndian<quint32>(quint32(w), be);
        ihdr.append(reinterpret_cast<const char*>(be), 4);
        qToBigEndian<quint32>(quint32(h), be);
        ihdr.append(reinterpret_cast<const char*>(be), 4);
        ihdr.append(QByteArray::fromHex("0806000000"));
        QByteArray png = QByteArray::fromHex("89504e470d0a1a0a0000000d") + ihdr;
        // The checksum covers the chunk type and its data but not the length. That is why the
        // buffer starts with the type and the length is added outside it.
        qToBigEndian<quint32>(Crc32(ihdr), be);
        png.append(reinterpret_cast<const char*>(be), 4);
        // The picture data breaks off after a few filler bytes, so the size can be read but
        // decoding fails.
        png.append(QByteArray::fromHex("00001000") + QByteArray("IDAT") + QByteArray(16, '\x55'));
        file.write(png);
    } else {
        QImage image(w, h, QImage::Format_ARGB32);
        // Opaque red can be told from the transparent padding that squaring the icon adds.
        image.fill(Qt::red);
        image.save(&file, "PNG");
    }
    return path;
}

} // namespace

TEST(DevicesDialog, LoadsCopiesWithRowsAndSummary)
{
    SeededList record;
    DevicesDialog dialog;
    ASSERT_EQ(dialog.Devices().size(), 4u);
    // Different objects: the dialog edits copies, so Cancel only has to drop them.
    EXPECT_NE(dialog.Devices()[0].get(), record.state.preferences->DeviceList[0].get());
    EXPECT_EQ(dialog.size(), QSize(562, 562));
    EXPECT_EQ(dialog.windowTitle(), "Devices");
    // The unknown type has no row.
    ASSERT_EQ(dialog.Form()->lvDevices->count(), 3);
    // The star marks the default device.
    EXPECT_EQ(Row(dialog, 0)->text(), "*Bench\nGRBL | GCode");
    EXPECT_EQ(Row(dialog, 1)->text(), "Printer\nMarlin | GCode");
    EXPECT_EQ(Row(dialog, 2)->text(), "Big\nRuida | DSP");
    // Nothing is selected yet, and these four buttons act on a selected device.
    for (QPushButton* b : {dialog.Form()->pbEdit, dialog.Form()->pbMakeDefault, dialog.Form()->pbRemove,
                           dialog.Form()->pbExport})
        EXPECT_FALSE(b->isEnabled());
    // The dialog is never shown in this test, so isVisible would be false for any child.
    // isVisibleTo asks whether the button would appear if the dialog did.
    EXPECT_FALSE(dialog.Form()->pbImportPrefs->isVisibleTo(&dialog));
    for (QPushButton* b : {dialog.Form()->pbAuto, dialog.Form()->pbBridge})
        EXPECT_TRUE(b->isEnabled()) << b->text().toStdString();
    EXPECT_TRUE(dialog.Form()->pbImport->isEnabled());

    Select(dialog, 0);
    EXPECT_TRUE(dialog.Form()->pbEdit->isEnabled());
    EXPECT_EQ(dialog.Form()->lblSummary->text(), "GRBL - Serial/USB");
    EXPECT_EQ(dialog.Form()->lblSummary2->text(), "400mm x 300mm, origin at front left, home on startup");
    // Row 2 is the fourth device, because "Ghost" has no row.
    Select(dialog, 2);
    EXPECT_EQ(dialog.Form()->lblSummary->text(), "Ruida - Ethernet/UDP : 10.0.0.9");
}

TEST(DevicesDialog, EmptyListOffersImportPreferences)
{
    DevicesRecord record;
    DevicesDialog dialog;
    EXPECT_EQ(dialog.Form()->lvDevices->count(), 0);
    EXPECT_TRUE(dialog.Form()->pbImportPrefs->isVisibleTo(&dialog));
    // The empty list says how it gets a laser, naming buttons that work.
    const QString hint = dialog.Form()->lblSummary->text();
    EXPECT_EQ(hint, DevicesDialog::EmptyListHint());
    // The hint quotes the captions of the buttons. Renaming a button without changing the hint
    // fails here.
    for (QPushButton* b : {dialog.Form()->pbAddNew, dialog.Form()->pbImportPrefs})
        EXPECT_TRUE(hint.contains("\"" + b->text() + "\"")) << b->text().toStdString();
    EXPECT_TRUE(dialog.Form()->pbAddNew->isEnabled());
    int imports = 0;
    // The callback adds to the stored list behind the dialog's back, so the dialog has to load the
    // list again after calling it.
    dialog.SetImportPreferences([&] {
        ++imports;
        DevicesRecord* r = &record;
        r->Add(Device("GRBL", "Imported", "Guid000009"));
    });
    EXPECT_TRUE(dialog.Form()->pbImportPrefs->isEnabled());
    dialog.Form()->pbImportPrefs->click();
    EXPECT_EQ(imports, 1);
    EXPECT_EQ(Names(dialog), QStringList{"Imported"});
    // Adding a device must replace the hint, even though no row has been selected.
    EXPECT_NE(dialog.Form()->lblSummary->text(), hint) << "a list with a device no longer shows the hint";
}

TEST(DevicesDialog, MakeDefaultThenOkStoresIndexAndSendsEvents)
{
    SeededList record;
    DevicesDialog dialog;
    Select(dialog, 2); // "Big", the fourth device
    dialog.Form()->pbMakeDefault->click();
    // The mark moves at once in the rows, while the stored index waits for OK.
    EXPECT_EQ(Row(dialog, 2)->FirstLine(), "*Big");
    EXPECT_EQ(Row(dialog, 0)->FirstLine(), "Bench");
    EXPECT_EQ(record.state.preferences->DefaultDevice, 0) << "nothing is stored before OK";
    dialog.accept();
    // Row 2 is stored as index 3. Storing the row number would make "Printer" the default.
    EXPECT_EQ(record.state.preferences->DefaultDevice, 3);
    // The unknown device is handed back at its place.
    EXPECT_EQ(record.StoredNames(), (QStringList{"Bench", "Ghost", "Printer", "Big"}));
    // The change of device is announced before the change of the list.
    EXPECT_EQ(record.spy.Ids(),
              (std::vector<int>{int(LaserEventId::DeviceChanged), int(LaserEventId::DeviceListChanged)}));
    // OK hands the devices over to the preferences, so the dialog holds none afterwards and must
    // not be used further.
    EXPECT_TRUE(dialog.Devices().empty());
}

TEST(DevicesDialog, MakeDefaultOnThirdRowStoresTwo)
{
    DevicesRecord record;
    // All three devices have a row, so here row and index agree and row 2 is stored as 2.
    for (const char* n : {"A", "B", "C"})
        record.Add(Device("GRBL", n, QString("GuidNo000%1").arg(n)));
    DevicesDialog dialog;
    Select(dialog, 2);
    dialog.Form()->pbMakeDefault->click();
    dialog.accept();
    EXPECT_EQ(record.state.preferences->DefaultDevice, 2);
}

TEST(DevicesDialog, RemoveThenCancelKeepsStoredListAndRemovedDefaultStoresNone)
{
    SeededList record;
    {
        DevicesDialog dialog;
        // Row 1 is "Printer", the third device; "Ghost" has to stay.
        Select(dialog, 1);
        dialog.Form()->pbRemove->click();
        EXPECT_EQ(Names(dialog), (QStringList{"Bench", "Ghost", "Big"}));
        dialog.reject();
    }
    EXPECT_EQ(record.StoredNames(), (QStringList{"Bench", "Ghost", "Printer", "Big"}));
    // Cancel changes nothing, so no event may be sent.
    EXPECT_TRUE(record.spy.received.empty());

    // Removing the default and pressing OK leaves no default: the old index
    // would name another device.
    DevicesDialog dialog;
    Select(dialog, 0);
    dialog.Form()->pbRemove->click();
    EXPECT_EQ(dialog.DefaultDevice(), nullptr);
    dialog.accept();
    EXPECT_EQ(record.StoredNames(), (QStringList{"Ghost", "Printer", "Big"}));
    // -1 means no default. Keeping the old index 0 would have made "Ghost" the default.
    EXPECT_EQ(record.state.preferences->DefaultDevice, -1);
}

TEST(DevicesDialog, DragKeepsRowlessDeviceInPlace)
{
    SeededList record;
    DevicesDialog dialog;
    // "Big" dragged to the top: rows Big, Bench, Printer.
    QAbstractItemModel* model = dialog.Form()->lvDevices->model();
    // Moves the row through the model, which is what a drag ends in, and needs no mouse events.
    ASSERT_TRUE(model->moveRow(QModelIndex(), 2, QModelIndex(), 0));
    EXPECT_EQ(Row(dialog, 0)->Device()->DisplayName, "Big");
    // "Ghost" keeps index 1, and the devices with rows fill the places 0, 2 and 3 in row order.
    EXPECT_EQ(Names(dialog), (QStringList{"Big", "Ghost", "Bench", "Printer"}));
    dialog.accept();
    EXPECT_EQ(record.StoredNames(), (QStringList{"Big", "Ghost", "Bench", "Printer"}));
    // The default is still "Bench", which moved from index 0 to 2; the index follows the device.
    EXPECT_EQ(record.state.preferences->DefaultDevice, 2);
}

TEST(DevicesDialog, OkRepointsTheRunningProtocol)
{
    SeededList record;
    auto protocol = std::make_unique<RecordingProtocol>();
    RecordingProtocol* running = protocol.get();
    // The state takes ownership and deletes the protocol; the raw pointer kept above is for
    // looking at it only.
    record.state.protocol = Owned<Protocol>(protocol.release(), [](Protocol* p) { delete p; });
    // Points into the stored list. OK replaces the profiles in that list with the dialog's copies,
    // so this pointer must not be used after accept.
    DeviceProfile* printer = record.state.preferences->DeviceList[2].get();
    running->SetDeviceProfile(printer);
    record.state.deviceProfile = printer;
    {
        DevicesDialog dialog;
        dialog.accept();
    }
    ASSERT_NE(running->GetDeviceProfile(), nullptr);
    // The protocol must now hold the new object at the same place. The next check shows by its
    // identifier that it is the same device.
    EXPECT_EQ(running->GetDeviceProfile(), record.state.preferences->DeviceList[2].get());
    EXPECT_EQ(running->GetDeviceProfile()->GUID, "Guid000003");
    // The state's own pointer is cleared rather than moved to the new object.
    EXPECT_EQ(record.state.deviceProfile, nullptr);

    // The device it held removed: it holds none.
    DevicesDialog dialog;
    // Row 1 is again "Printer", the device the protocol holds.
    Select(dialog, 1);
    dialog.Form()->pbRemove->click();
    dialog.accept();
    EXPECT_EQ(running->GetDeviceProfile(), nullptr);
}

TEST(DevicesDialog, DuplicateRunsWizardOnACopyWithNewIdentifier)
{
    SeededList record;
    DevicesDialog dialog;
    QString shownName;
    QString shownGuid;
    bool isDuplicate = false;
    bool accept = false;
    // Runs in place of the modal wizard. While accept is false the wizard is not walked at all,
    // which counts as a cancel.
    dialog.SetWizardRunner([&](NewDeviceWizard& w) {
        shownName = w.Info().DisplayName;
        shownGuid = w.Info().Guid;
        isDuplicate = w.IsDuplicate && !w.IsNewDevice;
        return accept && WalkWizard(w, {});
    });
    Select(dialog, 0);
    // The actions belong to the current selection, so they are fetched again after each select.
    QList<QAction*> menu = dialog.ContextMenuActions();
    ASSERT_FALSE(menu.isEmpty());
    EXPECT_EQ(menu.first()->text(), "Duplicate");
    menu.first()->trigger();
    EXPECT_EQ(shownName, "Bench (Duplicate)");
    EXPECT_TRUE(IsValidDeviceGuid(shownGuid));
    // A duplicate with the identifier of its source could not be told from it.
    EXPECT_NE(shownGuid, "Guid000001");
    EXPECT_TRUE(isDuplicate);
    EXPECT_EQ(dialog.Devices().size(), 4u) << "cancel adds nothing";

    accept = true;
    Select(dialog, 0);
    dialog.ContextMenuActions().first()->trigger();
    ASSERT_EQ(dialog.Devices().size(), 5u);
    EXPECT_EQ(dialog.Devices().back()->DisplayName, "Bench (Duplicate)");
    // The runner has overwritten the recorded identifier on the second run, so this compares with
    // the wizard that was accepted.
    EXPECT_EQ(dialog.Devices().back()->GUID, shownGuid);
    // The new device has index 4 but row 3, since "Ghost" takes an index and no row.
    EXPECT_EQ(Row(dialog, 3)->FirstLine(), "Bench (Duplicate)");
}

TEST(DevicesDialog, CreateAndEditGoThroughTheWizard)
{
    SeededList record;
    DevicesDialog dialog;
    // One runner serves both buttons and tells them apart by the new-device flag. The answers it
    // leaves unset keep whatever the wizard offers.
    dialog.SetWizardRunner([](NewDeviceWizard& w) {
        WizardAnswers a;
        if (w.IsNewDevice) {
            a.type = "Marlin";
            a.name = "Laser";
            a.sizeX = 500;
            a.sizeY = 250;
        } else {
            a.name = "Renamed";
        }
        return WalkWizard(w, a);
    });
    dialog.Form()->pbAddNew->click();
    ASSERT_EQ(dialog.Devices().size(), 5u);
    const DeviceProfile& added = *dialog.Devices().back();
    EXPECT_EQ(added.DisplayName, "Laser");
    EXPECT_EQ(added.Width, 500);
    // A new device leaves the wizard with this setting present, although no answer here asked for
    // it.
    EXPECT_TRUE(added.Settings.contains("UserFinishX"));

    // Edit keeps the place and the default mark.
    Select(dialog, 0);
    // The address is kept to show that an edit changes the profile in place. Replacing the object
    // would lose its place or its default mark.
    const DeviceProfile* before = dialog.Devices()[0].get();
    dialog.Form()->pbEdit->click();
    EXPECT_EQ(dialog.Devices()[0].get(), before);
    EXPECT_EQ(Row(dialog, 0)->FirstLine(), "*Renamed");
    EXPECT_EQ(dialog.Devices()[0]->GUID, "Guid000001");
}

TEST(DevicesDialog, ContextMenuEntriesFollowTheList)
{
    DevicesRecord record;
    record.Add(Device("GRBL", "Only", "Guid000001"));
    DevicesDialog dialog;
    // No selection, no menu.
    EXPECT_TRUE(dialog.ContextMenuActions().isEmpty());
    Select(dialog, 0);
    QStringList texts;
    // A null entry stands for a separator and is written as "-". With a single device there is
    // nothing to order, so neither separators nor order entries are expected.
    for (QAction* a : dialog.ContextMenuActions())
        texts << (a ? a->text() : "-");
    EXPECT_EQ(texts, (QStringList{"Duplicate", "Set Icon"}));
}

TEST(DevicesDialog, OrderByNameAndType)
{
    SeededList record;
    DevicesDialog dialog;
    Select(dialog, 0);
    const QList<QAction*> menu = dialog.ContextMenuActions();
    QAction* byName = nullptr;
    QAction* byType = nullptr;
    // Looked up by text, since the position depends on which other entries are there; null entries
    // are separators and are skipped.
    for (QAction* a : menu) {
        if (a && a->text() == "Order by Name")
            byName = a;
        if (a && a->text() == "Order by Type")
            byType = a;
    }
    ASSERT_TRUE(byName && byType);
    byName->trigger();
    // Sorting works on the devices, not on the rows, so "Ghost" is sorted in as well.
    EXPECT_EQ(Names(dialog), (QStringList{"Bench", "Big", "Ghost", "Printer"}));
    byType->trigger();
    // The type order is GRBL, Marlin, NoSuchType, Ruida, so "Ghost" now comes before "Big".
    EXPECT_EQ(Names(dialog), (QStringList{"Bench", "Printer", "Ghost", "Big"}));
}

TEST(DevicesDialog, IconSizesAreCheckedBeforeDecoding)
{
    QTemporaryDir dir;
    // 1024 is the largest side still taken and 1025 is refused. The 30000 file has no picture
    // behind its header, so getting the size message instead of the loading failure proves the
    // size is checked first. The 200 x 200 header passes that check and then fails in decoding.
    const struct
    {
        int w, h;
        bool headerOnly;
        const char* message; // empty: taken
    } table[] = {
        {200, 100, false, ""},
        {128, 128, false, ""},
        {1024, 1024, false, ""},
        {127, 500, false, "Icon size must be at least 128x128 pixels."},
        {1025, 1025, false, "Icon size must be smaller than 1024x1024 pixels."},
        {30000, 30000, true, "Icon size must be smaller than 1024x1024 pixels."},
        {200, 200, true, "Failure loading icon file!"},
    };
    for (const auto& t : table) {
        SCOPED_TRACE(QString("%1x%2").arg(t.w).arg(t.h).toStdString());
        DevicesRecord record;
        record.Add(Device("GRBL", "Bench", "Guid000001"));
        const QString path = WritePng(dir, t.w, t.h, t.headerOnly);
        QString asked;
        // The responders refer to variables of this round, so they are taken out before the round
        // ends.
        const FileDialogResponder previousFiles =
            SetFileDialogResponder([&](const FileDialogRequest& r, int&) {
                asked = r.caption + "|" + r.filters.join(";");
                return QStringList{path};
            });
        QStringList messages;
        const MessageBoxResponder previousBoxes = SetMessageBoxResponder([&](const MessageBoxCall& call) {
            messages << call.title + "|" + call.text;
            return 0;
        });
        DevicesDialog dialog;
        Select(dialog, 0);
        // Entry 0 is "Duplicate" and entry 1 is "Set Icon".
        dialog.ContextMenuActions().at(1)->trigger();
        // Restored before the checks, because a failing ASSERT returns at once and would leave the
        // responders in place for later tests.
        SetFileDialogResponder(previousFiles);
        SetMessageBoxResponder(previousBoxes);
        EXPECT_EQ(asked, "Load Icon|PNG Files (*.png)");
        QString stored;
        const bool has = dialog.Devices()[0]->GetString("DeviceIcon", stored);
        if (QString(t.message).isEmpty()) {
            EXPECT_TRUE(messages.isEmpty()) << messages.join(",").toStdString();
            ASSERT_TRUE(has);
            // Decodes what was stored, Base64 text of a PNG, so the checks see the icon as it
            // would be loaded again.
            QImage icon = QImage::fromData(QByteArray::fromBase64(stored.toLatin1()), "PNG");
            // The stored icon is square with the longer side: 200 x 100 becomes 200 x 200.
            const int side = std::max(t.w, t.h);
            ASSERT_EQ(icon.size(), QSize(side, side));
            // The picture is centred: (200 - 100) / 2 = 50 rows of padding above, so rows 50 to
            // 149 are red while rows 49 and 150 are transparent.
            if (t.w == 200 && t.h == 100) {
                EXPECT_EQ(qAlpha(icon.pixel(100, 49)), 0);
                EXPECT_EQ(icon.pixel(100, 50), QColor(Qt::red).rgba());
                EXPECT_EQ(icon.pixel(100, 149), QColor(Qt::red).rgba());
                EXPECT_EQ(qAlpha(icon.pixel(100, 150)), 0);
            }
            // The folder is remembered, not the file.
            EXPECT_EQ(record.state.preferences->LastImportPath, dir.path());
            // The row shows it and the menu offers to remove it.
            Select(dialog, 0);
            // With an icon set the menu has a third entry, and triggering it takes the setting out
            // altogether instead of leaving an empty one.
            ASSERT_EQ(dialog.ContextMenuActions().size(), 3);
            dialog.ContextMenuActions().at(2)->trigger();
            EXPECT_FALSE(dialog.Devices()[0]->Settings.contains("DeviceIcon"));
        } else {
            EXPECT_EQ(messages, QStringList{QString("Load Icon|") + t.message});
            // A refused file leaves the device without an icon setting.
            EXPECT_FALSE(has);
        }
    }
}

TEST(DevicesDialog, F1OpensTheAddingADevicePage)
{
    DevicesRecord record;
    // Given without a final slash; the expected address shows that the dialog adds one before the
    // page name.
    record.state.preferences->DocumentationSite = "https://docs.example.test";
    QList<QUrl> opened;
    // Records the address and reports success, so no browser is started during the test.
    const UrlOpener previous = SetUrlOpener([&](const QUrl& url) {
        opened << url;
        return true;
    });
    DevicesDialog dialog;
    QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    // Sent straight to the dialog, so the test needs neither a shown window nor the keyboard
    // focus.
    QApplication::sendEvent(&dialog, &f1);
    SetUrlOpener(previous);
    EXPECT_EQ(opened, QList<QUrl>{QUrl("https://docs.example.test/adding-a-device")});
}
