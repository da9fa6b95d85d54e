// The new-device wizard: page order, answers and the built profile.
#include "devicestestsupport.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QJsonValue>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>

#include "devicecore/protocolregistry.h"

namespace {

// A missing field or one that is not an array gives an empty list, so such a case expects no
// visited pages. An entry that is not a number becomes 0.
QList<int> IntList(const QJsonValue& v)
{
    QList<int> out;
    for (const QJsonValue& e : v.toArray())
        out << e.toInt();
    return out;
}

} // namespace

// Two fixed rows come first and the others follow in sorted order. The choice of a row drives both
// the Next button and CatalogPath, and clearing the selection has to undo both.
TEST(NewDeviceWizard, FreshWizardListsWizardTypesWithNothingSelected)
{
    DevicesRecord record;
    NewDeviceWizard w;
    w.show();
    QListWidget* list = w.Form()->lwDevices;
    // The two fixed rows and at least one other, so that the item calls below have rows to read.
    ASSERT_GE(list->count(), 3);
    EXPECT_EQ(list->item(0)->text(), "No Machine");
    EXPECT_EQ(list->item(1)->text(), "Custom GCode (Experimental)");
    QStringList rest;
    int shown = 0;
    // The registry is a linked list. Counting its flagged entries keeps the expected row count
    // right when protocols are added or removed.
    for (ProtocolDescriptor* d = GetFirstProtocolDescriptor(); d; d = static_cast<ProtocolDescriptor*>(d->next))
        shown += d->ShowInWizard ? 1 : 0;
    EXPECT_EQ(list->count(), shown);
    for (int i = 2; i < list->count(); ++i)
        rest << list->item(i)->text();
    QStringList sorted = rest;
    sorted.sort();
    EXPECT_EQ(rest, sorted);
    EXPECT_TRUE(rest.contains("SnapMaker (Marlin)"));
    EXPECT_TRUE(list->selectedItems().isEmpty());
    EXPECT_FALSE(w.button(QWizard::NextButton)->isEnabled());

    // Rows are picked by their key, which need not be the text shown.
    RowWithKey(list, QString("Marlin"))->setSelected(true);
    EXPECT_TRUE(w.button(QWizard::NextButton)->isEnabled());
    EXPECT_EQ(w.Info().CatalogPath, "Marlin");
    list->clearSelection();
    EXPECT_FALSE(w.button(QWizard::NextButton)->isEnabled());
    EXPECT_TRUE(w.Info().CatalogPath.isEmpty());
}

// Every case of the fixture: the pages visited and the profile built.
TEST(NewDeviceWizard, CasesVisitPagesAndBuildProfiles)
{
    const QJsonArray cases = LoadDevicesFixture("wizard_cases.json").value("cases").toArray();
    // Without this an empty or unreadable fixture would run no case and still pass.
    ASSERT_FALSE(cases.isEmpty());
    for (const QJsonValue& value : cases) {
        const QJsonObject c = value.toObject();
        const std::string label = (c.value("type").toString() + " " + c.value("mode").toString() + " units " +
                                   QString::number(c.value("units").toInt()))
                                      .toStdString();
        SCOPED_TRACE(label);
        DevicesRecord record;
        SetDisplayUnits(c.value("units").toInt());
        NewDeviceWizard w;
        QString seedGuid;
        const QString mode = c.value("mode").toString();
        // An edit and a duplicate both start from a seed profile and differ here in the one flag.
        // For a creation seedGuid stays empty, so the identifier check at the end then just asks
        // for one that is not empty.
        if (mode != "create") {
            DeviceProfile seed;
            seed.ReadJson(LoadDevicesFixture(c.value("seed").toString()));
            seedGuid = seed.GUID;
            w.SetProfile(seed);
            w.IsNewDevice = false;
            w.IsDuplicate = mode == "duplicate";
        }
        WizardAnswers a;
        a.type = c.value("type").toString();
        a.connection = c.value("connection").toString();
        a.address = c.value("address").toString();
        a.name = c.value("name").toString();
        const QJsonArray size = c.value("size").toArray();
        // Without a pair of numbers the sizes keep the defaults of WizardAnswers.
        if (size.size() == 2) {
            a.sizeX = size.at(0).toDouble();
            a.sizeY = size.at(1).toDouble();
        }
        // A case without a size row gets -1, which is no row of a list.
        a.sizeRow = c.value("sizeRow").toInt(-1);
        // A walk that fails ends the whole test, so the cases after it are not run.
        ASSERT_TRUE(WalkWizard(w, a));
        // QWizard lists the pages in the order they were visited, so the order is checked as well
        // as the set.
        EXPECT_EQ(w.visitedIds(), IntList(c.value("visited")));

        DeviceProfile built;
        w.BuildProfile(built);
        QJsonObject json;
        built.WriteJson(json, false);
        const QJsonObject expected = c.value("profile").toObject();
        // The loop runs over the expected keys, so the fixture can name just the fields that
        // matter. Extra keys in the built profile are ignored.
        for (auto it = expected.constBegin(); it != expected.constEnd(); ++it) {
            if (it.key() == "Settings") {
                // Settings are compared key by key in the same way, since a whole-object
                // comparison would fail on any setting the fixture leaves out.
                const QJsonObject want = it.value().toObject();
                for (auto s = want.constBegin(); s != want.constEnd(); ++s)
                    EXPECT_EQ(json.value("Settings").toObject().value(s.key()), s.value()) << s.key().toStdString();
            } else if (it.value().isDouble()) {
                // Inch boxes hold hundredths of an inch (0.254 mm).
                const double tolerance = c.value("units").toInt() >= 2 ? 0.13 : 0.01;
                // Rounding to steps of 0.254 mm is off by at most half a step, 0.127, hence 0.13.
                // JSON does not tell integers from fractions, so whole numbers are compared here
                // too.
                EXPECT_NEAR(json.value(it.key()).toDouble(), it.value().toDouble(), tolerance) << it.key().toStdString();
            } else {
                EXPECT_EQ(json.value(it.key()), it.value()) << it.key().toStdString();
            }
        }
        EXPECT_TRUE(IsValidDeviceGuid(built.GUID)) << built.GUID.toStdString();
        // A new device or a changed device choice gets a new identifier; an
        // edit or a duplicate keeps the one it was given.
        if (mode == "create" || c.value("newGuid").toBool())
            EXPECT_NE(built.GUID, seedGuid);
        else
            EXPECT_EQ(built.GUID, seedGuid);
    }
}

TEST(NewDeviceWizard, AddressesAreNormalisedAndOnlyIpv4LetTheUserOn)
{
    // Leading zeros go from each group, so 001 becomes 1 and 000 becomes 0, but a group that is
    // too large or missing is kept as it stands. Validity needs four groups of at most 255: 256
    // fails, and so does an empty group between two dots.
    const struct
    {
        const char* typed;
        const char* stored;
        bool valid;
    } table[] = {
        {"192.168.001.010", "192.168.1.10", true}, {"010.000.000.007", "10.0.0.7", true},
        {"255.255.255.255", "255.255.255.255", true}, {"999.999.999.999", "999.999.999.999", false},
        {"192.168..1", "192.168..1", false},       {"1.2.3", "1.2.3.", false},
        {"256.1.1.1", "256.1.1.1", false},         {"", ".", false},
    };
    for (const auto& t : table) {
        // Both functions take the text as typed, so neither relies on the other having run first.
        EXPECT_EQ(NewDeviceWizard::NormalizeAddress(t.typed), t.stored) << t.typed;
        EXPECT_EQ(NewDeviceWizard::IsValidAddress(t.typed), t.valid) << t.typed;
    }

    // On the page: typing through the mask.
    DevicesRecord record;
    NewDeviceWizard w;
    w.show();
    // This device has no connection page to pass, so one Next leads to the address.
    RowWithKey(w.Form()->lwDevices, QString("Cubiio 2"))->setSelected(true);
    w.next();
    ASSERT_EQ(w.currentId(), NewDeviceWizard::NetworkAddressPage);
    QAbstractButton* next = w.button(QWizard::NextButton);
    for (const auto& t : table) {
        // The box is emptied first, as insert() adds at the cursor and would otherwise mix two
        // rows of the table.
        w.Form()->tbAddress->clear();
        w.Form()->tbAddress->insert(t.typed);
        // The button has to give the same verdict as IsValidAddress() for each row.
        EXPECT_EQ(next->isEnabled(), t.valid) << t.typed;
    }
}

TEST(NewDeviceWizard, PresetOriginReachesTheOriginPage)
{
    // A type with several connections and an editable preset, and one with
    // a single connection whose preset cannot be changed on the page.
    const struct
    {
        const char* type;
        const char* connection;
        const char* address;
        bool buttonsEnabled;
    } table[] = {{"Ruida", "UDP", "192.168.001.100", true}, {"iLaser", "", "", false}};
    for (const auto& t : table) {
        DevicesRecord record;
        NewDeviceWizard w;
        w.show();
        RowWithKey(w.Form()->lwDevices, QString(t.type))->setSelected(true);
        // The loop answers whichever page it meets and passes the others as they are. The guard
        // stops it after six steps, so a page that will not let go fails the ASSERT below instead
        // of hanging the test.
        for (int guard = 0; guard < 6 && w.currentId() != NewDeviceWizard::OriginPage; ++guard) {
            if (w.currentId() == NewDeviceWizard::ChooseCommPage)
                RowWithKey(w.Form()->lw_Comms, FindConnectionTypeByKey(t.connection)->typeKey)->setSelected(true);
            if (w.currentId() == NewDeviceWizard::NetworkAddressPage)
                w.Form()->tbAddress->setText(t.address);
            if (w.currentId() == NewDeviceWizard::DeviceNamePage) {
                // The origin page comes after the size, so the name page has to be left with a
                // usable area.
                w.Form()->sbSizeX->setValue(600);
                w.Form()->sbSizeY->setValue(400);
            }
            w.next();
        }
        ASSERT_EQ(w.currentId(), NewDeviceWizard::OriginPage) << t.type;
        // Rear right is the origin with both axes mirrored, which is why the button and the two
        // flags are checked together.
        EXPECT_TRUE(w.Form()->pbRR->isChecked()) << t.type;
        EXPECT_EQ(w.Form()->pbFL->isEnabled(), t.buttonsEnabled) << t.type;
        EXPECT_TRUE(w.Info().MirrorX && w.Info().MirrorY) << t.type;
        // Clicking the checked button keeps the origin.
        if (t.buttonsEnabled) {
            // The button is already checked, and a click must not toggle it off or flip the
            // mirroring.
            w.Form()->pbRR->click();
            EXPECT_TRUE(w.Info().MirrorX && w.Info().MirrorY);
        }
    }
}

TEST(NewDeviceWizard, GoingBackKeepsTheChosenOrigin)
{
    // Ruida has a preset, editable origin (rear right) and several
    // connections, so the connection page is passed twice.
    DevicesRecord record;
    NewDeviceWizard w;
    w.show();
    // Captured by reference below, so assigning another name later changes the row the lambda
    // picks.
    QString device = "Ruida";
    // Walks from the current page, whichever it is, and so serves the first pass and each return.
    auto forwardToOrigin = [&] {
        for (int guard = 0; guard < 6 && w.currentId() != NewDeviceWizard::OriginPage; ++guard) {
            if (w.currentId() == NewDeviceWizard::ChooseDevicePage) {
                // Clearing and selecting again makes the list report a change even for the same
                // device. That must not bring the preset back over the user's choice.
                w.Form()->lwDevices->clearSelection();
                RowWithKey(w.Form()->lwDevices, device)->setSelected(true);
            }
            // A connection still selected from the pass before is left alone.
            if (w.currentId() == NewDeviceWizard::ChooseCommPage && w.Form()->lw_Comms->selectedItems().isEmpty())
                RowWithKey(w.Form()->lw_Comms, FindConnectionTypeByKey("UDP")->typeKey)->setSelected(true);
            if (w.currentId() == NewDeviceWizard::NetworkAddressPage)
                w.Form()->tbAddress->setText("192.168.1.100");
            if (w.currentId() == NewDeviceWizard::DeviceNamePage) {
                w.Form()->sbSizeX->setValue(600);
                w.Form()->sbSizeY->setValue(400);
            }
            w.next();
        }
    };
    forwardToOrigin();
    ASSERT_EQ(w.currentId(), NewDeviceWizard::OriginPage);
    ASSERT_TRUE(w.Form()->pbRR->isChecked()) << "the preset";
    // Front left has both mirror flags off, the opposite of the preset, so a preset applied again
    // would show in both.
    w.Form()->pbFL->click();
    ASSERT_FALSE(w.Info().MirrorX || w.Info().MirrorY);

    // Back to the connection page, and back to the device page with the
    // same device: forward again, the user's origin stands.
    const int backTo[] = {NewDeviceWizard::ChooseCommPage, NewDeviceWizard::ChooseDevicePage};
    // The second target lies further back than the first, so the choice has to survive the shorter
    // trip and then the longer one.
    for (int page : backTo) {
        SCOPED_TRACE(page);
        for (int guard = 0; guard < 6 && w.currentId() != page; ++guard)
            w.back();
        ASSERT_EQ(w.currentId(), page);
        forwardToOrigin();
        ASSERT_EQ(w.currentId(), NewDeviceWizard::OriginPage);
        EXPECT_FALSE(w.Info().MirrorX || w.Info().MirrorY);
        EXPECT_TRUE(w.Form()->pbFL->isChecked());
    }

    // Another device is another preset.
    for (int guard = 0; guard < 6 && w.currentId() != NewDeviceWizard::ChooseDevicePage; ++guard)
        w.back();
    device = "iLaser";
    // The flags were both off until now, so finding them on shows that the new device's preset
    // replaced the user's origin.
    forwardToOrigin();
    ASSERT_EQ(w.currentId(), NewDeviceWizard::OriginPage);
    EXPECT_TRUE(w.Info().MirrorX && w.Info().MirrorY);
}

TEST(NewDeviceWizard, TheTypedNameSurvivesBackAndNext)
{
    // Through the buttons the user has: Back does not validate the page.
    DevicesRecord record;
    NewDeviceWizard w;
    w.show();
    Ui::NewDeviceWizard* f = w.Form();
    // Qt ignores clicks on a disabled button, so the state is checked first. A failed ASSERT
    // leaves just this lambda, not the test, and the page checks in the callers stop at their
    // guard.
    auto press = [&](QWizard::WizardButton which) {
        QAbstractButton* b = w.button(which);
        ASSERT_TRUE(b->isEnabled()) << "button " << int(which) << " on page " << w.currentId();
        QTest::mouseClick(b, Qt::LeftButton);
    };
    // The device is used only if the walk passes the device page. When it starts further on, the
    // argument has no effect.
    auto forwardTo = [&](int page, const QString& device) {
        for (int guard = 0; guard < 8 && w.currentId() != page; ++guard) {
            if (w.currentId() == NewDeviceWizard::ChooseDevicePage) {
                f->lwDevices->clearSelection();
                RowWithKey(f->lwDevices, device)->setSelected(true);
            }
            if (w.currentId() == NewDeviceWizard::ChooseCommPage && f->lw_Comms->selectedItems().isEmpty())
                RowWithKey(f->lw_Comms, FindConnectionTypeByKey("UDP")->typeKey)->setSelected(true);
            if (w.currentId() == NewDeviceWizard::NetworkAddressPage)
                f->tbAddress->setText("192.168.1.100");
            press(QWizard::NextButton);
        }
        ASSERT_EQ(w.currentId(), page);
    };
    // Goes through the real Back button, which moves without validating the page, so a typed name
    // has to be kept by other means than validation.
    auto backTo = [&](int page) {
        for (int guard = 0; guard < 8 && w.currentId() != page; ++guard)
            press(QWizard::BackButton);
        ASSERT_EQ(w.currentId(), page);
    };

    // Untouched, the name follows the device type.
    forwardTo(NewDeviceWizard::DeviceNamePage, "Ruida");
    // No name has been typed yet, so the box shows the device type and changes with it.
    EXPECT_EQ(f->leDevName->text(), "Ruida");
    backTo(NewDeviceWizard::ChooseDevicePage);
    forwardTo(NewDeviceWizard::DeviceNamePage, "iLaser");
    EXPECT_EQ(f->leDevName->text(), "iLaser");

    // Typed, it stays: Back and Next, Next and Back, and another type.
    f->leDevName->selectAll();
    // Key events replace the selected text and, unlike setText(), emit textEdited as real typing
    // does.
    QTest::keyClicks(f->leDevName, "Bench One");
    ASSERT_EQ(f->leDevName->text(), "Bench One");
    press(QWizard::BackButton);
    press(QWizard::NextButton);
    EXPECT_EQ(f->leDevName->text(), "Bench One");
    // This time the page is left forwards, through its validation, before coming back.
    press(QWizard::NextButton);
    ASSERT_NE(w.currentId(), NewDeviceWizard::DeviceNamePage);
    press(QWizard::BackButton);
    EXPECT_EQ(f->leDevName->text(), "Bench One");
    // Choosing another type replaced the untouched name earlier. Now that it was typed, it has to
    // stay.
    backTo(NewDeviceWizard::ChooseDevicePage);
    forwardTo(NewDeviceWizard::DeviceNamePage, "Ruida");
    EXPECT_EQ(f->leDevName->text(), "Bench One");

    forwardTo(NewDeviceWizard::SummaryPage, "Ruida");
    EXPECT_EQ(f->lblGivenName->text(), "Bench One");
    QTest::mouseClick(w.button(QWizard::FinishButton), Qt::LeftButton);
    DeviceProfile built;
    w.BuildProfile(built);
    // The typed name becomes the display name, while Name still holds the device type.
    EXPECT_EQ(built.DisplayName, "Bench One");
    EXPECT_EQ(built.Name, "Ruida");
}

TEST(NewDeviceWizard, SizeListFillsBoxesInDisplayUnits)
{
    const struct
    {
        int units;
        const char* row;
        // The inch row is the same area converted: 300 / 25.4 is 11.81 and 220 / 25.4 is 8.66.
        double x, y;
    } table[] = {{0, "Cubiio 2 : 300 x 220 mm", 300, 220}, {2, "Cubiio 2 : 11.81 x 8.66 in", 11.81, 8.66}};
    for (const auto& t : table) {
        DevicesRecord record;
        // The units are set before the wizard is built, so the list's text and the boxes agree
        // from the start.
        SetDisplayUnits(t.units);
        NewDeviceWizard w;
        w.show();
        RowWithKey(w.Form()->lwDevices, QString("Cubiio 2"))->setSelected(true);
        w.next();
        w.Form()->tbAddress->setText("10.0.0.2");
        w.next();
        ASSERT_EQ(w.currentId(), NewDeviceWizard::DeviceNamePage);
        // A device with known sizes shows the page that has the size list.
        EXPECT_EQ(w.Form()->stackedWidget->currentWidget(), w.Form()->pg_SelectArea);
        ASSERT_EQ(w.Form()->lwSizes->count(), 2);
        EXPECT_EQ(w.Form()->lwSizes->item(0)->text(), t.row);
        // Selecting the row is enough to fill both size boxes.
        w.Form()->lwSizes->item(0)->setSelected(true);
        // Inches keep their decimals: 300 mm is not shown as 12 in.
        EXPECT_NEAR(w.Form()->sbSizeX->value(), t.x, 0.005) << t.units;
        EXPECT_NEAR(w.Form()->sbSizeY->value(), t.y, 0.005) << t.units;
        w.next();
        // Info() keeps millimetres whatever the display shows. From inches, 11.81 x 25.4 gives
        // 299.97 and 8.66 x 25.4 gives 219.96, so the tolerance covers the two-decimal rounding.
        EXPECT_NEAR(w.Info().Width, 300, 0.2) << t.units;
        EXPECT_NEAR(w.Info().Height, 220, 0.2) << t.units;
    }
}

TEST(NewDeviceWizard, NoMachineSizesAndSummary)
{
  {
    // The inner block ends this record and wizard before the second pair is made with other units.
    DevicesRecord record;
    NewDeviceWizard w;
    w.show();
    RowWithKey(w.Form()->lwDevices, QString("No Machine"))->setSelected(true);
    w.next();
    ASSERT_EQ(w.currentId(), NewDeviceWizard::DeviceNamePage);
    // These are the starting sizes, changed below so that the summary cannot pass with the
    // defaults.
    EXPECT_EQ(w.Form()->sbSizeX->value(), 300);
    EXPECT_EQ(w.Form()->sbSizeY->value(), 200);
    w.Form()->sbSizeX->setValue(600);
    w.Form()->sbSizeY->setValue(400);
    w.next();
    // One page lies between the name and the summary. It is passed untouched, so the origin stays
    // at front left.
    w.next();
    ASSERT_EQ(w.currentId(), NewDeviceWizard::SummaryPage);
    EXPECT_EQ(w.Form()->lblSummary->text(), "600mm x 400mm, origin at front left");
    EXPECT_EQ(w.Form()->lblGivenName->text(), "No Machine");
  }
    DevicesRecord inches;
    SetDisplayUnits(2);
    NewDeviceWizard w2;
    w2.show();
    RowWithKey(w2.Form()->lwDevices, QString("No Machine"))->setSelected(true);
    w2.next();
    // The same 300 x 200 mm start, shown in inches: 300 / 25.4 is 11.81 and 200 / 25.4 is 7.87.
    EXPECT_NEAR(w2.Form()->sbSizeX->value(), 11.81, 0.005);
    EXPECT_NEAR(w2.Form()->sbSizeY->value(), 7.87, 0.005);
}

// The connection decides which boxes are enabled: the port for a network, the baud rate and DTR
// for serial. The flavour decides the values, so both rows expect the same defaults, even in boxes
// that are disabled.
TEST(NewDeviceWizard, FlavourPageFollowsFlavourAndConnection)
{
    const struct
    {
        const char* connection;
        const char* address;
        bool network;
    } table[] = {{"TCP", "10.0.0.3", true}, {"Serial", "", false}};
    for (const auto& t : table) {
        DevicesRecord record;
        NewDeviceWizard w;
        w.show();
        RowWithKey(w.Form()->lwDevices, QString("Custom GCode"))->setSelected(true);
        for (int guard = 0; guard < 8 && w.currentId() != NewDeviceWizard::FlavorPage; ++guard) {
            if (w.currentId() == NewDeviceWizard::ChooseCommPage)
                RowWithKey(w.Form()->lw_Comms, FindConnectionTypeByKey(t.connection)->typeKey)->setSelected(true);
            if (w.currentId() == NewDeviceWizard::NetworkAddressPage)
                w.Form()->tbAddress->setText(t.address);
            if (w.currentId() == NewDeviceWizard::DeviceNamePage) {
                w.Form()->sbSizeX->setValue(100);
                w.Form()->sbSizeY->setValue(100);
            }
            w.next();
        }
        ASSERT_EQ(w.currentId(), NewDeviceWizard::FlavorPage) << t.connection;
        auto* f = w.Form();
        EXPECT_EQ(f->cmbFlavor->currentText(), "GRBL");
        EXPECT_EQ(f->sbNetworkPort->value(), 23);
        // The rates are listed with thousands separators, and findText() below needs the same
        // spelling to find one.
        EXPECT_EQ(f->cbBaudRate->currentText(), "115,200");
        EXPECT_TRUE(f->cbVarLaserPower->isChecked());
        EXPECT_EQ(f->cbBaudRate->isEnabled(), !t.network) << t.connection;
        EXPECT_EQ(f->cbEnableDTR->isEnabled(), !t.network) << t.connection;
        EXPECT_EQ(f->sbNetworkPort->isEnabled(), t.network) << t.connection;

        // Changing the flavour alone has to switch variable power off. The test does not touch
        // that box.
        f->cmbFlavor->setCurrentIndex(f->cmbFlavor->findText("GRBL M3"));
        EXPECT_FALSE(f->cbVarLaserPower->isChecked());
        f->cbBaudRate->setCurrentIndex(f->cbBaudRate->findText("1,000,000"));
        w.next();
        // Read after Next has left the page. The flavour is stored by its key and the rate as a
        // plain number, not as the texts shown. In the network row the rate is stored although its
        // box is disabled.
        const QJsonObject s = w.Info().Settings;
        EXPECT_EQ(s.value("GCodeFlavor").toString(), "grbl_m3");
        EXPECT_EQ(s.value("BaudRate").toInt(), 1000000);
        EXPECT_FALSE(s.value("VariableLaserPower").toBool());
    }
}

// Reset goes to the defaults of the flavour, not back to the values the profile was loaded with.
TEST(NewDeviceWizard, ResetValuesShowsTheFlavourDefaults)
{
    DevicesRecord record;
    DeviceProfile seed;
    seed.ReadJson(LoadDevicesFixture("grbl_seed.json"));
    // Name and path are both changed, so that the seed stands for the type whose walk includes the
    // flavour page.
    seed.Name = "Custom GCode";
    seed.ProfilePath = "Custom GCode";
    // A rate other than the default, or the reset would change nothing that can be seen.
    seed.SetInt("BaudRate", 250000);
    seed.SetString("GCodeFlavor", "grbl");
    NewDeviceWizard w;
    w.SetProfile(seed);
    w.IsNewDevice = false;
    w.show();
    // The seed already answers each page on the way, so Next is enough.
    for (int guard = 0; guard < 8 && w.currentId() != NewDeviceWizard::FlavorPage; ++guard)
        w.next();
    ASSERT_EQ(w.currentId(), NewDeviceWizard::FlavorPage);
    // Shows that the profile's own rate was loaded, so the change after the click is the work of
    // the reset.
    EXPECT_EQ(w.Form()->cbBaudRate->currentText(), "250,000");
    w.Form()->pbResetFlavorValues->click();
    EXPECT_EQ(w.Form()->cbBaudRate->currentText(), "115,200");
}

// The profile is given before the wizard is shown, and its row has to be selected without a click.
// An edit can then go straight on with Next.
TEST(NewDeviceWizard, EditPreselectsTheDeviceRow)
{
    DevicesRecord record;
    DeviceProfile seed;
    seed.ReadJson(LoadDevicesFixture("grbl_seed.json"));
    NewDeviceWizard w;
    w.SetProfile(seed);
    w.IsNewDevice = false;
    w.show();
    const QList<QListWidgetItem*> selected = w.Form()->lwDevices->selectedItems();
    ASSERT_EQ(selected.size(), 1);
    // The row's key sits in the user-role data, so this check does not depend on the text shown.
    EXPECT_EQ(selected.first()->data(Qt::UserRole).toString(), "GRBL");
    EXPECT_TRUE(w.button(QWizard::NextButton)->isEnabled());
}
